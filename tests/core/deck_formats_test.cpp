/*
 * Checks the ways a deck is read and written: the short deck code, the same code wrapped in script
 * lines, plain text with counts and names, and tabletop JSON. The readers return a main list and a
 * side of card ids together with the pieces they could not read, or an error that refuses the deck
 * as a whole. Codes name a card by the position of its set in a table and its number, so writer
 * and reader must be given the same table. A shared table of cases holds the readers to the same
 * bounds on copies and deck size.
 */
#include "decks/deck_formats.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zyrk::core;

namespace {
CardList cards() {
  return CardList(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж","set_id":10,"number":1,"alts":["alt"]},
    {"id":"10005","name":"Волк","set_id":10,"number":5,"alts":[]}])")));
}
// The position in this table is what a code stores, so reordering the sets would change what
// existing codes mean.
const std::vector<int> kSets = {10, 20, 30, 40};
}  // namespace

TEST(DeckCode, EncodesTheGroupVectors) {
  // After the leading #, a group is three base64 letters, 18 bits: 3 for the copies, 7 for the set
  // position and 8 for the number. QPI below is 16, 15, 8, in bits 010 0000011 11001000: 2 copies,
  // position 3 (set 40), number 200. Three bits hold at most 7 copies and eight bits a number up
  // to 255.
  EXPECT_EQ(encodeDeckCode({{1, 10, 1}}, kSets), "#IAB");
  EXPECT_EQ(encodeDeckCode({{2, 40, 200}}, kSets), "#QPI");
  EXPECT_EQ(encodeDeckCode({{0, 0, 0}}, kSets), "####");
  EXPECT_EQ(encodeDeckCode({{1, 10, 1}, {0, 0, 0}, {2, 40, 200}}, kSets), "#IAB###QPI");
  // Nine copies go as seven and two; unknown sets and numbers past 255 are left out.
  EXPECT_EQ(encodeDeckCode({{9, 10, 1}, {1, 99, 1}, {1, 10, 256}}, kSets), "#4AB" + std::string("QAB"));
}

TEST(DeckCode, DecodesWithTheSetTable) {
  // A card id is the set followed by the number in three digits, so set 40 and number 200 give
  // 40200. The ### between the groups switches from the main list to the side.
  const DeckLists lists = readDeckCode("#IAB###QPI", kSets).value();
  EXPECT_EQ(lists.main, (std::vector<std::string>{"10001"}));
  EXPECT_EQ(lists.side, (std::vector<std::string>{"40200", "40200"}));
  EXPECT_EQ(readDeckCode("#IABAAAQPI", kSets)->side.size(), 2u);  // AAA separates too
  // Without the leading # nothing is taken as a group, yet the result is an empty deck and not an
  // error.
  EXPECT_TRUE(readDeckCode("IAB", kSets)->main.empty());
  // Bad letters, a set position past the table and a short tail are skipped.
  EXPECT_EQ(readDeckCode("#I*BIAB", kSets)->main, (std::vector<std::string>{"10001"}));
  // IfB carries set position 7, while the table ends at 3. The final IA is one letter short of a
  // group.
  EXPECT_EQ(readDeckCode("#IfBIABIA", kSets)->main, (std::vector<std::string>{"10001"}));
  // The nine copies were written as groups of seven and two; reading adds them up again.
  EXPECT_EQ(readDeckCode(encodeDeckCode({{9, 20, 7}}, kSets), kSets)->main.size(), 9u);
}

TEST(DeckCode, ScrambledFormAndScriptLines) {
  // Only letters are turned. Digits, dashes, underscores and the # of the separator keep their
  // place.
  EXPECT_EQ(rot13("IAB###QPI"), "VNO###DCV");
  EXPECT_EQ(rot13("az-_09"), "nm-_09");
  // Each line loses its dashes and line end, the letters are turned back and the leading # is put
  // in front. Everything from #sign on is dropped, including the line after it.
  EXPECT_EQ(unwrapScriptCode("--VNO###\r\n--DCV\n--#sign\n--0123abcd"), "#IAB###QPI");
}

