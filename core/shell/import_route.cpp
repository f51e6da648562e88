/*
 * Decides what to do with input from outside and words the answers shown when it fails or is only
 * partly read. File names are sorted by their ending, while pasteRoute and linkRoute turn text
 * into a Route for the caller to carry out; nothing is fetched here. Addresses on the deck site
 * from either source pass through download. deckLink writes links that linkRoute reads back
 * through its "code" branch.
 */
#include "shell/import_route.h"

#include <map>

#include "common/go_format.h"
#include "common/utf8.h"
#include "limited/draft_log.h"
#include "limited/limited_file.h"

namespace zyrk::core::import_route {

namespace {

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Decodes one query value or path part: "+" becomes a space and "%41" becomes 4 * 16 + 1 = 65,
// "A". A "%" without two hex digits after it is kept as it stands, so bad input never fails.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto hex = [](char c) {
      return c >= '0' && c <= '9'   ? c - '0'
             : c >= 'a' && c <= 'f' ? c - 'a' + 10
             : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                    : -1;
    };
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The last part of an address's path.
std::string lastPathPart(std::string_view url) {
  // The query and fragment go first because they may hold a "/" of their own. Decoding waits until
  // after the split, so that an encoded slash stays inside the name.
  url = url.substr(0, url.find_first_of("?#"));
  const auto slash = url.rfind('/');
  return percentDecoded(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

Route download(std::string url, std::string name) {
  // Done before the name is taken, so an address ending in "/12" yields the name "12.txt".
  if (!endsWith(url, ".txt")) url += ".txt";
  if (name.empty()) name = lastPathPart(url);
  return {.kind = Route::Kind::Download, .url = std::move(url), .name = std::move(name)};
}

}  // namespace

FileKind fileKind(std::string_view name) {
  if (endsWith(name, ".vlkl")) return FileKind::Limited;
  if (endsWith(name, ".vlkc")) return FileKind::Collection;
  for (const char* end : {".vlkd", ".txt", ".html", ".json"}) {
    if (endsWith(name, end)) return FileKind::Deck;
  }
  for (const char* end : {".jpg", ".jpeg", ".png"}) {
    if (endsWith(name, end)) return FileKind::Picture;
  }
  return FileKind::Ignored;
}

FileKind fileKind(std::string_view name, std::string_view text) {
  const FileKind kind = fileKind(name);
  // Only a ".vlkd" has its text examined; a draft log under another deck ending stays a deck.
  if (kind != FileKind::Deck || !endsWith(name, ".vlkd")) return kind;
  return draft::looksLikeDraftLog(text) ? FileKind::DraftLog : kind;
}

std::size_t fileSizeLimit(std::string_view name) {
  // Lower-cased here, unlike in fileKind, so a name in capitals gets the limit of its type even
  // though fileKind ignores it.
  const std::string lower = toLower(name);
  constexpr std::size_t kMb = std::size_t{1} << 20;
  if (endsWith(lower, ".vlkl")) return draft::kMaxLimitedFileBytes;
  if (endsWith(lower, ".vlkd")) return draft::kMaxDraftLogBytes;
  if (endsWith(lower, ".txt") || endsWith(lower, ".html")) return 4 * kMb;
  if (endsWith(lower, ".vlkc")) return 8 * kMb;
  if (endsWith(lower, ".json")) return 16 * kMb;
  return kMaxAnyFileBytes;
}

std::string nameBeforeDot(std::string_view name) {
  // With no dot, find gives npos and the whole name is kept; "a.b.txt" gives "a" and ".txt" gives
  // an empty name.
  return std::string(name.substr(0, name.find('.')));
}

std::string nameWithoutExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

Route pasteRoute(std::string_view text, std::string_view deckSite) {
  // Any text starts with an empty prefix, so without the first test an unset deckSite would send
  // every paste to download. The site's closing "/" matters as well: it stops a longer host name
  // that begins the same from matching.
  if (!deckSite.empty() && text.starts_with(deckSite)) return download(std::string(text), "");
  if (text.starts_with("#") || text.starts_with("--"))
    return {.kind = Route::Kind::Code, .name = "", .text = std::string(text)};
  return {.problem = "в тексте нет ни колоды, ни кода колоды, ни адреса сайта колод"};
}

Route linkRoute(std::string_view link, std::string_view deckSite) {
  const auto refused = [](std::string problem) { return Route{.problem = std::move(problem)}; };
  // Counted in bytes, before any decoding.
  if (link.size() > kMaxLinkLength)
    return refused(textf("ссылка длиннее %d символов", static_cast<std::int64_t>(kMaxLinkLength)));
  const auto scheme = link.find("://");
  if (scheme == std::string_view::npos) return refused("это не ссылка");
  std::string_view rest = link.substr(scheme + 3);
  const auto hostEnd = rest.find_first_of("/?#");
  // The scheme itself is not compared, only the host; a path after the host is ignored.
  if (rest.substr(0, hostEnd) != "deck") return refused("ссылка ведёт не на колоду");
  std::map<std::string, std::string> query;
  const auto mark = rest.find('?');
  if (mark != std::string_view::npos) {
    std::string_view params = rest.substr(mark + 1);
    // A raw "#" ends the query, which is why a deck code has to arrive with its "#" encoded.
    params = params.substr(0, params.find('#'));
    while (!params.empty()) {
      const auto amp = params.find('&');
      const std::string_view pair = params.substr(0, amp);
      const auto eq = pair.find('=');
      // Pairs are split before decoding, so an encoded "&" or "=" stays part of its value. emplace
      // keeps the first value when a parameter is repeated, and one without "=" gets an empty
      // value.
      query.emplace(percentDecoded(pair.substr(0, eq)),
                    eq == std::string_view::npos ? std::string() : percentDecoded(pair.substr(eq + 1)));
      params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
    }
  }
  const auto name = query.find("name");
  const auto url = query.find("url");
  // An address off the deck site does not end the search: "code" and then "content" are still
  // tried, and the address is named as the reason only if those are missing.
  if (url != query.end() && !deckSite.empty() && url->second.starts_with(deckSite))
    return download(url->second, name != query.end() ? name->second : "");
  if (const auto code = query.find("code"); code != query.end()) {
    if (!code->second.starts_with('#')) return refused("код колоды в ссылке не начинается с «#»");
    return {.kind = Route::Kind::Code, .name = name != query.end() ? name->second : "", .text = code->second};
  }
  const auto content = query.find("content");
  if (name == query.end() || content == query.end()) {
    return refused(url != query.end() ? "адрес колоды не на сайте колод"
                                      : "в ссылке нет колоды (нет параметров name и content)");
  }
  std::string text = content->second;
  for (char& c : text) {
    // This runs on decoded text, so an encoded colon also breaks the line: "2 A:1 B" becomes two
    // lines.
    if (c == ':') c = '\n';
  }
  return {.kind = Route::Kind::Import, .name = name->second, .text = std::move(text)};
}

std::string deckLink(std::string_view scheme, std::string_view name, std::string_view code) {
  // Everything but the unreserved characters is percent-encoded: the name may hold "&", "=" or
  // "#", and the code starts with "#".
  const auto encoded = [](std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
      // Unsigned, because a plain char may be negative from 0x80 up and would then give a wrong
      // index into kHex.
      const auto byte = static_cast<unsigned char>(c);
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.' || c == '~') {
        out += c;
      } else {
        out += '%';
        // High half first, then low: "#" is 0x23 and becomes "%23". A space becomes "%20" and "+"
        // becomes "%2B", so percentDecoded restores both.
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
      }
    }
    return out;
  };
  std::string link(scheme);
  link += "://deck?name=";
  link += encoded(name);
  link += "&code=";
  link += encoded(code);
  return link;
}

