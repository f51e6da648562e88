/*
 * Turns the constants document into typed tables that callers read through accessors. fromJson
 * first checks that the required members are present, then keeps a copy of the whole document and
 * fills the tables from it, mostly with labelMap and textList. A failure returns an error in place
 * of the object, so a half-filled one never reaches the caller. The tables are plain vectors, and
 * artSuffix searches its own from the front.
 */
#include "cards/card_constants.h"

#include <array>
#include <charconv>

#include "common/go_format.h"

namespace zyrk::core {

namespace {

// Map values are labels; a number or other value is kept as its JSON text.
std::string labelText(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

LabelMap labelMap(const Json& object) {
  LabelMap labels;
  // A member of the wrong kind gives an empty map, not an error, since fromJson checks only that
  // it is present.
  if (!object.is_object()) return labels;
  labels.reserve(object.size());
  for (const auto& [key, value] : object.items()) labels.emplace_back(key, labelText(value));
  return labels;
}

std::vector<std::string> textList(const Json& list) {
  std::vector<std::string> texts;
  if (!list.is_array()) return texts;
  for (const Json& item : list) texts.push_back(labelText(item));
  return texts;
}

}  // namespace

Result<CardConstants> CardConstants::fromJson(const Json& document) {
  if (!document.is_object()) return std::unexpected(errorf("константы: ожидался объект"));
  static constexpr std::array kRequired = {
      "sets",           "sets_rotated",      "rarities", "colors",     "eliteness", "alternatives", "user_alternatives",
      "creature_types", "collection_counts", "orders",   "art_suffix", "icons",     "tag_colors",   "tts_options"};
  for (const char* member : kRequired) {
    if (!document.contains(member)) return std::unexpected(errorf("константы: нет поля %q", member));
  }

  CardConstants constants;
  constants.json_ = document;
  for (const auto& [key, name] : document.at("sets").items()) {
    // This check has to come first: from_chars stops at the first non-digit without an error, so
    // "12a" would pass below as set 12.
    if (!isArrayIndexKey(key)) return std::unexpected(errorf("константы: номер сета %q не число", key));
    int id = 0;
    // Array-index keys go up to 4294967294; a set number must also fit an int.
    if (std::from_chars(key.data(), key.data() + key.size(), id).ec != std::errc{})
      return std::unexpected(errorf("константы: номер сета %q слишком велик", key));
    constants.sets_.emplace_back(id, labelText(name));
  }
  constants.setsRotated_ = textList(document.at("sets_rotated"));
  constants.rarities_ = labelMap(document.at("rarities"));
  constants.colors_ = labelMap(document.at("colors"));
  constants.eliteness_ = labelMap(document.at("eliteness"));
  constants.alternatives_ = labelMap(document.at("alternatives"));
  constants.userAlternatives_ = textList(document.at("user_alternatives"));
  constants.creatureTypes_ = labelMap(document.at("creature_types"));
  constants.collectionCounts_ = labelMap(document.at("collection_counts"));
  constants.orders_ = labelMap(document.at("orders"));
  constants.artSuffix_ = labelMap(document.at("art_suffix"));
  constants.icons_ = labelMap(document.at("icons"));
  constants.tagColors_ = labelMap(document.at("tag_colors"));
  // Not among the required members: without it the list stays empty.
  if (document.contains("draft_banned")) constants.draftBanned_ = textList(document.at("draft_banned"));
  return constants;
}

// No value and a suffix of "" are different answers: picturePath falls back to the key only for
// the first. The view points into artSuffix_, so it must not outlive this object.
std::optional<std::string_view> CardConstants::artSuffix(std::string_view altKey) const {
  for (const auto& [key, suffix] : artSuffix_) {
    if (key == altKey) return suffix;
  }
  return std::nullopt;
}

std::vector<int> CardConstants::setIds() const {
  std::vector<int> ids;
  for (const auto& [id, name] : sets_) ids.push_back(id);
  return ids;
}

}  // namespace zyrk::core
