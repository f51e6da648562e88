#pragma once

#include <string>
#include <string_view>

#include "cards/card_constants.h"
#include "cards/card_record.h"
#include "common/js_json.h"

namespace zyrk::core {

// Reads collection text into a collection map, adding (sign +1) or taking away (sign -1) the
// counts of every line that fits the form; other lines are skipped.
void readCollectionText(std::string_view text, Json& collection, int sign);
// Removes the entries whose total and variant counts are all 0.
void dropEmptyEntries(Json& collection);
// The whole collection as collection text, one line an entry in collection order.
std::string writeCollectionText(const Json& collection);
// The spreadsheet export: a header, then every entry with copies.
std::string writeCollectionCsv(const Json& collection, const CardList& cards, const CardConstants& constants);
// The favourites that are base prints in the collection: "count name" lines, "ё" folded.
std::string writeFavouritesList(const Json& collection, const Json& favourites, const CardList& cards);

}  // namespace zyrk::core
