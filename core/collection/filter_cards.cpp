/*
 * Decides which cards a grid shows and in what order, and builds the value lists for its filter
 * panel. CollectionIndex flattens the collection's JSON into arrays parallel to the card list's
 * records, so a record's position is also the position of its figures. filterCards picks the
 * source records, attaches those figures, drops the cards that fail the conditions and sorts the
 * rest. Selections are matched as text, the form in which filterValueLists hands out its values.
 * The index keeps only a pointer to the first record, so it relies on the record array staying in
 * place.
 */
#include "collection/filter_cards.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "collection/collection_ops.h"
#include "collection/search_stems.h"
#include "common/utf8.h"
#include "limited/pick_tables.h"

namespace zyrk::core {

namespace {

bool flag(const Json& options, const char* name) {
  const auto it = options.find(name);
  return it != options.end() && truthy(*it);
}

// A selection list of the option group; numbers are compared as their decimal text.
struct Selection {
  std::vector<std::string> texts;
  bool empty() const { return texts.empty(); }
  bool has(std::string_view text) const { return std::ranges::find(texts, text) != texts.end(); }
  bool hasNumber(std::int64_t number) const {
    // 24 characters hold any 64-bit number, at most 20 with the sign, so the conversion cannot
    // fail and ec goes unchecked.
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return has(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  }
};

Selection selection(const Json& options, const char* name) {
  Selection selected;
  const auto it = options.find(name);
  // A missing or malformed option gives an empty selection, which filterCards takes as no
  // restriction.
  if (it == options.end() || !it->is_array()) return selected;
  for (const Json& value : *it) {
    if (value.is_string())
      selected.texts.push_back(value.get<std::string>());
    else if (value.is_number())
      selected.texts.push_back(value.dump());
  }
  return selected;
}

// The "" member of an entry's "count" or "costs" map; 0 when there is none.
std::int64_t entryTotal(const Json& entry, const char* map) {
  if (!entry.is_object()) return 0;
  const auto values = entry.find(map);
  if (values == entry.end() || !values->is_object()) return 0;
  const auto total = values->find("");
  return total != values->end() ? wholeNumber(*total) : 0;
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

bool matchesAlt(const Selection& selected, const CardRecord& r) {
  if (selected.has(r.alt)) return true;
  if (selected.has("alt") && r.alt.starts_with("alt_")) return true;
  if (selected.has("altf")) {
    for (std::size_t at = r.alt.find("alt_"); at != std::string::npos; at = r.alt.find("alt_", at + 1)) {
      // Looks for "alt_", one digit and an f: in "alt_2f" at is 0, the digit is at 4 and the f at
      // 5. The length test comes first to keep both reads in range. The search goes on from at + 1
      // because a later "alt_" may fit where the first did not.
      if (at + 5 < r.alt.size() && std::isdigit(static_cast<unsigned char>(r.alt[at + 4])) && r.alt[at + 5] == 'f')
        return true;
    }
  }
  if (selected.has("promo")) {
    static constexpr std::string_view kPromoArts[] = {"alt", "alt_2",  "altf", "alt_2f", "pf", "altpf",
                                                      "fpf", "altfpf", "of",   "altof",  "ng"};
    if (r.promo || std::ranges::find(kPromoArts, r.alt) != std::end(kPromoArts)) return true;
  }
  return false;
}

bool matchesClass(const Selection& selected, const CardRecord& r) {
  for (const std::string& name : r.classes) {
    if (selected.has(name)) return true;
  }
  if (selected.has("Герой")) {
    // Only the first two classes are tested for the prefix; a later class matches only when its
    // full name is selected. min keeps the loop within shorter lists.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, r.classes.size()); ++i) {
      if (r.classes[i].starts_with("Герой")) return true;
    }
  }
  return false;
}

bool matchesIcon(const Selection& selected, const CardRecord& r) {
  for (const std::string& value : selected.texts) {
    // "uniq" and "nuniq" test the uniq flag rather than an icon; a value that does not match here
    // goes on to the icon search.
    if (value == "uniq" ? r.uniq : value == "nuniq" ? !r.uniq : false) return true;
    const std::size_t equals = value.find('=');
    // Without "=", equals is npos and substr returns the whole value, so the icon's presence is
    // enough. "x=2" asks for icon x with the amount 2, compared as text.
    const std::string key = value.substr(0, equals);
    for (const auto& [icon, amount] : r.icons) {
      if (icon != key) continue;
      if (equals == std::string::npos) return true;
      char buffer[32];
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, amount);
      if (std::string_view(buffer, static_cast<std::size_t>(end - buffer)) ==
          std::string_view(value).substr(equals + 1)) {
        return true;
      }
    }
  }
  return false;
}

int hitAt(const CardRecord& r, std::size_t i) {
  // A record without hit values reads as 0 in every position, so it is both listed and filtered as
  // 0.
  return r.hit ? (*r.hit)[i] : 0;
}

}  // namespace

CollectionIndex::CollectionIndex(const Json& collection, const CardList& cards) {
  const auto records = cards.records();
  // Returning early leaves counts_ empty, which figures answers with zeros and update takes as a
  // sign to build anew.
  if (!collection.is_object() || collection.empty() || records.empty()) return;
  // The totals of every entry by id, so that each record costs hash lookups, not map scans.
  struct Totals {
    std::int64_t count = 0, price = 0;
  };
  // The keys are views of the collection's own key strings, so this map must not outlive them; it
  // ends with the constructor.
  std::unordered_map<std::string_view, Totals> totals;
  totals.reserve(collection.size());
  for (auto entry = collection.begin(); entry != collection.end(); ++entry) {
    totals.emplace(entry.key(), Totals{entryTotal(*entry, "count"), entryTotal(*entry, "costs")});
  }
  const auto find = [&totals](std::string_view id) {
    const auto found = totals.find(id);
    return found != totals.end() ? found->second : Totals{};
  };

  first_ = records.data();
  counts_.resize(records.size());
  totalCounts_.resize(records.size());
  prices_.resize(records.size());
  std::string alternate;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const CardRecord& record = records[i];
    const Totals own = find(record.id);
    std::int64_t total = own.count;
    // Each key is a suffix that, added to the record's id, gives an alternate's id. Own copies 2
    // and alternates with 1 and 3 give a count of 2 and a total of 6. An alternate without an
    // entry adds 0.
    for (const std::string& key : record.alts) {
      alternate.assign(record.id).append(key);
      total = saturatingAdd(total, find(alternate).count);
    }
    counts_[i] = own.count;
    totalCounts_[i] = total;
    prices_[i] = own.price;
  }
}

