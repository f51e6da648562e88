/*
 * Exercises the edits behind the filter panels of the collection and the deck builder, each
 * applied in place to a JSON settings group copied from defaultSettings(). The first tests check
 * the values an edit leaves behind. The last two run tables of edits and check the returned flag:
 * false must mean the group is unchanged down to its dump, true that a member took a new value.
 * Resets also take the card constants, since the deck builder's default sets depend on which sets
 * have rotated out.
 */
#include "collection/filter_options.h"

#include <gtest/gtest.h>

#include <functional>

#include "stores/store_documents.h"

using namespace zyrk::core;
namespace fo = zyrk::core::filter_options;

namespace {
// Three sets are listed out of numeric order and "10" is marked as rotated, so a reset has both an
// order to settle and a set to leave out. The result of fromJson is dereferenced unchecked, so
// this JSON has to stay acceptable to it.
CardConstants constants() {
  return *CardConstants::fromJson(Json::parse(R"({"sets":{"30":"В","10":"А","20":"Б"},"sets_rotated":["10"],
    "rarities":{},"colors":{},"eliteness":{},"alternatives":{},"user_alternatives":[],"creature_types":{},
    "collection_counts":{},"orders":{},"art_suffix":{},"icons":{},"tag_colors":{},"tts_options":{}})"));
}
}  // namespace

TEST(FilterOptions, TicksFoldsAndZoom) {
  Json group = defaultSettings()["collection_options"];
  fo::toggle(group, "sets", "10", true);
  // Ticking "10" a second time must not store it twice; otherwise the single untick below would
  // leave a copy behind.
  fo::toggle(group, "sets", "10", true);
  fo::toggle(group, "sets", "20", true);
  fo::toggle(group, "sets", "10", false);
  EXPECT_EQ(group["sets"].dump(), R"(["20"])");
  fo::fold(group, "sets", true);
  EXPECT_EQ(group["details_sets"], true);
  // Twenty steps of 10 would pass 300 from the default size, so the result shows the upper bound.
  // The thirty steps down would reach 0 from 300, but stop at 80.
  for (int i = 0; i < 20; ++i) fo::zoom(group, 10);
  EXPECT_EQ(group["cardSize"], 300);
  for (int i = 0; i < 30; ++i) fo::zoom(group, -10);
  EXPECT_EQ(group["cardSize"], 80);
}

TEST(FilterOptions, ChoosingAnOrderTwiceFlipsIt) {
  Json group = defaultSettings()["collection_options"];  // "num", 1
  fo::chooseOrder(group, "name");
  EXPECT_EQ(group["sortOrder"], "name");
  EXPECT_EQ(group["sortAsc"], -1);
  fo::chooseOrder(group, "name");
  EXPECT_EQ(group["sortAsc"], 1);
  // The sign goes -1, 1, -1 over the three calls, so moving back to "num" does not restore the
  // ascending 1 it started with.
  fo::chooseOrder(group, "num");
  EXPECT_EQ(group["sortAsc"], -1);
}

TEST(FilterOptions, ResetKeepsTheDisplayAndSelectsCurrentSetsInTheDeckBuilder) {
  Json builder = defaultSettings()["deckbuilding_options"];
  builder["cardSize"] = 220;
  builder["showCount"] = true;
  builder["colors"] = Json::array({"1"});
  // The pool is a list and not a set: the same id given twice is kept twice, as two copies of a
  // card.
  fo::setPool(builder, true, "Моя колода", {"10001", "10001"});
  EXPECT_EQ(builder["cardPool"].dump(), R"(["10001","10001"])");
  fo::reset(builder, "deckbuilding_options", constants());
  Json expected = defaultSettings()["deckbuilding_options"];
  expected["cardSize"] = 220;
  expected["showCount"] = true;
  // Set "10" is rotated, which leaves "20" and "30", in numeric order although the constants name
  // "30" first.
  expected["sets"] = Json::array({"20", "30"});
  EXPECT_EQ(builder, expected);
  EXPECT_FALSE(builder.contains("useCardPool"));

  Json encyclopedia = defaultSettings()["collection_options"];
  // The same reset on the collection group empties the set list instead of choosing the current
  // sets, so the group name passed in decides the outcome.
  encyclopedia["sets"] = Json::array({"10"});
  fo::reset(encyclopedia, "collection_options", constants());
  EXPECT_EQ(encyclopedia["sets"], Json::array());

  // Ending pool mode writes a null name and an empty list rather than removing the two members.
  fo::setPool(builder, false, "", {});
  EXPECT_EQ(builder["cardPoolName"], nullptr);
  EXPECT_EQ(builder["cardPool"], Json::array());
}

