#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/js_json.h"

namespace zyrk::core {

// Whole number of a typed text: leading blanks, a sign and digits; 0 when there are no digits.
std::int64_t parseWhole(std::string_view text);

// Operations on the collection map (printing id → {"count": {...}, "costs": {...}}); the empty
// variant key holds the printing's total and price.
namespace collection {
void addCopy(Json& cards, const std::string& id);
void removeCopy(Json& cards, const std::string& id);
void setTotal(Json& cards, const std::string& id, std::int64_t total);
void tickVariant(Json& cards, const std::string& id, const std::string& key);
void untickVariant(Json& cards, const std::string& id, const std::string& key);
// The variant's count, then the total as the sum of the variants.
void setVariantCount(Json& cards, const std::string& id, const std::string& key, std::int64_t count);
void setPrice(Json& cards, const std::string& id, std::int64_t price);
// The variant's price, then the printing's price as the lowest variant price (0 included).
void setVariantPrice(Json& cards, const std::string& id, const std::string& key, std::int64_t price);
}  // namespace collection

// The favourites map ("" → list of ids): an id in the list is removed, otherwise appended.
void toggleFavourite(Json& featured, const std::string& id);

}  // namespace zyrk::core
