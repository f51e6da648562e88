#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "decks/deck_formats.h"

// Where input from outside goes: a file by the end of its name, pasted text by its beginning,
// a deep link by its host and query. The program's importers then take it.
namespace zyrk::core::import_route {

enum class FileKind { Limited, Collection, Deck, DraftLog, Picture, Ignored };
// By the end of the name, case-sensitive: ".vlkl", ".vlkc", ".vlkd/.txt/.html/.json",
// ".jpg/.jpeg/.png"; anything else is ignored.
FileKind fileKind(std::string_view name);
// The same with the file's text: a ".vlkd" whose content is a draft log (looksLikeDraftLog) is
// one, any other ".vlkd" a deck list as before.
FileKind fileKind(std::string_view name, std::string_view text);
// The largest file read at all, by the end of its name in any case: a limited file or a ".vlkd"
// (a draft log or a deck list) 1 MB, a deck text or page 4 MB, a collection 8 MB, a tabletop
// object 16 MB, a picture or any other file 64 MB. A larger file is refused by its size alone.
inline constexpr std::size_t kMaxAnyFileBytes = std::size_t{64} << 20;
std::size_t fileSizeLimit(std::string_view name);
// An imported deck's name when the importer gives none: the file name up to its first ".".
std::string nameBeforeDot(std::string_view name);
// A deck loaded from the menu is named after its file without the last extension
// ("Колода v1.2.txt" gives "Колода v1.2"); a name that is all extension stays whole.
std::string nameWithoutExtension(std::string_view name);

// The longest deep link read: a deck of the builder's bounds as a code or as lines fits well
// within it, and a longer one is refused before it is parsed.
inline constexpr std::size_t kMaxLinkLength = 32 * 1024;

struct Route {
  // Import: a deck text, read by its name's end; Code: a deck code (or tabletop script lines).
  enum class Kind { Nothing, Download, Import, Code } kind = Kind::Nothing;
  std::string url;      // Download: the address to fetch
  std::string name;     // Download, Import, Code: the deck's name ("" when the input gives none)
  std::string text;     // Import, Code: the deck's text or code
  std::string problem;  // Nothing: why the input was not taken, in Russian ("" when it is not ours)
};

// Pasted text: the deck site's address (".txt" appended), a "#" deck code, "--" script lines.
// deckSite: the site's secure address, "https://host/".
Route pasteRoute(std::string_view text, std::string_view deckSite);
// A deep link "scheme://deck?…": "url" on the deck site is downloaded (named by "name", else
// the last part of its path); "code", a deck code, makes the deck named by "name"; else "name"
// and "content" with ":" for line breaks. A link that gives no deck says why in `problem`.
Route linkRoute(std::string_view link, std::string_view deckSite);
// The deck link of a deck: its name and its deck code.
std::string deckLink(std::string_view scheme, std::string_view name, std::string_view code);

// What the user is told of an input that made nothing.
std::string refusal(std::string_view reason);
// Why a deck read without a single card of its main list was not opened: `code` for a deck
// code, with the count of lines not recognised where there were any.
std::string emptyDeckReason(const Unread& unread, bool code);
// What the user is told of a deck that opened without some of its lines, or nothing.
std::optional<std::string> unreadNotice(const Unread& unread);
// A link as the log and messages show it: at most a few hundred characters.
std::string shortened(std::string_view text);

}  // namespace zyrk::core::import_route
