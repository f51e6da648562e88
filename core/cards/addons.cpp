/*
 * Folds addon files into the card list and the constants. mergeAddons() walks the addons in order,
 * appending their cards to the records and passing their "const" part to deepMerge(), so a later
 * addon's plain values override earlier ones. Each addon's "path" is held back from that merge and
 * gathered per set, then written under "tts_options" at the end. addonDisplayName() stands apart
 * and turns a file name into a label.
 */
#include "cards/addons.h"

#include <regex>

#include "common/go_format.h"

namespace zyrk::core {

// "addon-promo.json" gives "promo", "addon.json" and "addon-.json" give "basic", and a name that
// does not fit the pattern comes back unchanged.
std::string addonDisplayName(std::string_view fileName) {
  static const std::regex pattern(R"(^addon-?(.*)\.json$)");
  const std::string name(fileName);
  std::smatch match;
  if (!std::regex_match(name, match, pattern)) return name;
  return match[1].length() ? match[1].str() : "basic";
}

void deepMerge(Json& target, const Json& source) {
  if (!target.is_structured() || !source.is_structured()) {
    target = source;
    return;
  }
  const auto mergeMember = [](Json& slot, bool exists, const Json& value) {
    if (value.is_structured()) {
      if (!exists || !truthy(slot)) slot = value.is_array() ? Json::array() : Json::object();
      if (slot.is_structured()) {
        deepMerge(slot, value);
      }  // a truthy plain value stays
      return;
    }
    slot = value;
  };
  if (source.is_object()) {
    for (const auto& [key, value] : source.items()) {
      if (target.is_array()) {
        // An object's members over an array: only index-like names reach elements.
        if (!isArrayIndexKey(key)) continue;
        const std::size_t index = std::stoul(key);
        // Such an index would fill the gap before it with nulls: bounded, as the constants'
        // arrays are short and "4000000000" would take gigabytes.
        if (index >= kMaxMergedArrayIndex) continue;
        while (target.size() <= index) target.push_back(nullptr);
        mergeMember(target[index], true, value);
      } else {
        // Has to be asked before target[key], which inserts a null member when the key is missing.
        const bool exists = target.contains(key);
        mergeMember(target[key], exists, value);
      }
    }
    return;
  }
  // Arrays merge by position, not by appending: [9] over [1,2,3] gives [9,2,3]. Over an object,
  // the positions become the keys "0", "1" and so on.
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (target.is_array()) {
      const bool exists = i < target.size();
      while (target.size() <= i) target.push_back(nullptr);
      mergeMember(target[i], exists, source[i]);
    } else {
      const std::string key = std::to_string(i);
      const bool exists = target.contains(key);
      mergeMember(target[key], exists, source[i]);
    }
  }
}

Result<void> mergeAddons(std::vector<CardRecord>& records, Json& constants, const std::vector<Json>& addons) {
  Json setPaths = Json::object();
  Result<void> outcome;
  for (const Json& addon : addons) {
    if (!addon.is_object()) {
      // Stops at the first bad addon, but what earlier ones added stays, and their set paths are
      // still written below.
      outcome = std::unexpected(errorf("аддон не объект JSON"));
      break;
    }
    if (const auto cards = addon.find("cards"); cards != addon.end() && cards->is_array()) {
      for (const Json& card : *cards) {
        if (!card.is_object()) continue;
        CardRecord record = cardFromJson(std::make_shared<const Json>(card));
        record.addon = true;
        records.push_back(std::move(record));
      }
    }
    // A copy, so erasing "path" below leaves the caller's addon as it was.
    Json extra = addon.contains("const") && addon["const"].is_object() ? addon["const"] : Json::object();
    Json path;
    if (extra.contains("tts_options") && extra["tts_options"].is_object()) {
      if (extra["tts_options"].contains("path")) path = extra["tts_options"]["path"];
      extra["tts_options"].erase("path");
    }
    if (extra.contains("sets") && extra["sets"].is_object()) {
      for (const auto& [key, name] : extra["sets"].items()) {
        if (!path.is_null()) setPaths[key] = path;
      }
    }
    deepMerge(constants, extra);
  }
  if (constants.is_object()) {
    if (!constants["tts_options"].is_object()) constants["tts_options"] = Json::object();
    // Replaces the whole "set_path" value, even with an empty object when no addon gave a path.
    constants["tts_options"]["set_path"] = setPaths;
  }
  return outcome;
}

}  // namespace zyrk::core
