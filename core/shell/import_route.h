#pragma once

#include <string>
#include <string_view>

// Where input from outside goes: a file by the end of its name, pasted text by its beginning,
// a deep link by its host and query. The program's importers then take it.
namespace zyrk::core::import_route {

enum class FileKind { Limited, Collection, Deck, DraftLog, Picture, Ignored };
// By the end of the name, case-sensitive: ".vlkl", ".vlkc", ".vlkd/.txt/.html/.json",
// ".jpg/.jpeg/.png"; anything else is ignored.
FileKind fileKind(std::string_view name);
// The same with the file's text: a ".vlkd" holding a JSON object is a draft log, any other
// ".vlkd" a deck list as before.
FileKind fileKind(std::string_view name, std::string_view text);
// An imported deck's name when the importer gives none: the file name up to its first ".".
std::string nameBeforeDot(std::string_view name);

struct Route {
  enum class Kind { Nothing, Download, Import } kind = Kind::Nothing;
  std::string url;   // Download: the address to fetch
  std::string name;  // Download, Import: the deck's name ("" for a deck code)
  std::string text;  // Import: the deck's text
};

// Pasted text: the deck site's address (".txt" appended), a "#" deck code, "--" script lines.
// deckSite: the site's secure address, "https://host/".
Route pasteRoute(std::string_view text, std::string_view deckSite);
// A deep link "scheme://deck?…": "url" on the deck site is downloaded (named by "name", else
// the last part of its path); else "name" and "content" with ":" for line breaks.
Route linkRoute(std::string_view link, std::string_view deckSite);

}  // namespace zyrk::core::import_route