TEST(DeckText, ReadsNamesCountsIdsAndTheSide) {
  const CardList list = cards();
  // The line with # gives the name. A card can be given by name or by id, and lines after the side
  // marker go to the side.
  const DeckLists four = readDeckText("#Моя\n2 Ёж\n---side---\n1 10005", list).value();
  EXPECT_EQ(four.name, "Моя");
  EXPECT_EQ(four.main, (std::vector<std::string>{"10001", "10001"}));
  EXPECT_EQ(four.side, (std::vector<std::string>{"10005"}));
  // Windows line ends and spaces around the name are trimmed, and card names match whatever their
  // case.
  const DeckLists crlf = readDeckText("# Вторая \r\n1 ЁЖ\r\n---side---\r\n1 волк\r\n", list).value();
  EXPECT_EQ(crlf.name, "Вторая");
  EXPECT_EQ(crlf.main, (std::vector<std::string>{"10001"}));
  EXPECT_EQ(crlf.side, (std::vector<std::string>{"10005"}));
  // A line needs a count, exactly one space and a known card, so the double space and the x2 make
  // theirs unreadable. A <br> is ignored: the line with Волк still reads, and a line of nothing
  // else counts as blank.
  const DeckLists skipped =
      readDeckText("3  Ёж\nx2 Ёж\n\n  \n1 Неизвестная\nпросто текст\n1 <br>Волк\n<br>", list).value();
  EXPECT_TRUE(skipped.side.empty());
  EXPECT_EQ(skipped.main, (std::vector<std::string>{"10005"}));
  // Blank lines are no loss; the others are counted, the first three kept as written.
  EXPECT_EQ(skipped.unread.count, 4u);
  EXPECT_EQ(skipped.unread.first, (std::vector<std::string>{"3  Ёж", "x2 Ёж", "1 Неизвестная"}));
  EXPECT_EQ(four.unread.count, 0u);
}

TEST(DeckText, TextInAnotherEncodingIsRefusedWhole) {
  // "2 Ёж" in Windows-1251: no byte of it may turn into a card or a name.
  const auto refused = readDeckText("#\xcc\xee\xff\n2 \xa8\xe6\n1 10005", cards());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "текст колоды не в кодировке UTF-8");
}

TEST(DeckCode, ADecksCodeCarriesItsListsAndSaysWhatItCannot) {
  const CardList list(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж","set_id":10,"number":1,"alts":["alt"]},
    {"id":"40200","name":"Волк","set_id":40,"number":200,"alts":[]},
    {"id":"50001","name":"Чужой","set_id":50,"number":1,"alts":[]},
    {"id":"10300","name":"Дальний","set_id":10,"number":300,"alts":[]}])")));
  // Copies are gathered under the first appearance of their id, so the second 10001 moves ahead of
  // 40200 when the code is read back.
  const auto code = deckCodeOf({"10001", "40200", "10001"}, {"40200", "40200"}, list, kSets);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(code->otherPrints, 0u);
  const DeckLists back = readDeckCode(code->code, kSets).value();
  EXPECT_EQ(back.main, (std::vector<std::string>{"10001", "10001", "40200"}));
  EXPECT_EQ(back.side, (std::vector<std::string>{"40200", "40200"}));
  EXPECT_EQ(deckCodeOf({"10001"}, {}, list, kSets)->code, "#IAB");  // no side, no separator

  // A code has room for set and number only, so another printing is written as its base card.
  // otherPrints counts the copies that lose their printing this way, here 2 of 3.
  const auto alt = deckCodeOf({"10001alt", "10001alt", "10001"}, {}, list, kSets);
  ASSERT_TRUE(alt.has_value());
  EXPECT_EQ(alt->otherPrints, 2u);
  EXPECT_EQ(readDeckCode(alt->code, kSets)->main, (std::vector<std::string>(3, "10001")));

  // The three reasons are an id not in the card list, set 50 missing from the set table and number
  // 300, above the 255 that fits. encodeDeckCode leaves such groups out silently, whereas here one
  // of them in the side refuses the whole code.
  for (const auto& [id, reason] :
       std::vector<std::pair<std::string, std::string>>{{"99999", "карты \"99999\" нет в списке карт"},
                                                        {"50001", "карту «Чужой» нельзя записать кодом колоды"},
                                                        {"10300", "карту «Дальний» нельзя записать кодом колоды"}}) {
    const auto refused = deckCodeOf({"10001"}, {id}, list, kSets);
    ASSERT_FALSE(refused.has_value()) << id;
    EXPECT_EQ(refused.error().message, reason);
  }
}

