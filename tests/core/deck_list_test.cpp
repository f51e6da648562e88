/*
 * Checks which decks a filter lets through, what a deck's tile shows, and how palette edits and
 * drags change the stored decks. A store here is plain JSON with a "decks" list and a "tags"
 * palette, and decks are addressed by their position in that list. Filters turn into positions and
 * positions into tiles, so the helpers chain those calls and compare them with one another. The
 * palette and move tests run as one sequence on a single store: later expectations rest on what
 * earlier edits left behind.
 */
#include "decks/deck_list.h"

#include <gtest/gtest.h>

#include "decks/deck_store.h"

using namespace zyrk::core;
using namespace zyrk::core::deck_list;

namespace {

// The name doubles as the id. Pass Json::array() for a deck with no tags, since plain {} makes a
// null value instead of an empty list.
Json deck(const std::string& name, Json tags, Json cards = Json::array(), Json side = Json::array()) {
  return {{"id", name}, {"name", name}, {"cards", cards}, {"side", side}, {"date", 1}, {"tags", tags}};
}

// The names of the decks found, after checking that found() and visible() agree.
std::vector<std::string> shown(const Json& store, const Filter& filter) {
  std::vector<std::int64_t> visibleAt;
  for (std::size_t i = 0; i < store["decks"].size(); ++i) {
    if (visible(store["decks"][i], filter)) visibleAt.push_back(static_cast<std::int64_t>(i));
  }
  const std::vector<std::int64_t> positions = found(store, filter);
  // Compares order too: found() has to give the positions ascending, as the loop above collected
  // them.
  EXPECT_EQ(positions, visibleAt);
  std::vector<std::string> names;
  for (const std::int64_t at : positions) names.push_back(store["decks"][static_cast<std::size_t>(at)]["name"]);
  return names;
}

// Every found deck's tile.
std::vector<Tile> tiles(const Json& store, const Filter& filter, const CardList& cards) {
  return tilesAt(store, found(store, filter), filter, cards);
}

}  // namespace

