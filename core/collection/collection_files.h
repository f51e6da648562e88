#pragma once

#include <string>
#include <string_view>

#include "cards/card_constants.h"
#include "cards/card_record.h"
#include "common/error.h"
#include "common/js_json.h"

namespace zyrk::core {

// The most keys a read lets an entry's count map or price map (or one line) hold, the total
// included. Real entries have a handful of variants; the bound keeps every lookup in them short.
inline constexpr std::size_t kMaxCollectionVariants = 64;

// The most lines a collection text may have: hundreds of times the printings of the game, and
// the largest collection the program is measured to load (the collection benchmarks' million).
inline constexpr std::size_t kMaxCollectionLines = 1'000'000;

// Reads collection text into a collection map, adding (sign +1) or taking away (sign -1) the
// counts of every line that fits the form; other lines are skipped, and so are variants past
// kMaxCollectionVariants. Time grows as n log n in the lines and the entries, memory with the
// collection. A text of more than kMaxCollectionLines lines is refused with the reason and the
// collection left as it was. The answer is how many lines were read.
[[nodiscard]] Result<std::size_t> readCollectionText(std::string_view text, Json& collection, int sign);
// The same for a file the user gave as a collection: refused, the collection left as it was, when
// it is a draft log or no line of it reads.
[[nodiscard]] Result<std::size_t> readCollectionFile(std::string_view text, Json& collection, int sign);
// Removes the entries whose total and variant counts are all 0.
void dropEmptyEntries(Json& collection);
// The whole collection as collection text, one line an entry in collection order.
std::string writeCollectionText(const Json& collection);
// The spreadsheet export: a header, then every entry with copies.
std::string writeCollectionCsv(const Json& collection, const CardList& cards, const CardConstants& constants);
// The favourites that are base prints in the collection: "count name" lines, "ё" folded.
std::string writeFavouritesList(const Json& collection, const Json& favourites, const CardList& cards);

}  // namespace zyrk::core