TEST(FilterOptions, EditsThatChangeNothingReportFalseAndCreateNoMembers) {
  // A deck builder group with pool mode off, "Сет" folded, the largest tiles and no "icons" list.
  Json settled = defaultSettings()["deckbuilding_options"];
  settled.erase("icons");
  settled["sets"] = Json::array({"10"});
  settled["details_sets"] = false;
  settled["cardSize"] = 300;
  // Done here once so that the table's own "ending pool mode" row finds nothing left to change.
  // The reset group below is prepared the same way for the row that resets it again.
  fo::setPool(settled, false, "", {});
  Json reset = settled;
  fo::reset(reset, "deckbuilding_options", constants());
  const struct {
    const char* label;
    // A reference to one of the two groups above, which must outlive the table. Each row edits its
    // own copy, so rows cannot affect one another.
    const Json& group;
    std::function<bool(Json&)> edit;
  } cases[] = {
      {"unticking a value not ticked", settled, [](Json& g) { return fo::toggle(g, "colors", "3", false); }},
      {"unticking in a list the group lacks", settled, [](Json& g) { return fo::toggle(g, "icons", "uniq", false); }},
      {"ticking a value already ticked", settled, [](Json& g) { return fo::toggle(g, "sets", "10", true); }},
      {"folding a folded section", settled, [](Json& g) { return fo::fold(g, "sets", false); }},
      {"zooming in at the largest size", settled, [](Json& g) { return fo::zoom(g, 10); }},
      {"ending pool mode that is off", settled, [](Json& g) { return fo::setPool(g, false, "", {}); }},
      {"resetting a reset group", reset, [](Json& g) { return fo::reset(g, "deckbuilding_options", constants()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Json group = c.group;
    EXPECT_FALSE(c.edit(group));
    // Comparing dumps also catches a member created by a mere lookup, such as an empty "icons"
    // list, and a change in member order.
    EXPECT_EQ(group.dump(), c.group.dump());
  }
}

TEST(FilterOptions, EditsThatChangeReportTrue) {
  const struct {
    const char* label;
    std::function<bool(Json&)> edit;
    const char* member;
    const char* value;
  } cases[] = {
      {"ticking a value", [](Json& g) { return fo::toggle(g, "colors", "3", true); }, "colors", R"(["3"])"},
      {"unticking a ticked value", [](Json& g) { return fo::toggle(g, "sets", "10", false); }, "sets", "[]"},
      {"unfolding", [](Json& g) { return fo::fold(g, "sets", true); }, "details_sets", "true"},
      {"choosing the current order flips it", [](Json& g) { return fo::chooseOrder(g, "num"); }, "sortAsc", "-1"},
      {"zooming out", [](Json& g) { return fo::zoom(g, -10); }, "cardSize", "170"},
      {"starting pool mode", [](Json& g) { return fo::setPool(g, true, "Пул", {"1"}); }, "cardPool", R"(["1"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Json group = defaultSettings()["collection_options"];
    // Gives the untick row a value to remove. The other rows start from plain defaults: zooming
    // out by 10 ends at 170, so the default tile size is 180.
    group["sets"] = Json::array({"10"});
    EXPECT_TRUE(c.edit(group));
    EXPECT_EQ(group[c.member].dump(), c.value);
  }
}
