/*
 * Orders card ids, merges repeated ids into counted groups and writes a deck as text. Sorting
 * compares the numbers from orderKey, while the comparators put ids without a record last before a
 * key is needed. writeDeckText runs groupCards once for the main list and once more for a side
 * that isn't empty.
 */
#include "decks/grouping.h"

#include <algorithm>
#include <unordered_map>

#include "common/js_json.h"
#include "common/utf8.h"
#include "decks/deck_formats.h"

namespace zyrk::core {

// Packs several criteria into one number, a minus sign turning larger-first into smaller-first.
// For "color", color 2 and cost 5 give 1895 for an elite card and 1995 otherwise: colours ascend,
// and elite cards lead within one.
double orderKey(const CardRecord& r, std::string_view order) {
  const int elite = r.elite ? 1 : 0;
  if (order == "asis") return 0;
  if (order == "color") return -(100.0 * elite + r.cost - 1000.0 * r.color);
  if (order == "rarity") return -(1000.0 * r.rarity + 100.0 * r.cost + elite);
  if (order == "number") return 1000.0 * r.setId + r.number;
  return -(1000.0 * elite + 100.0 * r.cost + r.color);  // "cost", also when no order is named
}

void sortCardIds(std::vector<std::string>& ids, const CardList& cards, std::string_view order) {
  std::vector<std::pair<const CardRecord*, std::string>> keyed;
  for (std::string& id : ids) keyed.emplace_back(cards.cardById(id), std::move(id));
  std::ranges::stable_sort(keyed, [order](const auto& a, const auto& b) {
    if (!a.first || !b.first) return a.first && !b.first;
    return orderKey(*a.first, order) < orderKey(*b.first, order);
  });
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = std::move(keyed[i].second);
}

std::vector<CardGroup> groupCards(const std::vector<std::string>& ids, const CardList& cards, std::string_view order) {
  std::vector<CardGroup> groups;
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    // A repeated id leaves the map as it is and yields the index of its first group. The keys view
    // the strings in ids, which outlives the map.
    const auto [it, added] = index.emplace(ids[i], groups.size());
    if (added) groups.push_back({cards.cardById(ids[i]), ids[i], 0, i});
    ++groups[it->second].count;
  }
  // Starting order: plain whole numbers ascending, then the rest by first appearance.
  std::ranges::stable_sort(groups, [](const CardGroup& a, const CardGroup& b) {
    const bool na = isArrayIndexKey(a.id), nb = isArrayIndexKey(b.id);
    if (na != nb) return na;
    if (!na) return false;
    // Without leading zeros the shorter number is the smaller: "9" comes before "10", which plain
    // text order would reverse.
    return a.id.size() != b.id.size() ? a.id.size() < b.id.size() : a.id < b.id;
  });
  std::ranges::stable_sort(groups, [&](const CardGroup& a, const CardGroup& b) {
    if (!a.card || !b.card) return a.card && !b.card;
    // Compares first positions because the sort above has already moved numeric ids out of list
    // order.
    if (order == "asis") return a.first < b.first;
    return orderKey(*a.card, order) < orderKey(*b.card, order);
  });
  return groups;
}

std::string writeDeckText(const std::string& name, const std::vector<std::string>& main,
                          const std::vector<std::string>& side, const CardList& cards) {
  std::string out = "#";
  out += deckTextName(name);
  const auto lines = [&](const std::vector<std::string>& ids) {
    for (const CardGroup& group : groupCards(ids, cards, "cost")) {
      if (!group.card) continue;
      out += '\n';
      out += std::to_string(group.count);
      out += ' ';
      out += foldYo(group.card->name);
    }
  };
  lines(main);
  if (!side.empty()) {
    out += "\n---side---";
    lines(side);
  }
  return out;
}

}  // namespace zyrk::core
