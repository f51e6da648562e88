#include "decks/deck_formats.h"

#include <gtest/gtest.h>

using namespace zyrk::core;

namespace {
CardList cards() {
  return CardList(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж","set_id":10,"number":1,"alts":["alt"]},
    {"id":"10005","name":"Волк","set_id":10,"number":5,"alts":[]}])")));
}
const std::vector<int> kSets = {10, 20, 30, 40};
}  // namespace

TEST(DeckCode, EncodesTheGroupVectors) {
  EXPECT_EQ(encodeDeckCode({{1, 10, 1}}, kSets), "#IAB");
  EXPECT_EQ(encodeDeckCode({{2, 40, 200}}, kSets), "#QPI");
  EXPECT_EQ(encodeDeckCode({{0, 0, 0}}, kSets), "####");
  EXPECT_EQ(encodeDeckCode({{1, 10, 1}, {0, 0, 0}, {2, 40, 200}}, kSets), "#IAB###QPI");
  // Nine copies go as seven and two; unknown sets and numbers past 255 are left out.
  EXPECT_EQ(encodeDeckCode({{9, 10, 1}, {1, 99, 1}, {1, 10, 256}}, kSets), "#4AB" + std::string("QAB"));
}

TEST(DeckCode, DecodesWithTheSetTable) {
  const DeckLists lists = readDeckCode("#IAB###QPI", kSets);
  EXPECT_EQ(lists.main, (std::vector<std::string>{"10001"}));
  EXPECT_EQ(lists.side, (std::vector<std::string>{"40200", "40200"}));
  EXPECT_EQ(readDeckCode("#IABAAAQPI", kSets).side.size(), 2u);  // AAA separates too
  EXPECT_TRUE(readDeckCode("IAB", kSets).main.empty());
  // Bad letters, a set position past the table and a short tail are skipped.
  EXPECT_EQ(readDeckCode("#I*BIAB", kSets).main, (std::vector<std::string>{"10001"}));
  EXPECT_EQ(readDeckCode("#IfBIABIA", kSets).main, (std::vector<std::string>{"10001"}));
  EXPECT_EQ(readDeckCode(encodeDeckCode({{9, 20, 7}}, kSets), kSets).main.size(), 9u);
}

TEST(DeckCode, ScrambledFormAndScriptLines) {
  EXPECT_EQ(rot13("IAB###QPI"), "VNO###DCV");
  EXPECT_EQ(rot13("az-_09"), "nm-_09");
  EXPECT_EQ(unwrapScriptCode("--VNO###\r\n--DCV\n--#sign\n--0123abcd"), "#IAB###QPI");
}

TEST(DeckText, ReadsNamesCountsIdsAndTheSide) {
  const CardList list = cards();
  const DeckLists four = readDeckText("#Моя\n2 Ёж\n---side---\n1 10005", list);
  EXPECT_EQ(four.name, "Моя");
  EXPECT_EQ(four.main, (std::vector<std::string>{"10001", "10001"}));
  EXPECT_EQ(four.side, (std::vector<std::string>{"10005"}));
  const DeckLists crlf = readDeckText("# Вторая \r\n1 ЁЖ\r\n---side---\r\n1 волк\r\n", list);
  EXPECT_EQ(crlf.name, "Вторая");
  EXPECT_EQ(crlf.main, (std::vector<std::string>{"10001"}));
  EXPECT_EQ(crlf.side, (std::vector<std::string>{"10005"}));
  const DeckLists skipped = readDeckText("3  Ёж\nx2 Ёж\n1 Неизвестная\nпросто текст\n1 <br>Волк", list);
  EXPECT_TRUE(skipped.side.empty());
  EXPECT_EQ(skipped.main, (std::vector<std::string>{"10005"}));
}

TEST(DeckText, TabletopObjects) {
  const CardList list = cards();
  const auto lists = readTabletopDeck(R"({"ObjectStates":[{"ContainedObjects":[
      {"Nickname":"Ёж","Tags":["Card"]},{"Nickname":"волк","Tags":["Card","Side"]},{"Nickname":"Нет","Tags":[]}]}]})",
                                      list);
  ASSERT_TRUE(lists.has_value());
  EXPECT_EQ(lists->main, (std::vector<std::string>{"10001"}));
  EXPECT_EQ(lists->side, (std::vector<std::string>{"10005"}));
  EXPECT_FALSE(readTabletopDeck(R"({"ObjectStates":[{"ContainedObjects":[{"Nickname":"Ёж"}]}]})", list).has_value());
  EXPECT_FALSE(readTabletopDeck("{", list).has_value());
}

TEST(DeckText, ATabletopFileNestedTooDeeplyIsRefused) {
  const CardList list = cards();
  for (const std::string& text :
       {std::string(100000, '['), R"({"ObjectStates":[{"ContainedObjects":[)" + std::string(100000, '[')}) {
    const auto lists = readTabletopDeck(text, list);
    ASSERT_FALSE(lists.has_value());
    EXPECT_EQ(lists.error().message, "файл TTS: слишком глубокая вложенность JSON (больше 256 уровней)");
  }
}