TEST(DeckCode, UnreadableGroupsAreCounted) {
  // A bad letter uses up its whole group of three, so the reader stays in step and still finds IAB
  // between the two unreadable groups.
  const DeckLists lists = readDeckCode("#I*BIABIfB", kSets).value();
  EXPECT_EQ(lists.main, (std::vector<std::string>{"10001"}));
  EXPECT_EQ(lists.unread.count, 2u);
  EXPECT_EQ(lists.unread.first, (std::vector<std::string>{"I*B", "IfB"}));
}

TEST(DeckText, TabletopObjects) {
  const CardList list = cards();
  // The Side tag sends a card to the side, and one without it goes to the main list. An unknown
  // nickname is only noted as unread, but an object without Tags refuses the file, as does broken
  // JSON.
  const auto lists = readTabletopDeck(R"({"ObjectStates":[{"ContainedObjects":[
      {"Nickname":"Ёж","Tags":["Card"]},{"Nickname":"волк","Tags":["Card","Side"]},{"Nickname":"Нет","Tags":[]}]}]})",
                                      list);
  ASSERT_TRUE(lists.has_value());
  EXPECT_EQ(lists->main, (std::vector<std::string>{"10001"}));
  EXPECT_EQ(lists->side, (std::vector<std::string>{"10005"}));
  EXPECT_EQ(lists->unread.first, (std::vector<std::string>{"Нет"}));
  EXPECT_FALSE(readTabletopDeck(R"({"ObjectStates":[{"ContainedObjects":[{"Nickname":"Ёж"}]}]})", list).has_value());
  EXPECT_FALSE(readTabletopDeck("{", list).has_value());
}

TEST(DeckText, ATabletopFileNestedTooDeeplyIsRefused) {
  const CardList list = cards();
  // The brackets are never closed, yet the error must name the depth: the reader has to stop at
  // the limit and not descend 100000 levels first. The second text starts like a real file, so
  // nesting inside the objects is covered as well.
  for (const std::string& text :
       {std::string(100000, '['), R"({"ObjectStates":[{"ContainedObjects":[)" + std::string(100000, '[')}) {
    const auto lists = readTabletopDeck(text, list);
    ASSERT_FALSE(lists.has_value());
    EXPECT_EQ(lists.error().message, "файл TTS: слишком глубокая вложенность JSON (больше 256 уровней)");
  }
}

namespace {
std::string repeated(const std::string& line, std::int64_t times) {
  std::string out;
  for (std::int64_t i = 0; i < times; ++i) out += line;
  return out;
}
// A code of `groups` groups of seven copies of card `number` of the set at position 0 ("#" + groups).
std::string sevens(int groups, int number) {
  // The writer splits the copies into sevens, so 143 groups make 1001 copies, just over the bound,
  // and 142 make 994.
  return encodeDeckCode({{7 * groups, 10, number}}, kSets);
}
// A code of seven copies each of `cards` different cards, then the side with the same.
std::string manyCards(int cards, bool withSide) {
  std::vector<CodeGroup> main;
  // Numbers 0 to 255 fill one set before the next begins, so i = 300 is position 1, number 44.
  // Four sets allow at most 1024 cards, which is 7168 copies, or 14336 with the side.
  for (int i = 0; i < cards; ++i) main.push_back({7, kSets[static_cast<std::size_t>(i / 256)], i % 256});
  std::vector<CodeGroup> all = main;
  if (withSide) {
    // A group of zeros is the separator between the main list and the side.
    all.push_back({0, 0, 0});
    all.insert(all.end(), main.begin(), main.end());
  }
  return encodeDeckCode(all, kSets);
}
}  // namespace

