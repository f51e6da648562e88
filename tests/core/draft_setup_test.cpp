/*
 * Checks the rules that keep the draft setup form's options valid. Tests start from the default
 * options, and normaliseSetup puts right what is missing or out of range before single edits are
 * tried. Both it and the setters return true only when they changed something. The people in a
 * room, the chosen role and the variant decide how many bots are allowed and whether a draft can
 * start.
 */
#include "limited/draft_setup.h"

#include <gtest/gtest.h>

#include "stores/store_documents.h"

using namespace zyrk::core;
using namespace zyrk::core::draft;

namespace {

// Returns by value, so each test may change its options without touching another's.
Json defaults() {
  return defaultSettings()["draft_options"];
}

TEST(DraftSetup, OpeningTheFormPutsOldAndMissingValuesRight) {
  struct Case {
    const char* label;
    Json stored;  // members over the defaults; null removes one
    SetupRoom room;
    Json expected;  // members after opening
  };
  // The bot limits come from 16 seats: one player leaves 15, and 10 people in a room leave 6. A
  // stored count of 5 players gives 4 bots, since one seat is the user's own.
  const std::vector<Case> cases = {
      {"no mode is the learning mode", {{"show_score", nullptr}}, {}, {{"show_score", "1"}}},
      {"the old tournament value", {{"show_score", "3"}}, {}, {{"show_score", "2"}}},
      {"the old model code", {{"method", "user"}}, {}, {{"method", "motd"}}},
      {"too many bots", {{"bots", 40}}, {}, {{"bots", 15}}},
      {"negative bots for a host role", {{"bots", -3}}, {}, {{"bots", 0}}},
      {"no bots for a player who joins", {{"bots", 0}, {"online_mode", "join"}}, {}, {{"bots", 1}}},
      {"no bot count: the last game's seats", {{"bots", nullptr}, {"players", 5}}, {}, {{"bots", 4}}},
      {"no bot count and no seats", {{"bots", nullptr}, {"players", nullptr}}, {}, {{"bots", 7}}},
      {"a room with 10 people leaves 6 seats", {{"bots", 9}}, {.active = true, .humans = 10}, {{"bots", 6}}},
      {"short slot list grows to six", {{"boosters_set", {"10"}}}, {}, {{"boosters_set", {"10", "", "", "", "", ""}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Json options = defaults();
    // Null erases the member instead of storing null, so normaliseSetup meets a key that is really
    // absent.
    for (const auto& [key, value] : c.stored.items()) {
      if (value.is_null())
        options.erase(key);
      else
        options[key] = value;
    }
    EXPECT_TRUE(normaliseSetup(options, c.room));
    // Only the listed members are compared. A missing one reads as null through operator[] and
    // fails the check.
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(options[key], value) << key;
    // A second opening finds nothing to change.
    EXPECT_FALSE(normaliseSetup(options, c.room));
  }
  Json training = defaults();
  // An empty mode is a choice of its own and must survive, unlike a missing one, which becomes
  // "1".
  training["show_score"] = "";
  normaliseSetup(training, {});
  EXPECT_EQ(training["show_score"], "");
}

TEST(DraftSetup, EditsTakeOnlyOfferedValues) {
  Json options = defaults();
  normaliseSetup(options, {});
  const std::vector<int> offered = {10, 40, 50};
  EXPECT_TRUE(setVariant(options, "siled"));
  EXPECT_FALSE(setVariant(options, "cube"));
  EXPECT_EQ(options["variant"], "siled");
  EXPECT_EQ(slotCount(options), 6u);
  EXPECT_TRUE(setMode(options, ""));
  EXPECT_FALSE(setMode(options, "3"));
  EXPECT_TRUE(setMethod(options, "halvor"));
  EXPECT_FALSE(setMethod(options, "user"));
  // False covers both a refused value and one already set, so a caller cannot tell them apart by
  // the result: 16 is over the limit, while the second 3 changes nothing.
  EXPECT_TRUE(setBots(options, 3, {}));
  EXPECT_FALSE(setBots(options, 16, {}));
  EXPECT_FALSE(setBots(options, 3, {}));  // unchanged

  EXPECT_TRUE(setSlot(options, 5, "10", offered));  // sealed's sixth select
  EXPECT_TRUE(setSlot(options, 1, "", offered));
  EXPECT_FALSE(setSlot(options, 0, "", offered));    // the first slot always holds a set
  EXPECT_FALSE(setSlot(options, 2, "21", offered));  // not a booster set
  EXPECT_FALSE(setSlot(options, 6, "10", offered));
  // Slots 0 and 2 still hold their defaults, so the refused edits left no trace.
  EXPECT_EQ(options["boosters_set"], Json({"40", "", "50", "", "", "10"}));
  // The variant decides which slots can be edited: index 4 exists among the six of "siled" but not
  // among the four of "draft".
  setVariant(options, "draft");
  EXPECT_EQ(slotCount(options), 4u);
  EXPECT_FALSE(setSlot(options, 4, "10", offered));
}

TEST(DraftSetup, BotsRangeAndStartFollowTheRoleAndTheRoom) {
  Json options = defaults();
  EXPECT_EQ(botsRange(options, {}).min, 0);  // no role chosen reads as a host
  EXPECT_EQ(botsRange(options, {}).max, 15);
  options["online_mode"] = "join";
  EXPECT_EQ(botsRange(options, {}).min, 1);
  // An active room overrides the role: the minimum falls to 0 even for "join", and 3 people leave
  // 13 of the 16 seats.
  EXPECT_EQ(botsRange(options, {.active = true, .humans = 3}).min, 0);
  EXPECT_EQ(botsRange(options, {.active = true, .humans = 3}).max, 13);

  // With no bots a draft needs a second person, but "siled" can start with one player alone.
  options["bots"] = 0;
  EXPECT_FALSE(startPossible(options, {}));
  EXPECT_TRUE(startPossible(options, {.active = true, .humans = 2}));
  options["variant"] = "siled";
  EXPECT_TRUE(startPossible(options, {}));
}

TEST(DraftSetup, BoosterSetsAreTheMultiplesOfTenInOrder) {
  // The order is numeric: 1000 comes last, where sorting as text would put it before 40.
  const auto sets =
      boosterSets({{50, "Пятый"}, {21, "Дополнение"}, {10, "Первый"}, {1000, "Промо"}, {40, "Четвёртый"}});
  ASSERT_EQ(sets.size(), 4u);
  EXPECT_EQ(sets[0].first, 10);
  EXPECT_EQ(sets[1].first, 40);
  EXPECT_EQ(sets[3].first, 1000);
}

TEST(DraftSetup, GridsZoomByTenBetween80And300) {
  Json options = defaults();
  // Without stored sizes each grid falls back to its own default, and zooming one leaves the
  // others alone.
  options.erase("cardSize");
  EXPECT_EQ(gridSize(options, "booster"), 180);
  EXPECT_EQ(gridSize(options, "deck"), 160);
  EXPECT_TRUE(zoomGrid(options, "booster", 10));
  EXPECT_EQ(gridSize(options, "booster"), 190);
  EXPECT_EQ(gridSize(options, "side"), 130);
  // Five steps take 130 down to 80. The other 25 must stay at that limit.
  for (int i = 0; i < 30; ++i) zoomGrid(options, "side", -10);
  EXPECT_EQ(gridSize(options, "side"), 80);
  EXPECT_FALSE(zoomGrid(options, "side", -10));
  // A step past the limit is cut short but still counts as a change: 295 + 10 stops at 300 and
  // returns true.
  options["cardSize"]["deck"] = 295;
  EXPECT_TRUE(zoomGrid(options, "deck", 10));
  EXPECT_EQ(gridSize(options, "deck"), 300);
  EXPECT_FALSE(zoomGrid(options, "hand", 10));
}

}  // namespace
