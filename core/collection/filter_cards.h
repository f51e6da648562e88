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

// What a filter pass reads besides the option group.
struct FilterInputs {
  const CardList* cards = nullptr;
  const Json* collection = nullptr;                       // id → {"count": {...}, "costs": {...}}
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