// A card may have 1000 copies in each list, and the main list and side together 10000 cards.
// Copies are added up over lines and groups, and reading must stop at the bound: some inputs are
// small but ask for millions of cards.
TEST(DeckReaders, HoldEveryDeckToTheDeckBuildersBoundsWithoutBuildingPastThem) {
  const CardList list = cards();
  const std::string copies = "Колода не загружена: больше 1000 копий карты \"10002\".";
  const std::string deckSize = "Колода не загружена: в ней больше 10000 карт.";
  std::string tenThousand;
  // Ten ids of 1000 copies reach exactly 10000. None of them is in the card list, which shows that
  // a numeric id is taken as it stands.
  for (int id = 1; id <= 10; ++id) tenThousand += "1000 " + std::to_string(id) + "\n";
  struct Case {
    const char* label;
    std::function<Result<DeckLists>()> read;
    std::size_t main, side;  // when read
    std::string refused;     // else the reason
  };
  // A count too long for 64 bits must give the same refusal as 1001; if it wrapped, it could pass
  // as a small number.
  const Case cases[] = {
      {"1000 copies on one line", [&] { return readDeckText("1000 10002", list); }, 1000, 0, ""},
      {"1001 copies on one line", [&] { return readDeckText("1001 10002", list); }, 0, 0, copies},
      {"a count past 64 bits", [&] { return readDeckText("99999999999999999999999 10002", list); }, 0, 0, copies},
      {"1000 copies on two lines", [&] { return readDeckText("600 10002\n400 10002", list); }, 1000, 0, ""},
      {"1000 copies on three lines", [&] { return readDeckText("600 10002\n400 10002\n1 10002", list); }, 0, 0, copies},
      {"1000 in the main list and 1000 in the side",
       [&] { return readDeckText("1000 10002\n---side---\n1000 10002", list); }, 1000, 1000, ""},
      {"a line repeated a thousand times", [&] { return readDeckText(repeated("1000 10002\n", 1000), list); }, 0, 0,
       copies},
      {"10000 cards", [&] { return readDeckText(tenThousand, list); }, 10000, 0, ""},
      {"10001 cards", [&] { return readDeckText(tenThousand + "---side---\n1 1", list); }, 0, 0, deckSize},
      {"a link's lines of many cards",
       [&] {
         std::string text;
         // These lines ask for 5,400,000 cards; the eleventh already passes 10000.
         for (int id = 0; id < 5400; ++id) text += "1000 " + std::to_string(20000 + id) + "\n";
         return readDeckText(text, list);
       },
       0, 0, deckSize},
      {"a card by name past 1000", [&] { return readDeckText("#Ежи\n" + repeated("999 Ёж\n", 2), list); }, 0, 0,
       "Колода не загружена: больше 1000 копий карты \"10001\"."},
      {"a code of 1001 copies of one card", [&] { return readDeckCode(sevens(143, 2), kSets); }, 0, 0,
       "Колода не загружена: больше 1000 копий карты \"10002\"."},
      {"a code of 994 copies of one card", [&] { return readDeckCode(sevens(142, 2), kSets); }, 994, 0, ""},
      {"a code of 7168 cards", [&] { return readDeckCode(manyCards(1024, false), kSets); }, 7168, 0, ""},
      {"a code of 14336 cards", [&] { return readDeckCode(manyCards(1024, true), kSets); }, 0, 0, deckSize},
      {"a pasted 300 KB code", [&] { return readDeckCode("#" + repeated("4AC", 100000), kSets); }, 0, 0, copies},
      {"a tabletop file of 1001 copies",
       [&] {
         std::string objects;
         for (int i = 0; i <= 1000; ++i) objects += std::string(i ? "," : "") + R"({"Nickname":"Волк","Tags":[]})";
         return readTabletopDeck(R"({"ObjectStates":[{"ContainedObjects":[)" + objects + "]}]}", list);
       },
       0, 0, "Колода не загружена: больше 1000 копий карты \"10005\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Result<DeckLists> read = c.read();
    if (c.refused.empty()) {
      // ASSERT ends the test here on a refusal, so the lists below are not read from an error.
      ASSERT_TRUE(read.has_value()) << read.error().message;
      EXPECT_EQ(read->main.size(), c.main);
      EXPECT_EQ(read->side.size(), c.side);
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message, c.refused);
    }
  }
}

TEST(DeckCode, ScriptLinesLoseEveryPairOfDashesAndLineEndInOnePass) {
  // Pairs of dashes are taken from the left in a single pass, and the result is not searched
  // again. In "-\n-VNO" the dashes come together only once the line end is gone, so both stay.
  const struct {
    std::string script, code;
  } cases[] = {
      {"--VNO###\r\n--DCV", "#IAB###QPI"},
      {"---VNO", "#-IAB"},    // an odd dash stays, as the leftmost pair goes first
      {"-\n-VNO", "#--IAB"},  // dashes split by a line end are no pair
      {"x----y", "#kl"},
      {"--VNO--#sign", "#IAB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(unwrapScriptCode(c.script), c.code);
  }
  // A long script of dashes and code lines keeps every code letter.
  const std::string script = repeated("--VNO\n", 100000);
  EXPECT_EQ(unwrapScriptCode(script), "#" + repeated("IAB", 100000));
}
