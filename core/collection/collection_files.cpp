/*
 * Reads and writes collections as text and exports them as CSV or as a list of favourites. A
 * collection is a JSON object from printing id to an entry with a "count" and a "costs" map, where
 * the key "" holds the total and the other keys hold variants. Reading goes line by line: readLine
 * parses into a reused CollectionLine, then addToEntry updates a known entry or newEntry makes a
 * new one. New entries wait outside the collection until the last line is done, because the index
 * used meanwhile points into it.
 */
#include "collection/collection_files.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>

#include "collection/collection_ops.h"
#include "common/go_format.h"
#include "common/utf8.h"
#include "limited/draft_log.h"

namespace zyrk::core {

namespace {

// Lets readLine turn down a line whose second field is no count: "-3" and "3x" pass, "x3" and a
// lone "+" do not.
bool beginsWithNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

// At least one digit, then only letters, digits or "_": "1001" and "1001f" pass, "f1001" and
// "1001:f" do not.
bool isPrintingId(std::string_view id) {
  std::size_t digits = 0;
  while (digits < id.size() && std::isdigit(static_cast<unsigned char>(id[digits]))) ++digits;
  if (digits == 0) return false;
  return std::all_of(id.begin() + static_cast<std::ptrdiff_t>(digits), id.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// A count or price as a whole number; other values, and numbers out of range, are bounded.
std::int64_t wholeOf(const Json& value) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned())
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), kMax));
  if (!value.is_number_float()) return 0;
  const double number = value.get<double>();
  if (!(number == number)) return 0;
  // The limit lies just below 2^63, about 9.223e18, so any double that gets past these two checks
  // fits the cast.
  if (number >= 9.2e18) return kMax;
  if (number <= -9.2e18) return -kMax;
  return static_cast<std::int64_t>(number);
}

std::int64_t numberIn(const Json& map, const std::string& key) {
  const auto it = map.find(key);
  return it != map.end() ? wholeOf(*it) : 0;
}

