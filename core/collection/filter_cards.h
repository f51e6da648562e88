#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cards/card_constants.h"
#include "cards/card_record.h"
#include "common/js_json.h"

namespace zyrk::core {

// A shown card with the figures the collection gives it.
struct ShownCard {
  const CardRecord* record = nullptr;
  std::int64_t userCount = 0;       // copies of this printing
  std::int64_t userTotalCount = 0;  // copies of the base print and all its alternates
  std::int64_t userPrice = 0;       // the printing's price, 0 when none
};

// The collection's figures of every record of a card list, read once from the collection map
// (id → {"count": {...}, "costs": {...}}) so that a filter pass reads plain numbers. Build it
// again whenever the collection or the card list changes.
class CollectionIndex {
 public:
  struct Figures {
    std::int64_t count = 0;       // the count total of the record's own entry
    std::int64_t totalCount = 0;  // count plus the count totals of the entries of its alternates
    std::int64_t price = 0;       // the price total of its own entry
  };

  CollectionIndex() = default;  // an empty collection
  CollectionIndex(const Json& collection, const CardList& cards);

  // One entry of the collection changed: the figures of its printing and of its base print
  // are read again (a whole build when the index is empty or of another card list).
  void update(const Json& collection, const CardList& cards, std::string_view id);

  // The figures of a record of the card list the index was built for; zeros for any other.
  Figures figures(const CardRecord& record) const;

 private:
  const CardRecord* first_ = nullptr;
  std::vector<std::int64_t> counts_, totalCounts_, prices_;  // by record position
};

// What a filter pass reads besides the option group.
struct FilterInputs {
  const CardList* cards = nullptr;
  const CollectionIndex* collection = nullptr;            // of cards; none means an empty collection
  const Json* favourites = nullptr;                       // list of ids
  const std::vector<std::string>* currentDeck = nullptr;  // for pool mode
};

// The values of the filter panel's sections with their labels, in screen order:
// {"collection_counts": [[value, label], ...], "collection_alts": ..., "sets": ..., ...}.
Json filterValueLists(const CardList& cards, const CardConstants& constants);

// The cards a grid shows for an option group ("collection_options" or "deckbuilding_options"),
// filtered and sorted.
std::vector<ShownCard> filterCards(const Json& options, const FilterInputs& inputs);

}  // namespace zyrk::core
