/*
 * Turns loose text and JSON into 64-bit whole numbers, and edits the counts, prices and favourites
 * held in JSON maps. Most edits go through editEntry: it hands a lambda a copy of the entry, the
 * lambda refuses or changes that copy, and the copy replaces the stored entry only when
 * identicalJson sees a difference. removeCopy and toggleFavourite work on the stored map directly.
 * Stored values are read through wholeNumber, so odd types and huge values become numbers in range
 * before any sum.
 */
#include "collection/collection_ops.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zyrk::core {

std::int64_t parseWhole(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::int64_t value = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    // Once value reaches a tenth of the maximum, further digits are read but dropped, so neither
    // this step nor the later negation can overflow.
    if (value < std::numeric_limits<std::int64_t>::max() / 10) value = value * 10 + (text[i] - '0');
  }
  return digits ? (negative ? -value : value) : 0;
}

std::int64_t wholeNumber(const Json& value) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  // Unsigned comes first because is_number_integer is also true for unsigned values, and reading
  // one above kMax as signed would wrap to a negative number.
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>() > static_cast<std::uint64_t>(kMax) ? kMax : value.get<std::int64_t>();
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_number_float()) return 0;
  const double number = value.get<double>();
  // NaN fails both range comparisons below, and casting it to an integer is undefined, so it is
  // caught here.
  if (std::isnan(number)) return 0;
  if (number >= 0x1p63) return kMax;
  // -2^63 itself fits, hence < here but >= above, where 2^63 is already one past the maximum.
  if (number < -0x1p63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(number);
}

bool identicalJson(const Json& a, const Json& b) {
  if (a.type() != b.type()) {
    // A whole number reads back as signed or unsigned alike; it is written the same way.
    return a.is_number_integer() && b.is_number_integer() && a == b;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key() || !identicalJson(x.value(), y.value())) return false;
    }
    return true;
  }
  if (a.is_array()) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const Json& x, const Json& y) { return identicalJson(x, y); });
  }
  if (a.is_number_float()) return a.dump() == b.dump();  // 0.0 and -0.0
  return a == b;
}