TEST(DeckList, ADeckIsShownByItsNameItsTagsAndTheArchive) {
  const Json store = {{"decks",
                       {deck("Огненный натиск", {"Фан"}), deck("Лёд", {"Фан", "Драфт"}),
                        deck("Старая огненная", {"Архив", "Фан"}), deck("Без тегов", Json::array())}},
                      {"tags", {"Фан", "Драфт", "Архив"}}};
  // The query matches part of a name in any letter case, Cyrillic included. Ticking "Фан" fits
  // three decks, but "Старая огненная" also has "Архив" and stays out until that tag is ticked
  // itself.
  const struct {
    const char* behaviour;
    Filter filter;
    std::vector<std::string> names;
  } cases[] = {
      {"nothing asked: the archive stays hidden", {}, {"Огненный натиск", "Лёд", "Без тегов"}},
      {"the name in any case", {.query = "ОГНЕН"}, {"Огненный натиск"}},
      {"one tag", {.tags = {"Фан"}}, {"Огненный натиск", "Лёд"}},
      {"every ticked tag must be there", {.tags = {"Фан", "Драфт"}}, {"Лёд"}},
      {"the archive ticked", {.tags = {"Архив"}}, {"Старая огненная"}},
      {"the archive and a query", {.query = "огнен", .tags = {"Архив", "Фан"}}, {"Старая огненная"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    EXPECT_EQ(shown(store, c.filter), c.names);
  }
}

TEST(DeckList, TilesCountEntriesShowPaletteTagsAndColours) {
  const CardList cards(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж","set_id":10,"number":1,"cost":2,"color":4,"alts":[]},
    {"id":"10002","name":"Волк","set_id":10,"number":2,"cost":5,"color":1,"alts":[]}])")));
  // Tags out of palette order with one foreign tag, a card held twice and an id the card list
  // lacks.
  Json unnamed = deck("", {"Драфт", "чужой", "Фан"}, {"10002", "10001", "10001", "99999"}, {"10001"});
  // Takes the key away altogether, which is not the same as an empty name.
  unnamed.erase("name");
  const Json store = {{"decks", {deck("Пустая", Json::array()), unnamed}}, {"tags", {"Фан", "Драфт"}}};
  const std::vector<Tile> all = tiles(store, {}, cards);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].name, "Пустая");
  EXPECT_EQ(all[0].main, 0);
  EXPECT_EQ(all[0].tone, CountTone::Red);
  const Tile& t = all[1];
  EXPECT_EQ(t.position, 1);
  EXPECT_EQ(t.name, "");                                          // no name: an empty caption
  EXPECT_EQ(t.tags, (std::vector<std::string>{"Фан", "Драфт"}));  // palette order, palette tags only
  EXPECT_EQ(t.colors, (std::vector<int>{1, 4}));
  EXPECT_EQ(t.main, 4);  // a card missing from the database still counts
  EXPECT_EQ(t.side, 1);
  EXPECT_EQ(tiles(store, {.query = "пуст"}, cards).front().position, 0);

  // One deck's tile is the one of the whole list; a deck hidden or missing has none.
  const auto one = tileAt(store, 1, {}, cards);
  ASSERT_TRUE(one);
  EXPECT_EQ(std::tie(one->position, one->name, one->tags, one->colors, one->main, one->side, one->tone),
            std::tie(t.position, t.name, t.tags, t.colors, t.main, t.side, t.tone));
  // The deck exists at position 1, but its empty caption cannot match the query.
  EXPECT_FALSE(tileAt(store, 1, {.query = "пуст"}, cards));
  EXPECT_FALSE(tileAt(store, 2, {}, cards));
  // Tiles asked by position come in the order asked; no deck or a hidden one gives none.
  std::vector<std::int64_t> asked;
  for (const Tile& tile : tilesAt(store, {1, 7, -1, 0}, {}, cards)) asked.push_back(tile.position);
  EXPECT_EQ(asked, (std::vector<std::int64_t>{1, 0}));
  EXPECT_EQ(tilesAt(store, {1, 0}, {.query = "ПУСТ"}, cards).size(), 1u);

  // Both sides of every limit: below 30 red, exactly 30 plain, 31 to 50 amber, from 51 red again.
  const std::pair<std::int64_t, CountTone> tones[] = {{29, CountTone::Red},   {30, CountTone::Plain},
                                                      {31, CountTone::Amber}, {45, CountTone::Amber},
                                                      {50, CountTone::Amber}, {51, CountTone::Red}};
  for (const auto& [entries, tone] : tones) EXPECT_EQ(countTone(entries), tone) << entries;
}

