#include "decks/deck_formats.h"

#include <algorithm>
#include <unordered_map>

#include "collection/collection_ops.h"
#include "common/go_format.h"
#include "common/json_read.h"
#include "common/utf8.h"

namespace zyrk::core {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string trim(std::string_view text) {
  std::size_t start = 0, end = text.size();
  while (start < end && isJsSpace(static_cast<unsigned char>(text[start]))) ++start;
  while (end > start && isJsSpace(static_cast<unsigned char>(text[end - 1]))) --end;
  return std::string(text.substr(start, end - start));
}

std::string normalisedName(std::string_view name) {
  return foldYo(toLower(name));
}

// Lower-cased, "ё"-folded names of the base prints → their ids.
std::unordered_map<std::string, std::string> nameIndex(const CardList& cards) {
  std::unordered_map<std::string, std::string> index;
  for (const CardRecord& record : cards.records()) {
    if (record.alt.empty()) index.insert_or_assign(normalisedName(record.name), record.id);
  }
  return index;
}

}  // namespace

std::string encodeDeckCode(const std::vector<CodeGroup>& groups, const std::vector<int>& setKeys) {
  std::string code = "#";
  for (const CodeGroup& group : groups) {
    if (group.count <= 0 && group.setId <= 0 && group.number <= 0) {
      code += "###";
      continue;
    }
    const auto position = std::ranges::find(setKeys, group.setId);
    const auto index = position - setKeys.begin();
    if (position == setKeys.end() || index > 127 || group.number < 0 || group.number > 255 || group.count <= 0)
      continue;
    for (int left = group.count; left > 0; left -= 7) {
      const int value = std::min(left, 7) * 32768 + static_cast<int>(index) * 256 + group.number;
      code += kAlphabet[(value >> 12) & 63];
      code += kAlphabet[(value >> 6) & 63];
      code += kAlphabet[value & 63];
    }
  }
  return code;
}

DeckLists readDeckCode(std::string_view code, const std::vector<int>& setKeys) {
  DeckLists lists;
  if (!code.starts_with('#')) return lists;
  bool side = false;
  for (std::size_t at = 1; at + 3 <= code.size(); at += 3) {
    const std::string_view group = code.substr(at, 3);
    int value = 0;
    if (group != "###") {
      bool valid = true;
      for (char c : group) {
        const std::size_t digit = kAlphabet.find(c);
        valid = valid && digit != std::string_view::npos;
        value = value * 64 + static_cast<int>(digit);
      }
      if (!valid) continue;
    }
    const int count = value >> 15;
    if (count == 0) {
      side = true;
      continue;
    }
    const int position = (value >> 8) & 127;
    if (position >= static_cast<int>(setKeys.size())) continue;
    const std::string id = std::to_string(setKeys[static_cast<std::size_t>(position)] * 1000 + (value & 255));
    auto& list = side ? lists.side : lists.main;
    list.insert(list.end(), static_cast<std::size_t>(count), id);
  }
  return lists;
}

std::string rot13(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>('a' + (c - 'a' + 13) % 26);
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>('A' + (c - 'A' + 13) % 26);
  }
  return out;
}

std::string unwrapScriptCode(std::string_view script) {
  if (const std::size_t signature = script.find("--#"); signature != std::string_view::npos)
    script = script.substr(0, signature);
  std::string body(script);
  for (std::size_t at; (at = body.find("--")) != std::string::npos;) body.erase(at, 2);
  std::erase_if(body, [](char c) { return c == '\n' || c == '\r'; });
  std::string code = "#";
  code += rot13(body);
  return code;
}

DeckLists readDeckText(std::string_view text, const CardList& cards) {
  const auto index = nameIndex(cards);
  DeckLists lists;
  bool side = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    if (trim(raw) == "---side---") {
      side = true;
      continue;
    }
    if (raw.starts_with('#')) {
      lists.name = trim(raw.substr(1));
      continue;
    }
    std::string line = trim(raw);
    if (const std::size_t br = line.find("<br>"); br != std::string::npos) line.erase(br, 4);
    line = normalisedName(line);
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string countText = line.substr(0, space);
    const std::string cardText = line.substr(space + 1);
    if (countText.empty() || countText[0] < '0' || countText[0] > '9' || cardText.empty()) continue;
    const std::int64_t count = parseWhole(countText);
    std::string id;
    if (cardText[0] >= '0' && cardText[0] <= '9') {
      id = cardText;
    } else if (const auto found = index.find(cardText); found != index.end()) {
      id = found->second;
    } else {
      continue;
    }
    auto& list = side ? lists.side : lists.main;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(count, 1000); ++i) list.push_back(id);
  }
  return lists;
}

Result<DeckLists> readTabletopDeck(std::string_view json, const CardList& cards) {
  const auto read = readJson(json);
  if (!read) {
    return std::unexpected(read.error().message == kJsonTooDeep ? errorf("файл TTS: %s", kJsonTooDeep)
                                                                : errorf("файл TTS: невалидный JSON"));
  }
  const Json& document = *read;
  const auto states = document.is_object() ? document.find("ObjectStates") : document.end();
  if (!document.is_object() || states == document.end() || !states->is_array() || states->empty() ||
      !(*states)[0].is_object() || !(*states)[0].contains("ContainedObjects") ||
      !(*states)[0]["ContainedObjects"].is_array()) {
    return std::unexpected(errorf("файл TTS: нет списка карт"));
  }
  const auto index = nameIndex(cards);
  DeckLists lists;
  for (const Json& object : (*states)[0]["ContainedObjects"]) {
    if (!object.is_object() || !object.contains("Tags") || !object["Tags"].is_array()) {
      return std::unexpected(errorf("файл TTS: у карты нет тегов"));
    }
    const std::string nickname =
        object.value("Nickname", Json("")).is_string() ? object.value("Nickname", std::string()) : std::string();
    const auto found = index.find(normalisedName(nickname));
    if (found == index.end()) continue;
    const bool side = std::ranges::find(object["Tags"], Json("Side")) != object["Tags"].end();
    (side ? lists.side : lists.main).push_back(found->second);
  }
  return lists;
}

}  // namespace zyrk::core
