/*
 * Checks how a deck list becomes the lines of a column. Copies of an id are grouped into one line,
 * lines are sorted by the chosen order, and a line is flagged when the main list and the side
 * together hold too many copies. The small helpers for the stored order, the spacing and the base
 * printing are tested at their edges.
 */
#include "decks/deck_column.h"

#include <gtest/gtest.h>

using namespace zyrk::core;
using namespace zyrk::core::deck_column;

namespace {

const CardList& cards() {
  static const CardList list(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж","set_id":10,"number":1,"cost":2,"color":4,"alts":["f"]},
    {"id":"10002","name":"Орда","set_id":10,"number":2,"cost":1,"color":1,"horde":true,"alts":[]},
    {"id":"10003","name":"Волк","set_id":10,"number":3,"cost":5,"color":2,"alts":[]}])")));
  return list;
}

}  // namespace

TEST(DeckColumn, CopiesOfMainAndSideTogetherTurnRedAboveTheCardsLimit) {
  // The limit is 3 copies, or 6 for a horde card, counted over both lists: 2 + 2 = 4 flags the
  // line in the main list and in the side alike. A card not in the card list has no limit to pass.
  const struct {
    const char* behaviour;
    std::vector<std::string> main, side;
    std::string id;
    bool tooMany;
  } cases[] = {
      {"three copies are allowed", {"10001", "10001", "10001"}, {}, "10001", false},
      {"two in the main list and two in the side", {"10001", "10001"}, {"10001", "10001"}, "10001", true},
      {"a horde card at six", {"10002", "10002", "10002", "10002"}, {"10002", "10002"}, "10002", false},
      {"a horde card above six", {"10002", "10002", "10002", "10002"}, {"10002", "10002", "10002"}, "10002", true},
      {"a missing card never", {"99999", "99999", "99999", "99999"}, {}, "99999", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    for (const auto* list : {&c.main, &c.side}) {
      for (const Line& line : lines(*list, c.main, c.side, cards(), "cost")) {
        if (line.group.id == c.id) {
          EXPECT_EQ(line.tooMany, c.tooMany);
        }
      }
    }
  }
}

TEST(DeckColumn, LinesFollowTheOrderWithMissingCardsLast) {
  // The missing card stands first and 10003 appears twice, so the expected ids show both the
  // grouping and the move to the end. The costs are 5, 2 and 1, which happens to match the order
  // of first appearance.
  const std::vector<std::string> main{"99999", "10003", "10001", "10003", "10002"};
  std::vector<std::string> ids;
  for (const Line& line : lines(main, main, {}, cards(), "cost")) ids.push_back(line.group.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"10003", "10001", "10002", "99999"}));  // dearest first
  ids.clear();
  for (const Line& line : lines(main, main, {}, cards(), "asis")) ids.push_back(line.group.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"10003", "10001", "10002", "99999"}));
}

TEST(DeckColumn, OrderButtonSpacingAndBasePrints) {
  // A stored order counts only as a whole number within range. Text, fractions, -1, 5 and options
  // that are no object fall back to 0.
  const std::pair<Json, int> stored[] = {{Json::object(), 0}, {{{"order", 3}}, 3},   {{{"order", 5}}, 0},
                                         {{{"order", -1}}, 0}, {{{"order", "2"}}, 0}, {{{"order", 2.5}}, 0},
                                         {Json::array(), 0}};
  for (const auto& [options, index] : stored) EXPECT_EQ(orderIndex(options), index) << options.dump();
  EXPECT_EQ(nextOrder(0), 1);
  EXPECT_EQ(nextOrder(4), 0);  // after "по номеру" back to "по порядку"
  // Both sides of each step are tried: 21 is the last count without spacing, and 22 to 25 share
  // the value 1.
  EXPECT_EQ(spacing(21), 0);
  EXPECT_EQ(spacing(22), 1);
  EXPECT_EQ(spacing(25), 1);
  EXPECT_EQ(spacing(26), 2);
  EXPECT_EQ(baseId("10001f", cards()), "10001");
  EXPECT_EQ(baseId("10001", cards()), "10001");
  // An unknown id comes back whole; its ending is not cut off on the guess that it marks another
  // printing.
  EXPECT_EQ(baseId("77777x", cards()), "77777x");
}