TEST(DeckList, PaletteEditsReachTheFilterAndEveryDeck) {
  Json store = {{"decks", {deck("А", {"Фан", "Драфт"}), deck("Б", {"Фан"})}}, {"tags", {"Фан", "Драфт"}}};
  Json filter = {"Фан", "Драфт"};

  // Renaming writes the palette only: decks keep the old text, which no longer shows.
  EXPECT_TRUE(deck_store::renamePaletteTag(store, 1, "Турнир"));
  EXPECT_EQ(store["tags"], Json({"Фан", "Турнир"}));
  EXPECT_EQ(store["decks"][0]["tags"], Json({"Фан", "Драфт"}));
  // Deck "А" still holds "Драфт", but the palette now has "Турнир" in its place, so one tag is
  // left to show.
  EXPECT_EQ(tiles(store, {}, CardList()).front().tags, std::vector<std::string>{"Фан"});
  EXPECT_FALSE(deck_store::renamePaletteTag(store, 1, "Турнир"));
  EXPECT_FALSE(deck_store::renamePaletteTag(store, 2, "Нет"));
  // A long text is cut to the tag length, on a character's boundary.
  std::string longTag;
  for (int i = 0; i < 100000; ++i) longTag += "Ж";
  EXPECT_TRUE(deck_store::renamePaletteTag(store, 1, longTag));
  // "Ж" takes two bytes in UTF-8, so the limit of kMaxTagLength characters is twice as many bytes.
  EXPECT_EQ(store["tags"][1], longTag.substr(0, 2 * deck_store::kMaxTagLength));
  // The text is cut before it is compared: two more letters give the tag already there, so nothing
  // changes.
  EXPECT_FALSE(deck_store::renamePaletteTag(store, 1, longTag + "ЖЖ"));
  EXPECT_TRUE(deck_store::renamePaletteTag(store, 1, "Турнир"));

  // Deleting takes the tag off the palette, the filter and every deck.
  EXPECT_TRUE(deck_store::deletePaletteTag(store, filter, 0));
  EXPECT_EQ(store["tags"], Json({"Турнир"}));
  // The filter goes by text: "Драфт" stays ticked although the earlier rename took it off the
  // palette.
  EXPECT_EQ(filter, Json({"Драфт"}));
  EXPECT_EQ(store["decks"][0]["tags"], Json({"Драфт"}));
  EXPECT_EQ(store["decks"][1]["tags"], Json::array());
  EXPECT_FALSE(deck_store::deletePaletteTag(store, filter, 5));

  // "+" counts on from the palette's length.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(deck_store::appendPaletteTag(store));
  // One tag was left, so the eight new ones are numbered 2 to 9.
  EXPECT_EQ(store["tags"].back(), "Тег 9");
  EXPECT_TRUE(deck_store::appendPaletteTag(store));
  EXPECT_EQ(store["tags"].back(), "Тег 10");

  // Digits toggle the palette tag at that position on a deck; 0 and digits past it do nothing.
  EXPECT_TRUE(deck_store::togglePaletteTag(store, 1, 2));
  // Digits count from one: 2 is the palette's position 1.
  EXPECT_EQ(store["decks"][1]["tags"], Json({"Тег 2"}));
  EXPECT_TRUE(deck_store::togglePaletteTag(store, 1, 2));
  EXPECT_EQ(store["decks"][1]["tags"], Json::array());
  const Json before = store;
  // The palette has ten tags by now, yet 10 is refused: it is not a single digit.
  for (std::int64_t digit : {0, 10, -1}) EXPECT_FALSE(deck_store::togglePaletteTag(store, 1, digit));
  Json small = {{"decks", {deck("В", Json::array())}}, {"tags", {"Фан"}}};
  EXPECT_FALSE(deck_store::togglePaletteTag(small, 0, 2));
  EXPECT_FALSE(deck_store::togglePaletteTag(store, 7, 1));
  EXPECT_EQ(store, before);
}

TEST(DeckList, ADeckMovesToWhereItIsDropped) {
  Json store = {{"decks", {deck("А", {}), deck("Б", {}), deck("В", {})}}, {"tags", Json::array()}};
  const auto names = [&] {
    std::string out;
    for (const Json& d : store["decks"]) out += d["name"].get<std::string>();
    return out;
  };
  // The target is the position after the deck is lifted out: "А" leaves "БВ" and goes in at 2.
  EXPECT_TRUE(deck_store::move(store, 0, 2));
  EXPECT_EQ(names(), "БВА");
  EXPECT_TRUE(deck_store::move(store, 2, 0));
  EXPECT_EQ(names(), "АБВ");
  // Three decks end at position 2, so 3 is refused as source and as target; the last target needs
  // more than 32 bits.
  for (auto [from, to] : {std::pair<std::int64_t, std::int64_t>{1, 1}, {3, 0}, {0, 3}, {-1, 0}, {0, 4294967296}})
    EXPECT_FALSE(deck_store::move(store, from, to));
  EXPECT_EQ(names(), "АБВ");
}
