/*
 * Answers which decks of the store a filter shows and what their tiles hold. found gives the
 * positions that pass; tilesAt and tileAt then build tiles for chosen positions and test the
 * filter again, so a position that no longer matches gives no tile. Missing or wrongly typed
 * members read as empty, because lookups go through member(). The store is only read here;
 * tickFilterTag alone writes, and only to the options it is given.
 */
#include "decks/deck_list.h"

#include <algorithm>
#include <set>

#include "common/utf8.h"

namespace zyrk::core::deck_list {

namespace {

constexpr char kArchive[] = "Архив";

// Returns a shared null value when there is nothing to find, so callers can test the type directly
// without checking for absence first.
const Json& member(const Json& object, const char* key) {
  static const Json none;
  if (!object.is_object()) return none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

std::string nameOf(const Json& deck) {
  const Json& name = member(deck, "name");
  return name.is_string() ? name.get<std::string>() : std::string();
}

// visible() with the query already in lower case.
bool visibleLowered(const Json& deck, const std::string& query, const Filter& filter) {
  if (!query.empty() && toLower(nameOf(deck)).find(query) == std::string::npos) return false;
  const std::vector<std::string> tags = textsOf(member(deck, "tags"));
  const auto has = [&](const std::string& tag) { return std::ranges::find(tags, tag) != tags.end(); };
  if (!std::ranges::all_of(filter.tags, has)) return false;
  // The archive tag hides a deck even when the ticked tags all match: a deck with "Архив" and
  // "Констрактед" stays hidden while only "Констрактед" is ticked.
  return !has(kArchive) || std::ranges::find(filter.tags, kArchive) != filter.tags.end();
}

}  // namespace

bool visible(const Json& deck, const Filter& filter) {
  return deck.is_object() && visibleLowered(deck, toLower(filter.query), filter);
}

CountTone countTone(std::int64_t mainEntries) {
  if (mainEntries == 30) return CountTone::Plain;
  return mainEntries >= 31 && mainEntries <= 50 ? CountTone::Amber : CountTone::Red;
}

namespace {

Tile tileOf(const Json& deck, std::size_t position, const std::vector<std::string>& palette, const CardList& cards) {
  Tile tile{.position = static_cast<std::int64_t>(position), .name = nameOf(deck)};
  const std::vector<std::string> own = textsOf(member(deck, "tags"));
  // Walking the palette rather than the deck's own tags gives palette order and drops tags outside
  // it. The second search keeps a text that stands twice in the palette from showing twice.
  for (const std::string& tag : palette) {
    if (std::ranges::find(own, tag) != own.end() && std::ranges::find(tile.tags, tag) == tile.tags.end())
      tile.tags.push_back(tag);
  }
  // The set removes repeats and sorts, which gives the ascending order of the tile's colours.
  std::set<int> colors;
  const Json& main = member(deck, "cards");
  for (const std::string& id : textsOf(main)) {
    if (const CardRecord* card = cards.cardById(id)) colors.insert(card->color);
  }
  tile.colors.assign(colors.begin(), colors.end());
  // Counted on the raw array, so entries that name no known card count too, unlike in the colours
  // above.
  tile.main = main.is_array() ? static_cast<std::int64_t>(main.size()) : 0;
  const Json& side = member(deck, "side");
  tile.side = side.is_array() ? static_cast<std::int64_t>(side.size()) : 0;
  tile.tone = countTone(tile.main);
  return tile;
}

}  // namespace

std::vector<std::int64_t> found(const Json& store, const Filter& filter) {
  std::vector<std::int64_t> out;
  const Json& decks = member(store, "decks");
  if (!decks.is_array()) return out;
  // Lowered once here instead of for every deck.
  const std::string query = toLower(filter.query);
  for (std::size_t i = 0; i < decks.size(); ++i) {
    const Json& deck = decks[i];
    // The index in the store is kept, not the rank among matches: if only decks 0 and 3 pass, the
    // result is 0, 3.
    if (deck.is_object() && visibleLowered(deck, query, filter)) out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}

std::vector<Tile> tilesAt(const Json& store, const std::vector<std::int64_t>& positions, const Filter& filter,
                          const CardList& cards) {
  std::vector<Tile> out;
  const Json& decks = member(store, "decks");
  if (!decks.is_array()) return out;
  const std::vector<std::string> palette = textsOf(member(store, "tags"));
  const std::string query = toLower(filter.query);
  for (const std::int64_t position : positions) {
    // The sign is tested before the cast, which would turn -1 into a huge position.
    if (position < 0 || static_cast<std::uint64_t>(position) >= decks.size()) continue;
    const Json& deck = decks[static_cast<std::size_t>(position)];
    if (deck.is_object() && visibleLowered(deck, query, filter))
      out.push_back(tileOf(deck, static_cast<std::size_t>(position), palette, cards));
  }
  return out;
}

std::optional<Tile> tileAt(const Json& store, std::size_t position, const Filter& filter, const CardList& cards) {
  const Json& decks = member(store, "decks");
  if (!decks.is_array() || position >= decks.size()) return std::nullopt;
  const Json& deck = decks[position];
  if (!deck.is_object() || !visible(deck, filter)) return std::nullopt;
  return tileOf(deck, position, textsOf(member(store, "tags")), cards);
}

bool tickFilterTag(Json& options, const std::string& tag, bool on) {
  if (!options.is_object()) return false;
  Json& ticked = options["filter_tags"];
  if (!ticked.is_array()) ticked = Json::array();
  const auto found = std::ranges::find(ticked, Json(tag));
  // Ticking a tag already there, or unticking one that is not, changes nothing. Past this test,
  // found is a valid element whenever on is false, so the erase below is sound.
  if (on == (found != ticked.end())) return false;
  if (on) {
    ticked.push_back(tag);
  } else {
    ticked.erase(found);
  }
  return true;
}

std::vector<std::string> filterTags(const Json& options) {
  return textsOf(member(options, "filter_tags"));
}

}  // namespace zyrk::core::deck_list
