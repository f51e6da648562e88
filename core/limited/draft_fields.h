#pragma once

#include <string>
#include <vector>

#include "common/js_json.h"

// Reading the fields of the "draft_options" group, whatever a stored file holds in them.
namespace zyrk::core::draft {

inline int intOf(const Json& options, const char* key, int fallback) {
  const auto it = options.find(key);
  return it != options.end() && it->is_number_integer() ? it->get<int>() : fallback;
}

inline std::string textOf(const Json& options, const char* key) {
  const auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

inline bool flagOf(const Json& options, const char* key) {
  const auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

inline bool isDraft(const Json& options) {
  return textOf(options, "variant") != "siled";
}

// The array member key, made an array when it is not one.
inline Json& listOf(Json& options, const char* key) {
  Json& list = options[key];
  if (!list.is_array()) list = Json::array();
  return list;
}

// The booster-set slots as texts ("" for none or a value that is not a text).
inline std::vector<std::string> slotsOf(const Json& options) {
  std::vector<std::string> sets;
  const auto it = options.find("boosters_set");
  if (it == options.end() || !it->is_array()) return sets;
  for (const Json& slot : *it) sets.push_back(slot.is_string() ? slot.get<std::string>() : std::string());
  return sets;
}

}  // namespace zyrk::core::draft
