#include "collection/filter_options.h"

#include <gtest/gtest.h>

#include "stores/store_documents.h"

using namespace zyrk::core;
namespace fo = zyrk::core::filter_options;

namespace {
CardConstants constants() {
  return *CardConstants::fromJson(Json::parse(R"({"sets":{"30":"В","10":"А","20":"Б"},"sets_rotated":["10"],
    "rarities":{},"colors":{},"eliteness":{},"alternatives":{},"user_alternatives":[],"creature_types":{},
    "collection_counts":{},"orders":{},"art_suffix":{},"icons":{},"tag_colors":{},"tts_options":{}})"));
}
}  // namespace

TEST(FilterOptions, TicksFoldsAndZoom) {
  Json group = defaultSettings()["collection_options"];
  fo::toggle(group, "sets", "10", true);
  fo::toggle(group, "sets", "10", true);
  fo::toggle(group, "sets", "20", true);
  fo::toggle(group, "sets", "10", false);
  EXPECT_EQ(group["sets"].dump(), R"(["20"])");
  fo::fold(group, "sets", true);
  EXPECT_EQ(group["details_sets"], true);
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
  fo::chooseOrder(group, "num");
  EXPECT_EQ(group["sortAsc"], -1);
}

TEST(FilterOptions, ResetKeepsTheDisplayAndSelectsCurrentSetsInTheDeckBuilder) {
  Json builder = defaultSettings()["deckbuilding_options"];
  builder["cardSize"] = 220;
  builder["showCount"] = true;
  builder["colors"] = Json::array({"1"});
  fo::setPool(builder, true, "Моя колода", {"10001", "10001"});
  EXPECT_EQ(builder["cardPool"].dump(), R"(["10001","10001"])");
  fo::reset(builder, "deckbuilding_options", constants());
  Json expected = defaultSettings()["deckbuilding_options"];
  expected["cardSize"] = 220;
  expected["showCount"] = true;
  expected["sets"] = Json::array({"20", "30"});
  EXPECT_EQ(builder, expected);
  EXPECT_FALSE(builder.contains("useCardPool"));

  Json encyclopedia = defaultSettings()["collection_options"];
  encyclopedia["sets"] = Json::array({"10"});
  fo::reset(encyclopedia, "collection_options", constants());
  EXPECT_EQ(encyclopedia["sets"], Json::array());

  fo::setPool(builder, false, "", {});
  EXPECT_EQ(builder["cardPoolName"], nullptr);
  EXPECT_EQ(builder["cardPool"], Json::array());
}