std::string refusal(std::string_view reason) {
  std::string text = "Не удалось импортировать: ";
  // A reason written as a sentence of its own ("Колода не загружена: …") goes on with a small
  // letter; a word of capitals ("TTS", "JSON") stays as it is.
  std::size_t first = 0;
  std::size_t second = 0;
  // After this, first is the end of the first character and second the end of the next. A reason
  // shorter than two characters is left unchanged.
  if (decodeUtf8(reason, first) && (second = first, decodeUtf8(reason, second))) {
    const std::string head(reason.substr(0, first));
    const std::string next(reason.substr(first, second - first));
    // "Колода" passes: "К" changes when lowered, "о" does not, and both take two bytes. "TTS"
    // fails because its second letter changes too. The size test leaves a Cyrillic capital before
    // a space alone, and the last test does so for a Latin one.
    if (toLower(head) != head && toLower(next) == next && next.size() == head.size() && next != " ") {
      text += toLower(head);
      reason.remove_prefix(first);
    }
  }
  text += reason;
  return text;
}

std::string emptyDeckReason(const Unread& unread, bool code) {
  const std::string what = code ? "в коде колоды нет ни одной карты" : "в колоде нет ни одной карты";
  if (unread.count == 0) return what;
  return textf("%s (не распознано строк: %d)", what, static_cast<std::int64_t>(unread.count));
}

std::optional<std::string> unreadNotice(const Unread& unread) {
  if (unread.count == 0) return std::nullopt;
  std::string text = textf("Колода загружена. Не распознано строк: %d", static_cast<std::int64_t>(unread.count));
  for (const std::string& line : unread.first) text += "\n«" + shortened(line) + "»";
  // The listed lines may be only a part of those counted; the ellipsis marks the rest.
  if (unread.count > unread.first.size()) text += "\n…";
  return text;
}

std::string shortened(std::string_view text) {
  // Counted in bytes, so about 60 Cyrillic letters; the ellipsis comes on top of that.
  constexpr std::size_t kShown = 120;
  if (text.size() <= kShown) return std::string(text);
  // Cut at a character's start, never inside a UTF-8 sequence.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + "…";
}

}  // namespace zyrk::core::import_route
