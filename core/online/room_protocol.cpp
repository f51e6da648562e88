/*
 * Turns room keys into relay room ids, makes new keys from card names, and screens relay frames. A
 * typed key is normalised before it is hashed, so different spellings of one key lead to the same
 * room. The text functions walk UTF-8 by whole characters, with spaceAt and separatorAt reporting
 * how many bytes to skip. Nothing is kept between calls.
 */
#include "online/room_protocol.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "common/json_read.h"
#include "common/utf8.h"

namespace zyrk::core::online {

namespace {

// The length of the JavaScript white-space character at the start of text, or 0.
std::size_t spaceAt(std::string_view text) {
  if (text.empty()) return 0;
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return isJsSpace(lead) ? 1 : 0;
  // The other spaces all begin with one of these bytes in UTF-8.
  if (lead != 0xC2 && lead != 0xE1 && lead != 0xE2 && lead != 0xE3 && lead != 0xEF) return 0;
  // The literals must compile to UTF-8, since they are compared byte by byte.
  for (std::string_view space :
       {"\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
        "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "\ufeff"}) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

// The length of a separator ("_", "-", "—" or white space) at the start of text, or 0.
std::size_t separatorAt(std::string_view text) {
  if (text.starts_with('_') || text.starts_with('-')) return 1;
  if (text.starts_with("\u2014")) return 3;
  return spaceAt(text);
}

// Counts the first byte and the continuation bytes after it. The result is at least 1, so a loop
// moves on even over malformed bytes; text must not be empty, or the result would reach past its
// end.
std::size_t characterLength(std::string_view text) {
  std::size_t length = 1;
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
  return length;
}

std::string_view trimSpaces(std::string_view text) {
  while (const std::size_t n = spaceAt(text)) text.remove_prefix(n);
  // From the end: find the last character that is not white space.
  std::size_t end = 0;
  // Runs forward because spaces differ in byte length. For "a b " end becomes 1, then 3, and the
  // last space leaves it at 3.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t space = spaceAt(text.substr(at));
    const std::size_t step = space ? space : characterLength(text.substr(at));
    if (!space) end = at + step;
    at += step;
  }
  return text.substr(0, end);
}

}  // namespace

std::string normaliseRoomKey(std::string_view key) {
  // Trimming comes first so that outer white space does not turn into "-": " A _- B " becomes "a
  // _- b" and then "a-b".
  const std::string lowered = foldYo(toLower(trimSpaces(key)));
  std::string out;
  for (std::size_t at = 0; at < lowered.size();) {
    const std::string_view rest(lowered.data() + at, lowered.size() - at);
    if (separatorAt(rest) > 0) {
      while (at < lowered.size()) {
        const std::size_t n = separatorAt(std::string_view(lowered.data() + at, lowered.size() - at));
        if (n == 0) break;
        at += n;
      }
      out += '-';
      continue;
    }
    const std::size_t n = characterLength(rest);
    out.append(rest.substr(0, n));
    at += n;
  }
  return out;
}

std::vector<std::string> roomKeyWords(const std::vector<std::string>& cardNames) {
  std::vector<std::string> words;
  for (const std::string& name : cardNames) {
    const std::string_view word = trimSpaces(name);
    if (word.empty()) continue;
    bool letters = true;
    for (std::size_t at = 0; at < word.size() && letters;) {
      const std::size_t n = characterLength(word.substr(at));
      const std::string_view c = word.substr(at, n);
      const auto a = static_cast<unsigned char>(c[0]);
      const bool latin = n == 1 && ((a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z'));
      // The letters А to я are D0 90 to D0 BF and D1 80 to D1 8F; ё and Ё lie outside and are
      // compared by name.
      const bool cyrillic = n == 2 && ((a == 0xD0 && static_cast<unsigned char>(c[1]) >= 0x90) ||
                                       (a == 0xD1 && static_cast<unsigned char>(c[1]) <= 0x8F) || c == "ё" || c == "Ё");
      letters = latin || cyrillic;
      at += n;
    }
    if (!letters) continue;
    std::string normal = foldYo(toLower(word));
    if (std::ranges::find(words, normal) == words.end()) words.push_back(std::move(normal));
  }
  // This also keeps the result from being empty, which generateRoomKey depends on.
  if (words.size() < 100) words.push_back("drakvel");
  return words;
}

std::string generateRoomKey(const std::vector<std::string>& words, const std::array<std::uint32_t, 3>& numbers) {
  std::string key;
  for (std::uint32_t number : numbers) {
    if (!key.empty()) key += '-';
    // An empty list would mean a remainder by zero. With five words the number 7 picks index 2,
    // and a word may come up more than once.
    key += words[number % words.size()];
  }
  return key;
}

std::string sha256Hex(std::string_view text) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // The extra byte is for the terminating zero sodium_bin2hex writes; it is left out of the
  // returned string.
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data(), digest.size() * 2);
}

std::string relayRoomId(std::string_view key) {
  return "dzyrk-draft-" + sha256Hex(normaliseRoomKey(key)).substr(0, 24);
}

std::optional<Json> parseFrame(std::string_view text) {
  // Text that does not parse becomes a null value, which the object check then turns away.
  Json frame = readJson(text).value_or(Json());
  if (!frame.is_object()) return std::nullopt;
  const auto t = frame.find("t");
  if (t == frame.end() || !t->is_string()) return std::nullopt;
  return frame;
}

bool isValidMessage(const Json& message) {
  if (!message.is_object()) return false;
  const auto v = message.find("v");
  const auto t = message.find("t");
  // Compared as a double, so 2.0 passes while 2.5 is not cut down to 2.
  return v != message.end() && v->is_number() && v->get<double>() == kProtocolVersion && t != message.end() &&
         t->is_string();
}

std::string rejectText(std::string_view reason, std::optional<double> hostVersion) {
  if (reason == "full") return "Комната заполнена (16 игроков)";
  if (reason == "started") return "Драфт уже начался";
  if (reason == "key") return "Неверный ключ";
  if (reason == "self")
    return "Этот профиль уже в комнате как организатор. Для теста на одной машине используйте окно инкогнито или "
           "другой браузер.";
  if (reason == "kicked") return "Организатор исключил вас из комнаты";
  if (reason == "version") {
    // Version 1 blames the host; a higher version, or none given, tells the guest to update.
    if (hostVersion && *hostVersion < kProtocolVersion)
      return "У организатора устаревшая версия приложения — ему нужно обновиться";
    return "Ваша версия приложения устарела для этой комнаты — обновитесь";
  }
  return std::string(reason);
}

}  // namespace zyrk::core::online
