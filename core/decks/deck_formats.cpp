#include "decks/deck_formats.h"

#include <algorithm>
#include <unordered_map>

#include "collection/collection_ops.h"
#include "common/go_format.h"
#include "common/json_read.h"
#include "common/utf8.h"
#include "decks/deck_store.h"

namespace zyrk::core {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The text without the JavaScript white space at its ends, taken a whole character at a time: a
// byte of a longer character is no space ("Р" ends in the byte A0, the code of a no-break space).
std::string trim(std::string_view text) {
  std::size_t start = 0, end = text.size();
  for (std::size_t next = start; start < end; start = next) {
    const auto c = decodeUtf8(text, next);
    if (!c || !isJsSpace(*c)) break;
  }
  while (end > start) {
    std::size_t last = end - 1;
    while (last > start && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
    std::size_t next = last;
    const auto c = decodeUtf8(text, next);
    if (!c || next != end || !isJsSpace(*c)) break;
    end = last;
  }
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

// The lists being read, held to the deck builder's bounds: a card is refused before it is added
// when its list would hold more than kMaxCopies of it or the deck more than kMaxDeckCards.
class BoundedDeck {
 public:
  std::optional<Error> add(bool side, const std::string& id, std::int64_t count) {
    if (count <= 0) return std::nullopt;
    std::int64_t& copies = (side ? sideCopies : mainCopies)[id];
    if (count > deck_store::kMaxCopies - copies) {
      return errorf("Колода не загружена: больше %d копий карты %q.", deck_store::kMaxCopies, id);
    }
    if (count > deck_store::kMaxDeckCards - total) {
      return errorf("Колода не загружена: в ней больше %d карт.", deck_store::kMaxDeckCards);
    }
    copies += count;
    total += count;
    auto& list = side ? lists.side : lists.main;
    list.insert(list.end(), static_cast<std::size_t>(count), id);
    return std::nullopt;
  }
  DeckLists lists;

 private:
  std::unordered_map<std::string, std::int64_t> mainCopies, sideCopies;
  std::int64_t total = 0;
};

// A UTF-8 sequence at `at` that is a control character (C0, DEL, C1) or a line or paragraph
// separator: its length, else 0.
std::size_t controlLength(std::string_view text, std::size_t at) {
  const auto c = static_cast<unsigned char>(text[at]);
  if (c < 0x20 || c == 0x7F) return 1;
  const auto next = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0; };
  if (c == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return 2;
  if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return 3;
  return 0;
}

// Whether the text is UTF-8 throughout.
bool wholeUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!decodeUtf8(text, at)) return false;
  }
  return true;
}

}  // namespace

void Unread::add(std::string_view what) {
  ++count;
  if (first.size() < kKept) first.emplace_back(what);
}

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

Result<DeckCode> deckCodeOf(const std::vector<std::string>& main, const std::vector<std::string>& side,
                            const CardList& cards, const std::vector<int>& setKeys) {
  std::vector<CodeGroup> groups;
  std::size_t otherPrints = 0;
  const auto add = [&](const std::vector<std::string>& ids) -> std::optional<Error> {
    std::vector<std::string> order;
    std::unordered_map<std::string, int> counts;
    for (const std::string& id : ids) {
      if (counts[id]++ == 0) order.push_back(id);
    }
    for (const std::string& id : order) {
      const CardRecord* card = cards.cardById(id);
      if (!card) return errorf("карты %q нет в списке карт", id);
      const auto position = std::ranges::find(setKeys, card->setId) - setKeys.begin();
      if (position >= static_cast<std::ptrdiff_t>(setKeys.size()) || position > 127 || card->number < 0 ||
          card->number > 255) {
        return errorf("карту «%s» нельзя записать кодом колоды", card->name);
      }
      if (id != std::to_string(card->setId * 1000 + card->number)) otherPrints += static_cast<std::size_t>(counts[id]);
      groups.push_back({.count = counts[id], .setId = card->setId, .number = card->number});
    }
    return std::nullopt;
  };
  if (auto refused = add(main)) return std::unexpected(std::move(*refused));
  if (!side.empty()) {
    groups.push_back({});
    if (auto refused = add(side)) return std::unexpected(std::move(*refused));
  }
  return DeckCode{.code = encodeDeckCode(groups, setKeys), .otherPrints = otherPrints};
}