namespace collection {

namespace {

std::int64_t numberAt(const Json& map, const std::string& key) {
  const auto it = map.find(key);
  return it != map.end() ? wholeNumber(*it) : 0;
}

// Sums and differences of stored numbers stay in range instead of wrapping.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // Addition overflows only when both operands have the same sign, so b alone tells which limit
  // was crossed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}
std::int64_t saturatingSub(std::int64_t a, std::int64_t b) {
  std::int64_t difference = 0;
  if (!__builtin_sub_overflow(a, b, &difference)) return difference;
  return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// The costs map is made on demand, so an edit of counts alone adds no empty one to the entry.
Json& costsOf(Json& entry) {
  if (!entry["costs"].is_object()) entry["costs"] = Json::object();
  return entry["costs"];
}

// Runs edit on a copy of a printing's entry (a new one, with a count map, when missing) and
// stores the result only when it differs from what is there. edit returns false to refuse.
template <class Edit>
bool editEntry(Json& cards, const std::string& id, Edit edit) {
  const Json* existing = nullptr;
  if (cards.is_object()) {
    if (const auto it = cards.find(id); it != cards.end()) existing = &*it;
  }
  // Working on a copy lets edit change the entry first and refuse afterwards, with nothing to
  // undo.
  Json entry = existing && existing->is_object() ? *existing : Json::object();
  if (!entry["count"].is_object()) entry["count"] = Json::object();
  if (!edit(entry)) return false;
  // existing points into cards, so this comparison has to come before cards is written below.
  if (existing && identicalJson(*existing, entry)) return false;
  if (!cards.is_object()) cards = Json::object();
  cards[id] = std::move(entry);
  return true;
}

}  // namespace

bool addCopy(Json& cards, const std::string& id) {
  return editEntry(cards, id, [](Json& entry) {
    Json& count = entry["count"];
    const std::int64_t total = numberAt(count, "");
    if (total >= kMaxCopies) return false;
    count[""] = total + 1;
    return true;
  });
}

bool removeCopy(Json& cards, const std::string& id) {
  // Only an existing entry with copies changes; nothing is created.
  if (!cards.is_object()) return false;
  // Edits in place rather than through editEntry, which would add a count map to an entry lacking
  // one.
  const auto entry = cards.find(id);
  if (entry == cards.end() || !entry->is_object()) return false;
  const auto count = entry->find("count");
  if (count == entry->end() || !count->is_object()) return false;
  const std::int64_t total = numberAt(*count, "");
  if (total <= 0) return false;
  (*count)[""] = total - 1;
  return true;
}

bool setTotal(Json& cards, const std::string& id, std::int64_t total) {
  if (total > kMaxCopies) return false;
  return editEntry(cards, id, [total](Json& entry) {
    entry["count"][""] = total;
    return true;
  });
}

bool tickVariant(Json& cards, const std::string& id, const std::string& key) {
  return editEntry(cards, id, [&key](Json& entry) {
    Json& count = entry["count"];
    const std::int64_t total = numberAt(count, "");
    if (total >= kMaxCopies) return false;
    // {"": 2} with key "a" becomes {"": 3, "a": 1}.
    count[""] = total + 1;
    count[key] = 1;
    return true;
  });
}

bool untickVariant(Json& cards, const std::string& id, const std::string& key) {
  return editEntry(cards, id, [&key](Json& entry) {
    Json& count = entry["count"];
    // The variant's count has to be read before the erase: {"": 3, "a": 2} becomes {"": 1}. The
    // floor of 0 covers a stored total smaller than the variant's count.
    count[""] = std::max<std::int64_t>(0, saturatingSub(numberAt(count, ""), numberAt(count, key)));
    count.erase(key);
    return true;
  });
}

bool setVariantCount(Json& cards, const std::string& id, const std::string& key, std::int64_t value) {
  if (value > kMaxCopies) return false;
  return editEntry(cards, id, [&key, value](Json& entry) {
    Json& count = entry["count"];
    count[key] = value;
    std::int64_t total = 0;
    for (const auto& [variant, copies] : count.items()) {
      // The old total under the empty key is left out, or it would count itself: {"": 9, "a": 2}
      // with "b" set to 3 gives a total of 5.
      if (!variant.empty()) total = saturatingAdd(total, wholeNumber(copies));
    }
    // The new count is already written at this point, but refusing makes editEntry drop the copy.
    if (total > kMaxCopies) return false;
    count[""] = total;
    return true;
  });
}

bool setPrice(Json& cards, const std::string& id, std::int64_t price) {
  return editEntry(cards, id, [price](Json& entry) {
    costsOf(entry)[""] = price;
    return true;
  });
}

bool setVariantPrice(Json& cards, const std::string& id, const std::string& key, std::int64_t price) {
  return editEntry(cards, id, [&key, price](Json& entry) {
    Json& costs = costsOf(entry);
    costs[key] = price;
    std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
    for (const auto& [variant, value] : costs.items()) {
      // The new price is already in the map, so with a non-empty key lowest ends as a stored
      // price: 7 and 4 give 4. Values that are not numbers are skipped.
      if (!variant.empty() && value.is_number()) lowest = std::min(lowest, wholeNumber(value));
    }
    costs[""] = lowest;
    return true;
  });
}

}  // namespace collection

bool toggleFavourite(Json& featured, const std::string& id) {
  if (!featured.is_object()) featured = Json::object();
  Json& list = featured[""];
  if (!list.is_array()) list = Json::array();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == id) {
      // erase invalidates the iterator, so the loop must end here.
      list.erase(it);
      return true;
    }
  }
  list.push_back(id);
  return true;
}

}  // namespace zyrk::core
