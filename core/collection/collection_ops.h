#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/js_json.h"

namespace zyrk::core {

// Whole number of a typed text: leading blanks, a sign and digits; 0 when there are no digits.
std::int64_t parseWhole(std::string_view text);

// A stored number as a whole number: fractions cut off, values beyond the range clamped, 0 for
// anything that is not a number (a hand-edited file may hold anything).
std::int64_t wholeNumber(const Json& value);

// Operations on the collection map (printing id → {"count": {...}, "costs": {...}}); the empty
// variant key holds the printing's total and price. Each returns true when the map changed; a
// call that changes nothing, or is refused, leaves the map exactly as it was.
namespace collection {

// Most copies of one printing, in its total and in each variant: an edit that would go above
// it is refused.
inline constexpr std::int64_t kMaxCopies = 1000;

bool addCopy(Json& cards, const std::string& id);
bool removeCopy(Json& cards, const std::string& id);
bool setTotal(Json& cards, const std::string& id, std::int64_t total);
bool tickVariant(Json& cards, const std::string& id, const std::string& key);
bool untickVariant(Json& cards, const std::string& id, const std::string& key);
// The variant's count, then the total as the sum of the variants.
bool setVariantCount(Json& cards, const std::string& id, const std::string& key, std::int64_t count);
bool setPrice(Json& cards, const std::string& id, std::int64_t price);
// The variant's price, then the printing's price as the lowest variant price (0 included).
bool setVariantPrice(Json& cards, const std::string& id, const std::string& key, std::int64_t price);
}  // namespace collection

// The favourites map ("" → list of ids): an id in the list is removed, otherwise appended.
// Always changes the map; returns true.
bool toggleFavourite(Json& featured, const std::string& id);

// True when a and b are equal and are written the same way (2 and 2.0 compare equal as JSON
// but differ in the file).
bool identicalJson(const Json& a, const Json& b);

}  // namespace zyrk::core