// a + b, held at the ends of the range instead of overflowing.
std::int64_t plus(std::int64_t a, std::int64_t b) {
  std::int64_t sum;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  // A sum overflows only when both numbers have the same sign, so the sign of b alone tells which
  // end was passed.
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Called on the whole text, so line breaks at its end neither count towards the line limit nor
// make extra lines.
std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The fields of a line, split at single spaces, into a buffer kept from line to line.
void splitFields(std::string_view line, std::vector<std::string_view>& fields) {
  // Emptying the vector keeps its memory, so a long text does not allocate anew for each line.
  fields.clear();
  std::size_t start = 0;
  for (std::size_t at; (at = line.find(' ', start)) != std::string_view::npos; start = at + 1) {
    fields.push_back(line.substr(start, at - start));
  }
  // The last field is added even when empty, so there is always at least one. Two spaces in a row
  // also make an empty field: "1001  2" splits into "1001", "" and "2", and readLine turns it
  // down.
  fields.push_back(line.substr(start));
}

// "key:number" (further ":" parts ignored); nothing without a ":".
std::optional<std::pair<std::string_view, std::int64_t>> variantPair(std::string_view field) {
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // Cuts at the next ":" too, so "f:2:9" gives the key "f" and the number 2.
  const std::string_view rest = field.substr(colon + 1);
  return std::pair{field.substr(0, colon), parseWhole(rest.substr(0, rest.find(':')))};
}

// One line that fits the form: its id, signed total, signed variant counts (a repeated key
// keeps its first place and its last count) and its price map.
struct CollectionLine {
  // This id and the keys in counts are views into the text being read, so the text must outlive
  // them.
  std::string_view id;
  std::int64_t delta = 0;
  std::vector<std::pair<std::string_view, std::int64_t>> counts;
  Json prices;
};

// Takes "id total key:count ... = price key:price ...". With sign -1, "1001 3 f:1 = 50 f:200"
// gives delta -3, count f -1 and prices 50 and f 200; the sign never touches prices. A line that
// does not fit is turned down before read is changed.
bool readLine(std::string_view line, int sign, std::vector<std::string_view>& fields, CollectionLine& read) {
  if (line.starts_with('#')) return false;
  splitFields(line, fields);
  if (fields.size() < 2 || fields[0].empty() || !isPrintingId(fields[0]) || !beginsWithNumber(fields[1])) return false;
  read.id = fields[0];
  read.delta = sign * parseWhole(fields[1]);
  // The same CollectionLine serves every line, and its prices were moved away by the last one, so
  // both are set up afresh.
  read.counts.clear();
  read.prices = Json::object();
  read.prices[""] = 0;
  // The search may start at the third field because at least two were checked above. Only a field
  // that is exactly "=" parts counts from prices.
  const auto equals = std::find(fields.begin() + 2, fields.end(), "=");
  for (auto it = fields.begin() + 2; it != equals; ++it) {
    const auto pair = variantPair(*it);
    if (!pair) continue;
    const auto same = std::ranges::find(read.counts, pair->first, &std::pair<std::string_view, std::int64_t>::first);
    if (same != read.counts.end()) {
      same->second = sign * pair->second;
    } else if (read.counts.size() + 1 < kMaxCollectionVariants) {  // the total takes a place too
      read.counts.emplace_back(pair->first, sign * pair->second);
    }
  }
  if (equals != fields.end()) {
    if (equals + 1 != fields.end()) read.prices[""] = parseWhole(*(equals + 1));
    // Starts after the total price, or right at the end when "=" is the last field, so the
    // iterator never steps past the end.
    for (auto it = equals + (equals + 1 != fields.end() ? 2 : 1); it < fields.end(); ++it) {
      const auto pair = variantPair(*it);
      if (!pair) continue;
      std::string key(pair->first);
      // At the limit new keys are dropped, but a key already there still takes its later price.
      if (read.prices.size() < kMaxCollectionVariants || read.prices.contains(key)) read.prices[key] = pair->second;
    }
  }
  return true;
}

Json newEntry(CollectionLine& line) {
  Json entry = Json::object();
  // This reference is used only until "costs" is inserted, which may move the members.
  Json& count = entry["count"];
  count = Json::object();
  // Taking away copies the collection does not have leaves a total of 0, never a negative one.
  count[""] = std::max<std::int64_t>(0, line.delta);
  for (const auto& [key, value] : line.counts) count[std::string(key)] = value;
  entry["costs"] = std::move(line.prices);
  return entry;
}

void addToEntry(Json& entry, CollectionLine& line) {
  if (!entry["count"].is_object()) entry["count"] = Json::object();
  // Inserting "costs" may move the entry's members: the count map is looked up after it.
  entry["costs"] = std::move(line.prices);
  Json& count = entry["count"];
  count[""] = std::max<std::int64_t>(0, plus(numberIn(count, ""), line.delta));
  for (const auto& [name, value] : line.counts) {
    const std::string key(name);
    const auto found = count.find(key);
    const std::int64_t next = plus(found != count.end() ? wholeOf(*found) : 0, value);
    // A variant is kept only while it has copies: 2 stored and -2 read gives 0 and removes the
    // key. A full map still updates its keys but takes no new ones.
    if (next > 0 && (found != count.end() || count.size() < kMaxCollectionVariants)) {
      count[key] = next;
    } else if (next <= 0 && found != count.end()) {
      count.erase(found);
    }
  }
}

}  // namespace

