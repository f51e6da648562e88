#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cards/card_record.h"
#include "common/js_json.h"

namespace zyrk::core::deck_list {

// What the deck list shows of the decks store: the decks found by the search text and the ticked
// tags, each as a tile.
struct Filter {
  std::string query;              // compared in lower case with the deck's name
  std::vector<std::string> tags;  // every one must be on the deck; "Архив" shows archived decks
};

// A deck is shown when its name contains the query, it carries every ticked tag, and, when it
// carries "Архив", that tag is ticked.
bool visible(const Json& deck, const Filter& filter);

// The corner count's colour: plain at exactly 30 main-list entries, amber from 31 to 50, red
// otherwise.
enum class CountTone { Plain, Amber, Red };
CountTone countTone(std::int64_t mainEntries);

struct Tile {
  std::int64_t position = 0;  // in the decks store
  std::string name;
  std::vector<std::string> tags;  // the deck's tags that are in the palette, in palette order
  std::vector<int> colors;        // distinct colours of the main list's known cards, ascending
  std::int64_t main = 0;          // entries of the main list, known cards or not
  std::int64_t side = 0;
  CountTone tone = CountTone::Plain;
};

// The positions of the decks the filter shows, in store order: what the list holds, without the
// cost of a tile each.
std::vector<std::int64_t> found(const Json& store, const Filter& filter);
// The tiles of the decks at some positions, in the order given; a position with no deck, or whose
// deck the filter hides, gives none. The list asks for the tiles in view only.
std::vector<Tile> tilesAt(const Json& store, const std::vector<std::int64_t>& positions, const Filter& filter,
                          const CardList& cards);
// The tile of the deck at a position of the store; nothing when there is no deck there or the
// filter hides it.
std::optional<Tile> tileAt(const Json& store, std::size_t position, const Filter& filter, const CardList& cards);

// Ticks (adds once) or unticks a tag in the option group's "filter_tags"; false when nothing changed.
bool tickFilterTag(Json& options, const std::string& tag, bool on);

// "filter_tags" of the option group as a filter's tags (texts only).
std::vector<std::string> filterTags(const Json& options);

}  // namespace zyrk::core::deck_list
