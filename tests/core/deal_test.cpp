/*
 * Checks the dealing of a hand and the squad laid out on the field. One JSON group holds the hand,
 * the remaining deck, the field slots, the mulligan count and the sort order; dealAnew fills it,
 * mulligan deals again from the same ids, and the moves shift ids between its lists. Rule breaks,
 * crystals and statistics are worked out from an array of slots and the card list. The random
 * source is passed in, so the shuffles come out the same on each run.
 */
#include "deal/deal.h"

#include <gtest/gtest.h>

using namespace zyrk::core;
using namespace zyrk::core::deal;

namespace {

// Cards: 1xx plain of colour 1, 2xx colour 2, 3xx colour 32; 40x horde; 50x unique; 6xx type 1;
// 7xx type 5; 800 banned; 9xx elite.
CardList cards() {
  return CardList(*expandAlts(Json::parse(R"([
    {"id":"101","name":"А","set_id":10,"number":1,"cost":2,"color":1,"type":0,"alts":[]},
    {"id":"102","name":"Б","set_id":10,"number":2,"cost":19,"color":1,"type":0,"alts":[]},
    {"id":"103","name":"В","set_id":10,"number":3,"cost":5,"color":1,"type":0,"alts":[]},
    {"id":"201","name":"Г","set_id":10,"number":4,"cost":1,"color":2,"type":0,"alts":[]},
    {"id":"301","name":"Д","set_id":10,"number":5,"cost":1,"color":32,"type":0,"alts":[]},
    {"id":"401","name":"Е","set_id":10,"number":6,"cost":1,"color":1,"horde":true,"type":0,"alts":[]},
    {"id":"501","name":"Ж","set_id":10,"number":7,"cost":1,"color":1,"uniq":true,"type":0,"alts":[]},
    {"id":"601","name":"З","set_id":10,"number":8,"cost":6,"color":1,"type":1,"alts":[]},
    {"id":"602","name":"И","set_id":10,"number":9,"cost":4,"color":1,"type":1,"alts":[]},
    {"id":"701","name":"К","set_id":10,"number":10,"cost":1,"color":1,"type":5,"alts":[]},
    {"id":"800","name":"Л","set_id":10,"number":11,"cost":1,"color":1,"type":0,"alts":[],"ban":{"":true}},
    {"id":"901","name":"М","set_id":10,"number":12,"cost":23,"color":1,"elite":true,"type":0,"alts":[]}])")));
}

// An empty slot is a null in the field, not a missing element, so the array has kSlots elements
// from the start and an index is a slot number.
Json options() {
  Json group = {{"deck_id", nullptr},    {"mulligan", 0}, {"deal", Json::array()},
                {"deck", Json::array()}, {"order", 0},    {"field", Json::array()}};
  for (std::size_t i = 0; i < kSlots; ++i) group["field"].push_back(nullptr);
  return group;
}

// A nullptr makes an empty slot, and slots after the last id given stay empty too. Pass at most
// kSlots ids, since each is written at the next index.
std::array<std::optional<std::string>, kSlots> slots(std::initializer_list<const char*> ids) {
  std::array<std::optional<std::string>, kSlots> out;
  std::size_t i = 0;
  for (const char* id : ids) out[i++] = id ? std::optional<std::string>(id) : std::nullopt;
  return out;
}

std::vector<std::string> repeat(const char* id, int n) {
  return std::vector<std::string>(static_cast<std::size_t>(n), id);
}

// Drawing 0 picks position 0 at each step of a shuffle, which makes the result predictable.
const RandomReal kFirst = [] { return 0.0; };

}  // namespace

TEST(Shuffle, FisherYatesFromTheLastPositionDown) {
  std::vector<int> list = {1, 2, 3, 4};
  // The last open position swaps with the first each time: 1 2 3 4 becomes 4 2 3 1, then 3 2 4 1,
  // then 2 3 4 1.
  EXPECT_EQ(shuffle(list, kFirst), (std::vector<int>{2, 3, 4, 1}));
  std::vector<int> same = {1, 2, 3, 4};
  EXPECT_EQ(shuffle(same, [] { return 1.0; }), (std::vector<int>{1, 2, 3, 4}));  // j clamped to i
  Mt19937Real reference(5489);
  // The first output for seed 5489 is divided by 2^32 - 1, so the largest 32-bit output gives
  // exactly 1.0. That is why shuffle has to cope with 1.0, which would otherwise put j one past i.
  EXPECT_DOUBLE_EQ(reference.nextNumber(), 3499211612.0 / 4294967295.0);
}

TEST(Deal, DealAnewAndMulligans) {
  const CardList list = cards();
  Json group = options();
  std::vector<std::string> twelve = repeat("101", 11);
  twelve.push_back("unknown");
  twelve.push_back("201");
  dealAnew(group, twelve, 3, list, kFirst);
  EXPECT_EQ(group["deal"].size(), 12u);  // the unknown id is left out
  EXPECT_TRUE(group["deck"].empty());
  EXPECT_EQ(group["deck_id"], 3);

  std::vector<std::string> thirty = repeat("101", 29);
  thirty.push_back("unknown");
  // Of the 30 ids 29 are known: 15 fill the hand and 14 stay in the deck.
  dealAnew(group, thirty, 0, list, kFirst);
  EXPECT_EQ(group["deal"].size(), 15u);
  EXPECT_EQ(group["deck"].size(), 14u);
  // mulligan is given no card list, so it cannot leave out the unknown id as dealAnew does, and
  // the 29 cards become 30. It succeeds 24 times, then refuses and leaves the counter at 24 until
  // a new deal clears it.
  for (int i = 1; i <= 24; ++i) {
    ASSERT_TRUE(mulligan(group, thirty, kFirst)) << i;
  }
  EXPECT_EQ(group["deal"].size() + group["deck"].size(), 30u);  // a mulligan keeps every id
  EXPECT_FALSE(mulligan(group, thirty, kFirst));
  EXPECT_EQ(group["mulligan"], 24);
  dealAnew(group, thirty, 0, list, kFirst);
  EXPECT_EQ(group["mulligan"], 0);
}

TEST(Deal, MovesBetweenHandRestAndField) {
  const CardList list = cards();
  Json group = options();
  group["deal"] = {"101", "201", "101"};
  group["deck"] = {"301"};
  EXPECT_TRUE(placeCard(group, "deal", "101"));
  EXPECT_EQ(group["deal"], Json({"101", "201"}));  // the last copy moved
  // Cards go to the first empty slot, so 101 took slot 0 and 301 takes slot 1. The second try
  // fails because the only 301 has left the deck.
  EXPECT_TRUE(placeCard(group, "deck", "301"));
  EXPECT_FALSE(placeCard(group, "deck", "301"));
  EXPECT_EQ(group["field"][0], "101");
  EXPECT_EQ(group["field"][1], "301");
  EXPECT_TRUE(returnToHand(group, 0));
  EXPECT_EQ(group["deal"], Json({"101", "201", "101"}));
  EXPECT_EQ(dealLines(group["deal"], list, 0).back().id, "201");  // "asis" groups by first appearance
  EXPECT_TRUE(group["field"][0].is_null());
  EXPECT_TRUE(swapSlots(group, 1, 14));
  EXPECT_EQ(group["field"][14], "301");
  EXPECT_TRUE(group["field"][1].is_null());

  // With no slot free the card must stay in the hand; taking it out before looking for a slot
  // would lose it.
  for (std::size_t i = 0; i < kSlots; ++i) group["field"][i] = "401";
  EXPECT_FALSE(placeCard(group, "deal", "101"));
  EXPECT_EQ(group["deal"].size(), 3u);
  nextOrder(group);
  EXPECT_EQ(group["order"], 1);
  group["order"] = 4;
  nextOrder(group);
  EXPECT_EQ(group["order"], 0);
}

TEST(Deal, SquadRulesWalkTheSlotsInOrder) {
  const CardList list = cards();
  const struct {
    const char* name;
    std::array<std::optional<std::string>, kSlots> field;
    // The slots expected to be marked: the walk starts at slot 0 and marks a card that passes a
    // limit. For type 1, costs 6 + 6 = 12 still fit, but the 4 in slot 2 makes 16, over 15. The
    // 101 behind it is of another type and stays unmarked.
    std::vector<std::size_t> broken;
  } cases[] = {
      {"fourth copy", slots({"101", "101", nullptr, "101", "101"}), {4}},
      {"horde allows six", slots({"401", "401", "401", "401", "401", "401", "401"}), {6}},
      {"unique", slots({"501", "501"}), {1}},
      {"type 5 twice", slots({"701", "101", "701"}), {2}},
      {"type 1 over 15", slots({"601", "601", "602", "101"}), {2}},
      {"banned", slots({"800"}), {0}},
      {"unknown ids count nothing", slots({"x", "x", "x", "x"}), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto breaks = ruleBreaks(c.field, list);
    std::vector<std::size_t> marked;
    for (std::size_t i = 0; i < kSlots; ++i) {
      if (breaks[i]) marked.push_back(i);
    }
    EXPECT_EQ(marked, c.broken);
  }
}

TEST(Deal, CrystalsForBothTurns) {
  const CardList list = cards();
  // The first turn starts from 24 gold and 22 silver, the second from one more of each. A mulligan
  // takes one gold, and so does a second colour, while colour 32 adds no charge. The elite 901
  // takes 23 gold; the other cards take silver, then gold. In the third case 102 leaves 22 - 19 =
  // 3 silver, and the cost of 5 uses those and the last gold, ending at -1.
  const struct {
    const char* name;
    std::array<std::optional<std::string>, kSlots> field;
    int mulligans;
    Crystals first, second;
  } cases[] = {
      {"one mulligan, empty field", slots({}), 1, {23, 22}, {24, 23}},
      {"two elements and element 32", slots({"101", "201", "301", "301"}), 0, {23, 17}, {24, 18}},
      {"cost 5 with 3 silver and 1 gold", slots({"102", "103", "901"}), 0, {0, -1}, {1, 0}},
      {"elite paid first whatever the slot", slots({"102", "901"}), 0, {1, 3}, {2, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CrystalLine line = crystals(c.field, c.mulligans, list);
    EXPECT_EQ(line.first.gold, c.first.gold);
    EXPECT_EQ(line.first.silver, c.first.silver);
    EXPECT_EQ(line.second.gold, c.second.gold);
    EXPECT_EQ(line.second.silver, c.second.silver);
  }
  EXPECT_EQ(crystals(slots({"101", "201", "301"}), 0, list).elements, (std::vector<int>{1, 2, 32}));
  EXPECT_NEAR(crystals(slots({"101", "101"}), 0, list).rating, 2 * 6.32 / 10 * 2, 1e-9);
}

TEST(Deal, LinesAndSquadStatistics) {
  const CardList list = cards();
  Json hand = Json::array();
  for (int i = 0; i < 4; ++i) hand.push_back("101");
  for (int i = 0; i < 6; ++i) hand.push_back("401");
  hand.push_back("unknown");
  const auto lines = dealLines(hand, list, 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].overLimit);   // 4 of a plain card
  EXPECT_FALSE(lines[1].overLimit);  // 6 of a horde card
  // The empty slot and the unknown id are not counted, which leaves 2.
  const auto stats = squadStatistics(slots({"101", "101", nullptr, "unknown"}), list);
  EXPECT_EQ(stats[0][0].label, "В отряде карт:");
  EXPECT_EQ(stats[0][0].value, "2");
}