Result<std::size_t> readCollectionText(std::string_view text, Json& collection, int sign) {
  const std::string_view whole = trimmed(text);
  // The last line has no break after it, so the text has one line more than breaks. This comes
  // before any change, which leaves the collection untouched on refusal.
  if (static_cast<std::size_t>(std::ranges::count(whole, '\n')) >= kMaxCollectionLines) {
    return std::unexpected(
        errorf("Коллекция не загружена: в файле больше %d строк.", static_cast<std::int64_t>(kMaxCollectionLines)));
  }
  if (!collection.is_object()) collection = Json::object();
  auto& members = collection.get_ref<Json::object_t&>();
  // Entries by id: the collection's own (their keys and places stay put until the end) and the
  // new ones, kept aside in a deque whose elements never move and added in one sorted pass.
  std::unordered_map<std::string_view, Json*> entries;
  entries.reserve(members.size());
  // Holds views of the ids and pointers to the entries, so nothing may be inserted into members
  // while the index is in use.
  for (auto& [id, entry] : members) entries.emplace(id, &entry);
  std::deque<std::pair<std::string, Json>> added;

  std::vector<std::string_view> fields;
  CollectionLine read;
  std::size_t lines = 0;
  // The "<=" lets an empty text through as one empty line, which readLine turns down; after the
  // last line start is one past the size and the loop ends.
  for (std::size_t start = 0; start <= whole.size();) {
    std::size_t end = whole.find('\n', start);
    if (end == std::string_view::npos) end = whole.size();
    const std::string_view line = whole.substr(start, end - start);
    start = end + 1;
    if (!readLine(line, sign, fields, read)) continue;
    ++lines;
    const auto found = entries.find(read.id);
    if (found != entries.end() && found->second->is_object()) {
      // Also reached when an id repeats within the text: "1001 2" followed by "1001 3" ends with a
      // total of 5.
      addToEntry(*found->second, read);
    } else if (found != entries.end()) {
      *found->second = newEntry(read);  // a stored entry that is not an object is replaced
    } else {
      auto& [id, entry] = added.emplace_back(std::string(read.id), newEntry(read));
      // The key views the string kept in the deque, not the one in the text, and both it and the
      // entry stay in place as more are added.
      entries.emplace(id, &entry);
    }
  }
  entries = {};  // the index is not needed for the merge: its memory goes first
  // No id here is in members or occurs twice, since each was looked up in the index before it was
  // added.
  if (!added.empty()) members.appendUnique(added);
  return lines;
}

Result<std::size_t> readCollectionFile(std::string_view text, Json& collection, int sign) {
  // A draft log is offered by the same dialog: it would read as no lines at all.
  if (draft::looksLikeDraftLog(text)) {
    return std::unexpected(Error{"Коллекция не загружена: это журнал драфта, а не коллекция."});
  }
  // With no line read the collection is as it was.
  auto lines = readCollectionText(text, collection, sign);
  // A refusal from readCollectionText, such as too many lines, skips this check and is passed on
  // with its own reason.
  if (lines && *lines == 0) {
    return std::unexpected(Error{"Коллекция не загружена: в файле нет ни одной строки коллекции."});
  }
  return lines;
}

void dropEmptyEntries(Json& collection) {
  if (!collection.is_object()) return;
  collection.get_ref<Json::object_t&>().eraseIf([](const auto& member) {
    const Json& entry = member.second;
    if (!entry.is_object()) return true;
    const auto count = entry.find("count");
    if (count == entry.end() || !count->is_object()) return true;
    // One non-zero number is enough to keep the entry, so a total of 0 with a variant of 1 stays.
    // Entries without a proper count map were dropped above.
    return std::none_of(count->begin(), count->end(),
                        [](const Json& value) { return value.is_number() && value.get<double>() != 0; });
  });
}

std::string writeCollectionText(const Json& collection) {
  std::string out;
  if (!collection.is_object()) return out;
  bool first = true;
  for (const auto& [id, entry] : collection.items()) {
    if (!first) out += '\n';
    first = false;
    // An entry of the wrong shape counts as empty and is written as its id with a total of 0.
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
      // A variant's price is written only while that variant has copies.
      if (!key.empty() && numberIn(counts, key) > 0) {
        variantPrices += " " + key + ":" + std::to_string(value.is_number() ? value.get<std::int64_t>() : 0);
      }
    }
    // The total price is written even as 0 when variant prices follow, because readLine takes the
    // first field after "=" as the total: "1001 3 f:1 = 0 f:200".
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
    // An alternate is looked up by its base id, so name and rarity come from the base print and
    // only the alt column tells them apart.
    const CardRecord* base = cards.cardById(digits);
    // Must stand before stoll, which throws on an empty string.
    if (!base || digits.empty()) continue;
    const long long n = std::stoll(std::string(digits));
    std::string setName;
    for (const auto& [set, name] : constants.sets()) {
      // The id holds set and number together: 12045 is set 12, card 45. A set the constants do not
      // list leaves the name empty.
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
    // Alternates and ids not in the card list are passed over, so the list follows the order of
    // the collection, not of the favourites.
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
