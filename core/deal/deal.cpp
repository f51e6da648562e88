#include "deal/deal.h"

#include <algorithm>
#include <map>
#include <set>

#include "decks/grouping.h"
#include "limited/pick_tables.h"

namespace zyrk::core::deal {

namespace {

Json nullField() {
  Json slots = Json::array();
  for (std::size_t i = 0; i < kSlots; ++i) slots.push_back(nullptr);
  return slots;
}

void dealFrom(Json& options, std::vector<std::string> shuffled) {
  const auto hand = std::min<std::size_t>(shuffled.size(), kHandSize);
  options["deal"] = std::vector<std::string>(shuffled.begin(), shuffled.begin() + static_cast<std::ptrdiff_t>(hand));
  options["deck"] = std::vector<std::string>(shuffled.begin() + static_cast<std::ptrdiff_t>(hand), shuffled.end());
  options["field"] = nullField();
}

int mulligans(const Json& options) {
  const auto it = options.find("mulligan");
  return it != options.end() && it->is_number_integer() ? it->get<int>() : 0;
}

std::vector<const CardRecord*> placed(const std::array<std::optional<std::string>, kSlots>& slots,
                                      const CardList& cards) {
  std::vector<const CardRecord*> records;
  for (const auto& id : slots) {
    if (const CardRecord* card = id ? cards.cardById(*id) : nullptr) records.push_back(card);
  }
  return records;
}

Crystals pay(int gold, int silver, int mulliganCount, int elementCount,
             const std::vector<const CardRecord*>& eliteFirst) {
  Crystals c{gold - mulliganCount, silver};
  if (elementCount > 1) c.gold -= elementCount - 1;
  for (const CardRecord* card : eliteFirst) {
    if (card->elite) {
      c.gold -= card->cost;
    } else if (c.silver >= card->cost) {
      c.silver -= card->cost;
    } else {
      const int missing = card->cost - c.silver;
      const int covered = c.gold > 0 ? std::min(missing, c.gold) : 0;
      c.gold -= covered;
      c.silver = -(missing - covered);
    }
  }
  return c;
}

}  // namespace

void dealAnew(Json& options, const std::vector<std::string>& main, std::optional<int> deckId, const CardList& cards,
              const RandomReal& random) {
  std::vector<std::string> known;
  for (const std::string& id : main) {
    if (cards.cardById(id)) known.push_back(id);
  }
  dealFrom(options, std::move(shuffle(known, random)));
  options["mulligan"] = 0;
  options["deck_id"] = deckId ? Json(*deckId) : Json();
}

bool mulligan(Json& options, const std::vector<std::string>& main, const RandomReal& random) {
  const int taken = mulligans(options);
  if (taken >= kMulligansPerDeal) return false;
  std::vector<std::string> all = main;
  dealFrom(options, std::move(shuffle(all, random)));
  options["mulligan"] = taken + 1;
  return true;
}

void nextOrder(Json& options) {
  const auto it = options.find("order");
  const int order = it != options.end() && it->is_number_integer() ? it->get<int>() : 0;
  options["order"] = ((order + 1) % 5 + 5) % 5;
}

bool placeCard(Json& options, const char* from, const std::string& id) {
  std::vector<std::string> list = textsOf(options.value(from, Json::array()));
  const auto copy = std::ranges::find(list.rbegin(), list.rend(), id);
  if (copy == list.rend()) return false;
  Json slots = options.value("field", nullField());
  if (!slots.is_array()) slots = nullField();
  while (slots.size() < kSlots) slots.push_back(nullptr);
  const auto empty = std::ranges::find_if(slots, [](const Json& slot) { return slot.is_null(); });
  if (empty == slots.end()) return false;
  *empty = id;
  list.erase(std::next(copy).base());
  options[from] = list;
  options["field"] = std::move(slots);
  return true;
}

bool returnToHand(Json& options, std::size_t slot) {
  Json& slots = options["field"];
  if (!slots.is_array() || slot >= slots.size() || !slots[slot].is_string()) return false;
  if (!options["deal"].is_array()) options["deal"] = Json::array();
  options["deal"].push_back(slots[slot]);
  slots[slot] = nullptr;
  return true;
}

bool swapSlots(Json& options, std::size_t a, std::size_t b) {
  Json& slots = options["field"];
  if (!slots.is_array() || a >= slots.size() || b >= slots.size() || a == b) return false;
  std::swap(slots[a], slots[b]);
  return true;
}

std::array<std::optional<std::string>, kSlots> field(const Json& options) {
  std::array<std::optional<std::string>, kSlots> slots;
  const auto it = options.find("field");
  if (it == options.end() || !it->is_array()) return slots;
  for (std::size_t i = 0; i < kSlots && i < it->size(); ++i) {
    if ((*it)[i].is_string()) slots[i] = (*it)[i].get<std::string>();
  }
  return slots;
}

std::array<bool, kSlots> ruleBreaks(const std::array<std::optional<std::string>, kSlots>& slots,
                                    const CardList& cards) {
  constexpr int kTypeOneCostLimit = 15;
  std::array<bool, kSlots> breaks{};
  std::map<std::string, int> copies;
  int typeOneCost = 0;
  bool typeFiveSeen = false;
  for (std::size_t i = 0; i < kSlots; ++i) {
    if (!slots[i]) continue;
    const int copy = ++copies[*slots[i]];
    const CardRecord* card = cards.cardById(*slots[i]);
    if (!card) continue;
    bool broken = (card->uniq && copy > 1) || (!card->horde && copy > 3) || (card->horde && copy > 6) ||
                  card->ban.value_or(false);
    if (card->type == 1) {
      typeOneCost += card->cost;
      broken = broken || typeOneCost > kTypeOneCostLimit;
    }
    if (card->type == 5) {
      broken = broken || typeFiveSeen;
      typeFiveSeen = true;
    }
    breaks[i] = broken;
  }
  return breaks;
}

CrystalLine crystals(const std::array<std::optional<std::string>, kSlots>& slots, int mulliganCount,
                     const CardList& cards) {
  const std::vector<const CardRecord*> squad = placed(slots, cards);
  CrystalLine line;
  std::set<int> elements;
  for (const CardRecord* card : squad) {
    elements.insert(card->color);
    line.rating += cardWeight(card->setId, card->number) / 10 * card->cost;
  }
  line.elements.assign(elements.begin(), elements.end());
  const int counted = static_cast<int>(elements.size()) - (elements.contains(32) ? 1 : 0);
  std::vector<const CardRecord*> eliteFirst = squad;
  std::ranges::stable_partition(eliteFirst, [](const CardRecord* card) { return card->elite; });
  line.first = pay(24, 22, mulliganCount, counted, eliteFirst);
  line.second = pay(25, 23, mulliganCount, counted, eliteFirst);
  return line;
}

std::vector<DealLine> dealLines(const Json& ids, const CardList& cards, int order) {
  const auto name = kOrders[static_cast<std::size_t>(std::clamp(order, 0, 4))];
  std::vector<DealLine> lines;
  for (const CardGroup& group : groupCards(textsOf(ids), cards, name)) {
    if (!group.card) continue;
    lines.push_back({group.id, group.count, group.count > (group.card->horde ? 6 : 3)});
  }
  return lines;
}

std::vector<std::vector<StatLine>> squadStatistics(const std::array<std::optional<std::string>, kSlots>& slots,
                                                   const CardList& cards) {
  auto groups = selectionStatistics(placed(slots, cards));
  groups[0][0].label = "В отряде карт:";
  return groups;
}

}  // namespace zyrk::core::deal