void CollectionIndex::update(const Json& collection, const CardList& cards, std::string_view id) {
  const CardRecord* record = cards.cardById(id);
  if (!record) return;
  // Positions mean nothing against another record array, and an empty index has no slots to write
  // to, so both cases need the full build.
  if (counts_.empty() || first_ != cards.records().data()) {
    *this = CollectionIndex(collection, cards);
    return;
  }
  const auto total = [&collection](const std::string& key, const char* map) -> std::int64_t {
    if (!collection.is_object()) return 0;
    const auto entry = collection.find(key);
    return entry != collection.end() ? entryTotal(*entry, map) : 0;
  };
  const auto refresh = [&](const CardRecord& r) {
    // The subtraction relies on cardById returning an element of the array that first_ points to.
    const auto i = static_cast<std::size_t>(&r - first_);
    counts_[i] = total(r.id, "count");
    prices_[i] = total(r.id, "costs");
    std::int64_t sum = counts_[i];
    // The sum is taken afresh from the collection, so the caller need not say what the old count
    // was.
    for (const std::string& key : r.alts) sum = saturatingAdd(sum, total(r.id + key, "count"));
    totalCounts_[i] = sum;
  };
  refresh(*record);
  // An alternate's copies count towards its base print's total.
  if (record->altto) {
    if (const CardRecord* base = cards.cardById(*record->altto)) refresh(*base);
  }
}

CollectionIndex::Figures CollectionIndex::figures(const CardRecord& record) const {
  // Comparing pointers into different arrays with plain < is unspecified. std::less gives a total
  // order, so a record from elsewhere can be tested against the range.
  const std::less<const CardRecord*> before;
  if (counts_.empty() || before(&record, first_) || !before(&record, first_ + counts_.size())) return {};
  const auto i = static_cast<std::size_t>(&record - first_);
  return {counts_[i], totalCounts_[i], prices_[i]};
}

