/*
 * Shows how addon files are named and merged into the card list and the constants. deepMerge lays
 * one JSON document over another in place, and mergeAddons is checked for the cards it appends and
 * the constants it extends.
 */
#include "cards/addons.h"

#include <gtest/gtest.h>

using namespace zyrk::core;

// The addon prefix, a hyphen after it and the extension are dropped; when nothing is left, as in
// addon-.json, the name is basic.
TEST(Addons, DisplayNames) {
  EXPECT_EQ(addonDisplayName("addon-test.json"), "test");
  EXPECT_EQ(addonDisplayName("addon.json"), "basic");
  EXPECT_EQ(addonDisplayName("addontest.json"), "test");
  EXPECT_EQ(addonDisplayName("addon-.json"), "basic");
}

TEST(Addons, DeepMergeMergesObjectsAndArraysByIndex) {
  struct Case {
    const char* target;
    const char* source;
    const char* merged;
  };
  // A source array overwrites from index 0 and a longer target keeps its tail. An object over an
  // array is read by index: member 3 on a two-element array pads index 2 with null, and member x
  // is ignored.
  const Case cases[] = {
      {R"({"a":[1,2,3,4,5]})", R"({"a":[9,8]})", R"({"a":[9,8,3,4,5]})"},
      {R"({"a":{"x":1,"y":{"z":2}}})", R"({"a":{"y":{"w":3},"v":4}})", R"({"a":{"x":1,"y":{"z":2,"w":3},"v":4}})"},
      {R"({"a":5})", R"({"a":{"b":1}})", R"({"a":5})"},        // a truthy plain value stays
      {R"({"a":0})", R"({"a":{"b":1}})", R"({"a":{"b":1}})"},  // a falsy one gives way
      {R"({"a":null})", R"({"a":[1]})", R"({"a":[1]})"},
      {R"({"a":{"b":1}})", R"({"a":7})", R"({"a":7})"},  // plain source values replace
      {R"({"sets":{"10":"A"}})", R"({"sets":{"1000":"T"}})", R"({"sets":{"10":"A","1000":"T"}})"},
      {R"([1,2])", R"(5)", R"(5)"},
      // An object's index-like members reach the array's elements, far ones are skipped.
      {R"({"sets_rotated":[10,20]})", R"({"sets_rotated":{"1":30,"3":40,"x":50}})",
       R"({"sets_rotated":[10,30,null,40]})"},
      {R"({"sets_rotated":[10]})", R"({"sets_rotated":{"4000000000":1,"65536":2,"0":3}})", R"({"sets_rotated":[3]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    Json target = Json::parse(c.target);
    deepMerge(target, Json::parse(c.source));
    EXPECT_EQ(target.dump(), c.merged);
  }
}

TEST(Addons, MergeAppendsCardsAsTheyAreAndRecordsSetPaths) {
  std::vector<CardRecord> records = *expandAlts(Json::parse(R"([{"id":"10001","alts":["alt"]}])"));
  Json constants = Json::parse(R"({"sets":{"10":"А"},"tts_options":{"path":"base/"}})");
  const std::vector<Json> addons = {
      Json::parse(R"({"cards":[{"id":"1000001","alts":["alt"]}],
                      "const":{"sets":{"1000":"Тест"},"tts_options":{"path":"addon/"}}})"),
      Json::parse(R"({"const":{"sets":{"1001":"Без пути"}}})"),
  };
  ASSERT_TRUE(mergeAddons(records, constants, addons).has_value());
  ASSERT_EQ(records.size(), 3u);  // the addon card is not expanded
  EXPECT_EQ(recordToJson(records[2]).dump(), R"({"id":"1000001","alts":["alt"]})");
  // The base path is kept and the addon's path is filed under its set, 1000; set 1001 gets no
  // entry because its addon names no path.
  EXPECT_EQ(
      constants.dump(),
      R"({"sets":{"10":"А","1000":"Тест","1001":"Без пути"},"tts_options":{"path":"base/","set_path":{"1000":"addon/"}}})");

  Json again = Json::parse(R"({"tts_options":{}})");
  EXPECT_FALSE(mergeAddons(records, again, {Json::parse("[1]")}).has_value());
  // The merge fails on an addon that is not an object, yet set_path exists by then: a failed call
  // can leave the constants changed.
  EXPECT_EQ(again["tts_options"]["set_path"], Json::object());
}