Result<DeckLists> readDeckCode(std::string_view code, const std::vector<int>& setKeys) {
  BoundedDeck deck;
  if (!code.starts_with('#')) return deck.lists;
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
      if (!valid) {
        deck.lists.unread.add(group);
        continue;
      }
    }
    const int count = value >> 15;
    if (count == 0) {
      side = true;
      continue;
    }
    const int position = (value >> 8) & 127;
    if (position >= static_cast<int>(setKeys.size())) {
      deck.lists.unread.add(group);
      continue;
    }
    const std::string id = std::to_string(setKeys[static_cast<std::size_t>(position)] * 1000 + (value & 255));
    if (auto refused = deck.add(side, id, count)) return std::unexpected(std::move(*refused));
  }
  return std::move(deck.lists);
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
  // One pass: every "--" pair, line feed and carriage return is left out (a long script must not
  // be shifted once a pair).
  std::string body;
  body.reserve(script.size());
  for (std::size_t at = 0; at < script.size(); ++at) {
    if (script[at] == '\n' || script[at] == '\r') continue;
    if (script[at] == '-' && at + 1 < script.size() && script[at + 1] == '-') {
      ++at;
      continue;
    }
    body += script[at];
  }
  std::string code = "#";
  code += rot13(body);
  return code;
}

Result<DeckLists> readDeckText(std::string_view text, const CardList& cards) {
  if (!wholeUtf8(text)) return std::unexpected(errorf("текст колоды не в кодировке UTF-8"));
  const auto index = nameIndex(cards);
  BoundedDeck deck;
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
      deck.lists.name = trim(raw.substr(1));
      continue;
    }
    std::string line = trim(raw);
    if (const std::size_t br = line.find("<br>"); br != std::string::npos) line.erase(br, 4);
    if (line.empty()) continue;
    const std::string shown = trim(raw);
    line = normalisedName(line);
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) {
      deck.lists.unread.add(shown);
      continue;
    }
    const std::string countText = line.substr(0, space);
    const std::string cardText = line.substr(space + 1);
    if (countText.empty() || countText[0] < '0' || countText[0] > '9' || cardText.empty()) {
      deck.lists.unread.add(shown);
      continue;
    }
    const std::int64_t count = parseWhole(countText);
    std::string id;
    if (cardText[0] >= '0' && cardText[0] <= '9') {
      id = cardText;
    } else if (const auto found = index.find(cardText); found != index.end()) {
      id = found->second;
    } else {
      deck.lists.unread.add(shown);
      continue;
    }
    if (auto refused = deck.add(side, id, count)) return std::unexpected(std::move(*refused));
  }
  return std::move(deck.lists);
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
  BoundedDeck deck;
  for (const Json& object : (*states)[0]["ContainedObjects"]) {
    if (!object.is_object() || !object.contains("Tags") || !object["Tags"].is_array()) {
      return std::unexpected(errorf("файл TTS: у карты нет тегов"));
    }
    const std::string nickname =
        object.value("Nickname", Json("")).is_string() ? object.value("Nickname", std::string()) : std::string();
    const auto found = index.find(normalisedName(nickname));
    if (found == index.end()) {
      deck.lists.unread.add(nickname);
      continue;
    }
    const bool side = std::ranges::find(object["Tags"], Json("Side")) != object["Tags"].end();
    if (auto refused = deck.add(side, found->second, 1)) return std::unexpected(std::move(*refused));
  }
  return std::move(deck.lists);
}

std::string deckTextName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t at = 0; at < name.size();) {
    if (const std::size_t control = controlLength(name, at)) {
      out += ' ';
      at += control;
    } else {
      out += name[at++];
    }
  }
  return out;
}

}  // namespace zyrk::core