Json filterValueLists(const CardList& cards, const CardConstants& constants) {
  const auto pair = [](const std::string& value, const std::string& label) { return Json::array({value, label}); };
  const auto fromLabels = [&](const LabelMap& labels, bool descending) {
    Json list = Json::array();
    for (const auto& [key, label] : labels) list.push_back(pair(key, label));
    if (descending) std::reverse(list.begin(), list.end());
    return list;
  };
  // Distinct numbers found on the records, highest first.
  const auto distinct = [&](auto value) {
    std::vector<int> numbers;
    for (const CardRecord& record : cards.records()) numbers.push_back(value(record));
    // unique removes only neighbouring duplicates, so the sort has to come first: 3, 1, 3 becomes
    // 3, 3, 1 and then 3, 1.
    std::ranges::sort(numbers, std::greater<>());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    Json list = Json::array();
    for (int n : numbers) list.push_back(pair(std::to_string(n), std::to_string(n)));
    return list;
  };
  const auto labelOf = [](const LabelMap& labels, const std::string& key) {
    for (const auto& [k, label] : labels) {
      if (k == key) return label;
    }
    return key;
  };

  Json lists = Json::object();
  lists["collection_counts"] = fromLabels(constants.collectionCounts(), true);
  Json alts = Json::array();
  std::vector<std::string> seen;
  for (const CardRecord& record : cards.records()) {
    // Arts starting with "alt_" get no entry of their own, as matchesAlt covers them with "alt".
    // The rest are listed in order of first appearance.
    if (record.alt.starts_with("alt_") || std::ranges::find(seen, record.alt) != seen.end()) continue;
    seen.push_back(record.alt);
    alts.push_back(pair(record.alt, record.alt.empty() ? "Обычная" : labelOf(constants.alternatives(), record.alt)));
  }
  alts.push_back(pair("promo", "Промо"));
  lists["collection_alts"] = alts;
  Json sets = Json::array();
  for (auto it = constants.sets().rbegin(); it != constants.sets().rend(); ++it)
    sets.push_back(pair(std::to_string(it->first), it->second));
  lists["sets"] = sets;
  lists["rarities"] = fromLabels(constants.rarities(), false);
  lists["colors"] = fromLabels(constants.colors(), false);
  lists["eliteness"] = fromLabels(constants.eliteness(), true);
  lists["costs"] = distinct([](const CardRecord& r) { return r.cost; });
  lists["lifes"] = distinct([](const CardRecord& r) { return r.life; });
  lists["moves"] = distinct([](const CardRecord& r) { return r.move; });
  lists["min_hits"] = distinct([](const CardRecord& r) { return hitAt(r, 0); });
  lists["mid_hits"] = distinct([](const CardRecord& r) { return hitAt(r, 1); });
  lists["max_hits"] = distinct([](const CardRecord& r) { return hitAt(r, 2); });
  lists["creature_types"] = fromLabels(constants.creatureTypes(), false);
  lists["icons"] = fromLabels(constants.icons(), false);
  // Classes: no class first, then "Герой" and every class name, by character code.
  std::vector<std::string> classes = {"Герой"};
  for (const CardRecord& record : cards.records()) {
    for (const std::string& name : record.classes) {
      // "Герой" is seeded because matchesClass also treats it as a prefix, so it is offered even
      // when no record has exactly that class. The empty name is skipped here, since it gets its
      // own label at the top after the sort.
      if (!name.empty() && std::ranges::find(classes, name) == classes.end()) classes.push_back(name);
    }
  }
  std::ranges::sort(classes);
  Json classList = Json::array({pair("", "Без класса")});
  for (const std::string& name : classes) classList.push_back(pair(name, name));
  lists["classes"] = classList;
  return lists;
}

