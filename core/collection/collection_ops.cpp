#include "collection/collection_ops.h"

#include <algorithm>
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
    if (value < std::numeric_limits<std::int64_t>::max() / 10) value = value * 10 + (text[i] - '0');
  }
  return digits ? (negative ? -value : value) : 0;
}

namespace collection {

namespace {

std::int64_t numberAt(const Json& map, const std::string& key) {
  const auto it = map.find(key);
  return it != map.end() && it->is_number() ? it->get<std::int64_t>() : 0;
}

// The entry of a printing, created with a count map when missing.
Json& entryOf(Json& cards, const std::string& id) {
  if (!cards.is_object()) cards = Json::object();
  Json& entry = cards[id];
  if (!entry.is_object()) entry = Json::object();
  if (!entry["count"].is_object()) entry["count"] = Json::object();
  return entry;
}

Json& costsOf(Json& entry) {
  if (!entry["costs"].is_object()) entry["costs"] = Json::object();
  return entry["costs"];
}

}  // namespace

void addCopy(Json& cards, const std::string& id) {
  Json& count = entryOf(cards, id)["count"];
  count[""] = numberAt(count, "") + 1;
}

void removeCopy(Json& cards, const std::string& id) {
  if (!cards.is_object() || !cards.contains(id) || !cards[id].is_object()) return;
  const auto count = cards[id].find("count");
  if (count == cards[id].end() || !count->is_object()) return;
  const std::int64_t total = numberAt(*count, "");
  if (total > 0) (*count)[""] = total - 1;
}

void setTotal(Json& cards, const std::string& id, std::int64_t total) {
  entryOf(cards, id)["count"][""] = total;
}

void tickVariant(Json& cards, const std::string& id, const std::string& key) {
  Json& count = entryOf(cards, id)["count"];
  count[""] = numberAt(count, "") + 1;
  count[key] = 1;
}

void untickVariant(Json& cards, const std::string& id, const std::string& key) {
  Json& count = entryOf(cards, id)["count"];
  count[""] = std::max<std::int64_t>(0, numberAt(count, "") - numberAt(count, key));
  count.erase(key);
}

void setVariantCount(Json& cards, const std::string& id, const std::string& key, std::int64_t value) {
  Json& count = entryOf(cards, id)["count"];
  count[key] = value;
  std::int64_t total = 0;
  for (const auto& [variant, copies] : count.items()) {
    if (!variant.empty() && copies.is_number()) total += copies.get<std::int64_t>();
  }
  count[""] = total;
}

void setPrice(Json& cards, const std::string& id, std::int64_t price) {
  costsOf(entryOf(cards, id))[""] = price;
}

void setVariantPrice(Json& cards, const std::string& id, const std::string& key, std::int64_t price) {
  Json& costs = costsOf(entryOf(cards, id));
  costs[key] = price;
  std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
  for (const auto& [variant, value] : costs.items()) {
    if (!variant.empty() && value.is_number()) lowest = std::min(lowest, value.get<std::int64_t>());
  }
  costs[""] = lowest;
}

}  // namespace collection

void toggleFavourite(Json& featured, const std::string& id) {
  if (!featured.is_object()) featured = Json::object();
  Json& list = featured[""];
  if (!list.is_array()) list = Json::array();
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (*it == id) {
      list.erase(it);
      return;
    }
  }
  list.push_back(id);
}

}  // namespace zyrk::core
