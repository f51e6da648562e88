#include "decks/grouping.h"

#include <gtest/gtest.h>

#include "decks/deck_formats.h"

using namespace zyrk::core;

namespace {
CardList cards() {
  return CardList(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж","set_id":10,"number":1,"cost":2,"color":1,"rarity":1,"alts":[]},
    {"id":"10002","name":"Волк","set_id":10,"number":2,"cost":5,"color":2,"rarity":3,"alts":[]},
    {"id":"20003","name":"Тролль","set_id":20,"number":3,"cost":5,"color":1,"rarity":2,"elite":true,"alts":[]}])")));
}
std::vector<std::string> order(const std::vector<CardGroup>& groups) {
  std::vector<std::string> out;
  for (const CardGroup& g : groups) out.push_back(g.id + "x" + std::to_string(g.count));
  return out;
}
}  // namespace

TEST(Grouping, OrdersWithMissingCardsLast) {
  const CardList list = cards();
  const std::vector<std::string> ids = {"10002", "10001", "10002"};
  EXPECT_EQ(order(groupCards(ids, list, "asis")), (std::vector<std::string>{"10002x2", "10001x1"}));
  EXPECT_EQ(order(groupCards(ids, list, "number")), (std::vector<std::string>{"10001x1", "10002x2"}));
  const std::vector<std::string> mixed = {"missing", "10001", "20003", "10002", "1"};
  for (const char* o : {"asis", "cost", "color", "rarity", "number"}) {
    SCOPED_TRACE(o);
    EXPECT_EQ(groupCards(mixed, list, o).back().card, nullptr);
    EXPECT_EQ(groupCards(mixed, list, o)[3].card, nullptr);
  }
  EXPECT_EQ(order(groupCards(mixed, list, "cost")),
            (std::vector<std::string>{"20003x1", "10002x1", "10001x1", "1x1", "missingx1"}));
  EXPECT_EQ(order(groupCards(mixed, list, "color")),
            (std::vector<std::string>{"20003x1", "10001x1", "10002x1", "1x1", "missingx1"}));
  EXPECT_EQ(order(groupCards(mixed, list, "rarity")),
            (std::vector<std::string>{"10002x1", "20003x1", "10001x1", "1x1", "missingx1"}));
}


TEST(DeckTextWriter, WritesByCostAndReadsBack) {
  const CardList list = cards();
  const std::string text = writeDeckText("Моя", {"10001", "10002", "10001", "missing"}, {"20003"}, list);
  EXPECT_EQ(text, "#Моя\n1 Волк\n2 Еж\n---side---\n1 Тролль");
  const DeckLists back = readDeckText(text, list);
  EXPECT_EQ(back.name, "Моя");
  EXPECT_EQ(back.main, (std::vector<std::string>{"10002", "10001", "10001"}));
  EXPECT_EQ(back.side, (std::vector<std::string>{"20003"}));
  EXPECT_EQ(writeDeckText("Без сайда", {"10001"}, {}, list), "#Без сайда\n1 Еж");
}