std::vector<ShownCard> filterCards(const Json& options, const FilterInputs& in) {
  std::vector<ShownCard> shown;
  if (!in.cards) return shown;

  // 1. The source: every record, or the pool less the cards already in the deck.
  std::vector<const CardRecord*> source;
  if (flag(options, "useCardPool")) {
    std::vector<std::string> pool;
    if (const auto it = options.find("cardPool"); it != options.end()) pool = textsOf(*it);
    if (in.currentDeck) {
      for (const std::string& id : *in.currentDeck) {
        // Each deck id removes one copy only: pool a, a, b with deck a leaves a, b. An id still
        // held twice in the pool is shown twice.
        if (const auto it = std::ranges::find(pool, id); it != pool.end()) pool.erase(it);
      }
    }
    for (const std::string& id : pool) {
      if (const CardRecord* record = in.cards->cardById(id)) source.push_back(record);
    }
  } else {
    source.reserve(in.cards->size());
    for (const CardRecord& record : in.cards->records()) source.push_back(&record);
  }

  // value() throws when the stored type does not convert to the requested string, so the type is
  // checked first; a query that is not a string counts as empty.
  const std::string query =
      options.value("searchQuery", Json("")).is_string() ? options.value("searchQuery", std::string()) : std::string();
  // Serves only the comparison with the card number, which must match whole: "17" does not find
  // number 170 this way. The record's tokens are searched with the needle instead.
  const std::string loweredQuery = toLower(query);
  const std::string needle = searchNeedle(searchStems(query));
  std::unordered_set<std::string_view> favourites;
  if (in.favourites && in.favourites->is_array()) {
    for (const Json& id : *in.favourites) {
      // The set holds views, so get_ref is needed: a view of a copied string would dangle at once.
      // The favourites list must stay unchanged during the pass.
      if (id.is_string()) favourites.insert(id.get_ref<const std::string&>());
    }
  }
  const bool featuredOnly = flag(options, "featuredOnly"), onlyWithCost = flag(options, "onlyWithCost"),
             showSelected = flag(options, "showSelected"), onlyBase = flag(options, "onlyBase"),
             filterNot = flag(options, "filterNot");
  const Selection counts = selection(options, "collection_counts"), sets = selection(options, "sets"),
                  eliteness = selection(options, "eliteness"), rarities = selection(options, "rarities"),
                  colors = selection(options, "colors"), types = selection(options, "creature_types"),
                  costs = selection(options, "costs"), moves = selection(options, "moves"),
                  lifes = selection(options, "lifes"), minHits = selection(options, "min_hits"),
                  midHits = selection(options, "mid_hits"), maxHits = selection(options, "max_hits"),
                  alts = selection(options, "collection_alts"), classes = selection(options, "classes"),
                  icons = selection(options, "icons");

  for (const CardRecord* record : source) {
    const CardRecord& r = *record;
    const CollectionIndex::Figures figures = in.collection ? in.collection->figures(r) : CollectionIndex::Figures{};
    const ShownCard card{record, figures.count, figures.totalCount, figures.price};

    // Condition A.
    const bool text =
        query.empty() || loweredQuery == std::to_string(r.number) || r.tokens.find(needle) != std::string::npos;
    if (!text) continue;
    if (featuredOnly && !favourites.contains(r.id)) continue;
    if (onlyWithCost && card.userPrice <= 0) continue;
    // With onlyBase a base print stays even when only its alternates are owned: own 0 and total 2
    // passes, but is dropped without onlyBase.
    if (showSelected && !(card.userCount > 0 || (onlyBase && card.userTotalCount > 0))) continue;
    if (onlyBase && !r.isBase()) continue;
    // Counts are capped at 5 before the lookup, so choosing 5 means five or more: 7 copies look up
    // "5". With onlyBase the total including alternates is used.
    if (!counts.empty() &&
        !counts.hasNumber(std::min<std::int64_t>(5, onlyBase ? card.userTotalCount : card.userCount)))
      continue;
    if (!sets.empty() && !sets.hasNumber(r.setId)) continue;

    // Condition B: every non-empty selection matches.
    const bool b = (eliteness.empty() || eliteness.has(r.elite ? "1" : "0")) &&
                   (rarities.empty() || rarities.hasNumber(r.rarity)) &&
                   (colors.empty() || colors.hasNumber(r.color)) && (types.empty() || types.hasNumber(r.type)) &&
                   (costs.empty() || costs.hasNumber(r.cost)) && (moves.empty() || moves.hasNumber(r.move)) &&
                   (lifes.empty() || lifes.hasNumber(r.life)) && (minHits.empty() || minHits.hasNumber(hitAt(r, 0))) &&
                   (midHits.empty() || midHits.hasNumber(hitAt(r, 1))) &&
                   (maxHits.empty() || maxHits.hasNumber(hitAt(r, 2))) && (alts.empty() || matchesAlt(alts, r)) &&
                   (classes.empty() || matchesClass(classes, r)) && (icons.empty() || matchesIcon(icons, r));
    // filterNot inverts condition B alone; cards failing condition A are already gone. As b is
    // true when nothing is selected there, filterNot then hides every card.
    if (b == filterNot) continue;
    shown.push_back(card);
  }

  // The order.
  const std::string order = options.value("sortOrder", Json("num")).is_string()
                                ? options.value("sortOrder", std::string("num"))
                                : std::string();
  // A sort order that is not a string has become empty by now and matches no branch below, which
  // leaves the source order.
  const auto ascending = options.find("sortAsc");
  const double s = ascending != options.end() && ascending->is_number() ? ascending->get<double>() : 1;
  const auto by = [&](auto key) {
    // Only the sign of s matters here: -1 reverses the key's order. Cards with equal keys keep
    // their source order in both directions, since s flips the comparison and not the finished
    // list.
    std::ranges::stable_sort(shown, [&](const ShownCard& a, const ShownCard& b) { return s * (key(a) - key(b)) < 0; });
  };
  // The keys pack fields into one number by weight: set 3, number 45 gives 3045, which keeps sets
  // apart as long as numbers stay below 1000. The rarity key is negated, so with s = 1 rarity 4
  // and color 2 (-3998) comes before rarity 3 and color 1 (-2999).
  if (order == "num") {
    by([](const ShownCard& c) { return 1000.0 * c.record->setId + c.record->number; });
  } else if (order == "color") {
    by([](const ShownCard& c) { return 1000.0 * c.record->color + c.record->setId; });
  } else if (order == "rarity") {
    by([](const ShownCard& c) { return -(1000.0 * c.record->rarity - c.record->color); });
  } else if (order == "cost") {
    by([](const ShownCard& c) { return 1000.0 * c.record->cost + 10.0 * c.record->color + (c.record->elite ? 1 : 0); });
  } else if (order == "life") {
    by([](const ShownCard& c) { return static_cast<double>(c.record->life); });
  } else if (order == "name") {
    std::ranges::stable_sort(shown, [&](const ShownCard& a, const ShownCard& b) {
      return s > 0 ? a.record->nameKey < b.record->nameKey : b.record->nameKey < a.record->nameKey;
    });
  } else if (order == "price") {
    std::ranges::stable_sort(shown, [&](const ShownCard& a, const ShownCard& b) {
      // Tested before s is applied, so these cards stay last in both directions.
      if ((a.userPrice == 0) != (b.userPrice == 0)) return b.userPrice == 0;  // unpriced last
      if (a.userPrice == 0) return false;
      return s * static_cast<double>(a.userPrice - b.userPrice) < 0;
    });
  } else if (order == "halvor") {
    std::ranges::stable_sort(shown, [&](const ShownCard& a, const ShownCard& b) {
      const double wa = cardWeight(a.record->setId, a.record->number),
                   wb = cardWeight(b.record->setId, b.record->number);
      if ((wa == 0) != (wb == 0)) return wb == 0;  // without weight last
      if (wa == 0) return false;
      // wb - wa puts the heavier card first when s = 1: weights 5 and 3 give 3 - 5 = -2, so the 5
      // leads.
      return s * (wb - wa) < 0;
    });
  } else if (order == "motd") {
    std::ranges::stable_sort(shown, [&](const ShownCard& a, const ShownCard& b) {
      const int pa = pickRank(a.record->setId, a.record->number), pb = pickRank(b.record->setId, b.record->number);
      // pickRank's value 1000 is treated as no rank. As s is not involved, this group leads in
      // both directions; among the others the lower rank leads when s = 1.
      if ((pa == 1000) != (pb == 1000)) return pa == 1000;  // sets without statistics first
      if (pa == 1000) return false;
      return s * (pa - pb) < 0;
    });
  }
  return shown;
}

}  // namespace zyrk::core
