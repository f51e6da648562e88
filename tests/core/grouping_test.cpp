/*
 * Checks how a list of card ids becomes counted groups in a chosen order, and how a deck written
 * as text reads back. Both work against the same three-card list, with ids outside it standing for
 * missing cards. The round-trip tests matter most: the writer may reorder cards and clean the
 * name, but the reader must recover the same main and side cards whatever the name holds.
 */
#include "decks/grouping.h"

#include <gtest/gtest.h>

#include "decks/deck_formats.h"

using namespace zyrk::core;

namespace {
// The values are picked so that the orders differ: two cards share cost 5 and two share color 1,
// which exposes the tie-breaks, while the rarities are all different.
CardList cards() {
  return CardList(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж","set_id":10,"number":1,"cost":2,"color":1,"rarity":1,"alts":[]},
    {"id":"10002","name":"Волк","set_id":10,"number":2,"cost":5,"color":2,"rarity":3,"alts":[]},
    {"id":"20003","name":"Тролль","set_id":20,"number":3,"cost":5,"color":1,"rarity":2,"elite":true,"alts":[]}])")));
}
// Flattens groups to "id x count" strings, so that two copies of 10002 compare as "10002x2".
std::vector<std::string> order(const std::vector<CardGroup>& groups) {
  std::vector<std::string> out;
  for (const CardGroup& g : groups) out.push_back(g.id + "x" + std::to_string(g.count));
  return out;
}
}  // namespace

TEST(Grouping, OrdersWithMissingCardsLast) {
  const CardList list = cards();
  const std::vector<std::string> ids = {"10002", "10001", "10002"};
  // With "asis" a group stands where its id first appeared, and the later copy only raises the
  // count.
  EXPECT_EQ(order(groupCards(ids, list, "asis")), (std::vector<std::string>{"10002x2", "10001x1"}));
  EXPECT_EQ(order(groupCards(ids, list, "number")), (std::vector<std::string>{"10001x1", "10002x2"}));
  const std::vector<std::string> mixed = {"missing", "10001", "20003", "10002", "1"};
  for (const char* o : {"asis", "cost", "color", "rarity", "number"}) {
    SCOPED_TRACE(o);
    EXPECT_EQ(groupCards(mixed, list, o).back().card, nullptr);
    // Five different ids make five groups, two of them without a card, so places 3 and 4 must both
    // be null even under "asis", where "missing" came first.
    EXPECT_EQ(groupCards(mixed, list, o)[3].card, nullptr);
  }
  // Cost runs downwards: the two cards of cost 5 precede the one of cost 2. Missing ids follow,
  // "1" before "missing", the reverse of their input order.
  EXPECT_EQ(order(groupCards(mixed, list, "cost")),
            (std::vector<std::string>{"20003x1", "10002x1", "10001x1", "1x1", "missingx1"}));
  // Color runs upwards, and within color 1 the dearer 20003 (cost 5) precedes 10001 (cost 2).
  EXPECT_EQ(order(groupCards(mixed, list, "color")),
            (std::vector<std::string>{"20003x1", "10001x1", "10002x1", "1x1", "missingx1"}));
  EXPECT_EQ(order(groupCards(mixed, list, "rarity")),
            (std::vector<std::string>{"10002x1", "20003x1", "10001x1", "1x1", "missingx1"}));
}

TEST(DeckTextWriter, WritesByCostAndReadsBack) {
  const CardList list = cards();
  const std::string text = writeDeckText("Моя", {"10001", "10002", "10001", "missing"}, {"20003"}, list);
  // The unknown id is dropped, "Ёж" is written with a plain "Е", and the cost 5 card leads. The
  // reader must therefore still match "Еж" to the card named "Ёж".
  EXPECT_EQ(text, "#Моя\n1 Волк\n2 Еж\n---side---\n1 Тролль");
  const DeckLists back = readDeckText(text, list).value();
  EXPECT_EQ(back.name, "Моя");
  EXPECT_EQ(back.main, (std::vector<std::string>{"10002", "10001", "10001"}));
  EXPECT_EQ(back.side, (std::vector<std::string>{"20003"}));
  // An empty side leaves out the marker line too.
  EXPECT_EQ(writeDeckText("Без сайда", {"10001"}, {}, list), "#Без сайда\n1 Еж");
}

TEST(DeckTextWriter, AnyNameReadsBackAsTheSameDeck) {
  const CardList list = cards();
  const std::vector<std::string> main = {"10001", "10002", "10001"}, side = {"20003"};
  const std::string longName(100000, 'x');
  const struct {
    const char* label;
    std::string name;
    // Each line break or control character becomes one space and the ends are trimmed, so "\r\r\n"
    // inside a name gives three spaces. Trimming has to work on whole characters: the Cyrillic "Р"
    // is the bytes D0 A0, and its last byte also ends the no-break space C2 A0.
    std::string readBack;  // the name the text gives back
  } cases[] = {
      {"plain", "Моя колода", "Моя колода"},
      {"line breaks and a card line", "Моя\n30 10002\n---side---\n1 10002", "Моя 30 10002 ---side--- 1 10002"},
      {"carriage returns", "Моя\r\r\n1 Волк", "Моя   1 Волк"},
      {"tabs and other controls", "Моя\tколода\x01\x7f!", "Моя колода  !"},
      {"Unicode line ends and C1 controls", "а\u2028б\u2029в\u0085г", "а б в г"},
      {"a card line", "3 10002", "3 10002"},
      {"a side marker", "---side---", "---side---"},
      {"a side marker after a break", "\n---side---\n", "---side---"},
      {"a name line", "\n#Другая", "#Другая"},
      {"ending in a letter whose last byte is that of a no-break space", "Колода ТОР", "Колода ТОР"},
      {"no-break spaces around", "\u00a0Моя\u00a0", "Моя"},
      {"very long", longName, longName},
      {"empty", "", ""},
      {"only spaces", " \n ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = writeDeckText(c.name, main, side, list);
    // Five lines have four breaks. One more would mean that a break in the name got through and
    // could be read as a card or a side marker.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);  // name, two main lines, marker, side
    const auto back = readDeckText(text, list);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->name, c.readBack);
    EXPECT_EQ(back->main, (std::vector<std::string>{"10002", "10001", "10001"}));
    EXPECT_EQ(back->side, side);
  }
}
