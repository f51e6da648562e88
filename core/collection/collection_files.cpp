#include "collection/collection_files.h"

#include <algorithm>
#include <regex>

#include "collection/collection_ops.h"
#include "common/utf8.h"

namespace zyrk::core {

namespace {

std::vector<std::string_view> splitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool beginsWithNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

bool isPrintingId(std::string_view id) {
  std::size_t digits = 0;
  while (digits < id.size() && std::isdigit(static_cast<unsigned char>(id[digits]))) ++digits;
  if (digits == 0) return false;
  return std::all_of(id.begin() + static_cast<std::ptrdiff_t>(digits), id.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::int64_t numberIn(const Json& map, const std::string& key) {
  const auto it = map.find(key);
  return it != map.end() && it->is_number() ? it->get<std::int64_t>() : 0;
}

std::string trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

void readCollectionText(std::string_view text, Json& collection, int sign) {
  if (!collection.is_object()) collection = Json::object();
  const std::string whole = trimmed(text);
  for (std::string_view line : splitAt(whole, '\n')) {
    if (line.starts_with('#')) continue;
    const auto fields = splitAt(line, ' ');
    if (fields.size() < 2 || fields[0].empty() || !isPrintingId(fields[0]) || !beginsWithNumber(fields[1])) continue;
    const std::string id(fields[0]);
    const std::int64_t delta = sign * parseWhole(fields[1]);

    Json counts = Json::object();
    Json prices = Json::object();
    prices[""] = 0;
    const auto equals = std::find(fields.begin() + 2, fields.end(), "=");
    for (auto it = fields.begin() + 2; it != equals; ++it) {
      const auto pair = splitAt(*it, ':');
      if (pair.size() >= 2) counts[std::string(pair[0])] = sign * parseWhole(pair[1]);
    }
    if (equals != fields.end()) {
      if (equals + 1 != fields.end()) prices[""] = parseWhole(*(equals + 1));
      for (auto it = equals + (equals + 1 != fields.end() ? 2 : 1); it < fields.end(); ++it) {
        const auto pair = splitAt(*it, ':');
        if (pair.size() >= 2) prices[std::string(pair[0])] = parseWhole(pair[1]);
      }
    }

    if (!collection.contains(id) || !collection[id].is_object()) {
      Json entry = Json::object();
      Json count = Json::object();
      count[""] = std::max<std::int64_t>(0, delta);
      for (const auto& [key, value] : counts.items()) count[key] = value;
      entry["count"] = count;
      entry["costs"] = prices;
      collection[id] = entry;
      continue;
    }
    Json& entry = collection[id];
    if (!entry["count"].is_object()) entry["count"] = Json::object();
    Json& count = entry["count"];
    count[""] = std::max<std::int64_t>(0, numberIn(count, "") + delta);
    entry["costs"] = prices;
    for (const auto& [key, value] : counts.items()) {
      const std::int64_t next = numberIn(count, key) + value.get<std::int64_t>();
      if (next > 0) {
        count[key] = next;
      } else {
        count.erase(key);
      }
    }
  }
}

void dropEmptyEntries(Json& collection) {
  if (!collection.is_object()) return;
  std::vector<std::string> empty;
  for (const auto& [id, entry] : collection.items()) {
    bool any = false;
    if (entry.is_object() && entry.contains("count") && entry["count"].is_object()) {
      for (const auto& [key, value] : entry["count"].items())
        any = any || (value.is_number() && value.get<double>() != 0);
    }
    if (!any) empty.push_back(id);
  }
  for (const std::string& id : empty) collection.erase(id);
}

std::string writeCollectionText(const Json& collection) {
  std::string out;
  if (!collection.is_object()) return out;
  bool first = true;
  for (const auto& [id, entry] : collection.items()) {
    if (!first) out += '\n';
    first = false;
    const Json counts =
        entry.is_object() && entry.contains("count") && entry["count"].is_object() ? entry["count"] : Json::object();
    const Json costs =
        entry.is_object() && entry.contains("costs") && entry["costs"].is_object() ? entry["costs"] : Json::object();
    out += id + " " + std::to_string(numberIn(counts, ""));
    for (const auto& [key, value] : counts.items()) {
      if (!key.empty()) out += " " + key + ":" + std::to_string(value.is_number() ? value.get<std::int64_t>() : 0);
    }
    std::string variantPrices;
    for (const auto& [key, value] : costs.items()) {
      if (!key.empty() && numberIn(counts, key) > 0) {
        variantPrices += " " + key + ":" + std::to_string(value.is_number() ? value.get<std::int64_t>() : 0);
      }
    }
    if (numberIn(costs, "") > 0 || !variantPrices.empty())
      out += " = " + std::to_string(numberIn(costs, "")) + variantPrices;
  }
  return out;
}

std::string writeCollectionCsv(const Json& collection, const CardList& cards, const CardConstants& constants) {
  std::string out = "set_name;card_num;card_name;rarity;alt;count";
  if (!collection.is_object()) return out;
  const auto labelOf = [](const LabelMap& labels, const std::string& key) {
    for (const auto& [k, label] : labels) {
      if (k == key) return label;
    }
    return std::string();
  };
  for (const auto& [id, entry] : collection.items()) {
    const std::int64_t total = entry.is_object() && entry.contains("count") ? numberIn(entry["count"], "") : 0;
    if (total <= 0) continue;
    const auto [digits, key] = splitCardId(id);
    const CardRecord* base = cards.cardById(digits);
    if (!base || digits.empty()) continue;
    const long long n = std::stoll(std::string(digits));
    std::string setName;
    for (const auto& [set, name] : constants.sets()) {
      if (set == n / 1000) setName = name;
    }
    out += "\n\"" + setName + "\";" + std::to_string(n % 1000) + ";\"" + base->name + "\";\"" +
           labelOf(constants.rarities(), std::to_string(base->rarity)) + "\";\"" +
           (key.empty() ? std::string() : labelOf(constants.alternatives(), std::string(key))) + "\";" +
           std::to_string(total);
  }
  return out;
}

std::string writeFavouritesList(const Json& collection, const Json& favourites, const CardList& cards) {
  std::string out;
  if (!collection.is_object() || !favourites.is_array()) return out;
  bool first = true;
  for (const auto& [id, entry] : collection.items()) {
    const CardRecord* record = cards.cardById(id);
    if (!record || !record->isBase() || std::find(favourites.begin(), favourites.end(), Json(id)) == favourites.end())
      continue;
    std::int64_t copies = 0;
    if (entry.is_object() && entry.contains("count") && entry["count"].is_object()) {
      for (const auto& [key, value] : entry["count"].items())
        copies += value.is_number() ? value.get<std::int64_t>() : 0;
    }
    if (!first) out += '\n';
    first = false;
    out += std::to_string(copies) + " " + foldYo(record->name);
  }
  return out;
}

}  // namespace zyrk::core
