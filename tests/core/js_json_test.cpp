#include "common/js_json.h"

#include <gtest/gtest.h>

using namespace zyrk::core;

namespace {
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}
}  // namespace

TEST(JsJson, ParsedObjectsWalkIntegerKeysFirstInNumericOrderThenInsertionOrder) {
  const Json object = Json::parse(R"({"b":1,"10":2,"a":3,"2":4,"01":5,"-1":6,"4294967295":7,"4294967294":8,"0":9})");
  const std::vector<std::string> expected = {"0", "2", "10", "4294967294", "b", "a", "01", "-1", "4294967295"};
  EXPECT_EQ(keysOf(object), expected);
  EXPECT_EQ(object.dump(), R"({"0":9,"2":4,"10":2,"4294967294":8,"b":1,"a":3,"01":5,"-1":6,"4294967295":7})");
}

TEST(JsJson, AssignedKeysTakeTheirJavaScriptPlaceAndExistingKeysKeepTheirs) {
  Json object = Json::object();
  object["name"] = "x";
  object["30"] = 1;
  object["id"] = "y";
  object["5"] = 2;
  object["name"] = "z";  // an existing key keeps its place
  object.emplace("7", 3);
  EXPECT_EQ(object.dump(), R"({"5":2,"7":3,"30":1,"name":"z","id":"y"})");
  object.erase("7");
  object["6"] = 4;
  EXPECT_EQ(keysOf(object), (std::vector<std::string>{"5", "6", "30", "name", "id"}));

  Json merged = Json::parse(R"({"b":1})");
  merged.update(Json::parse(R"({"3":1,"a":2,"1":3})"));
  EXPECT_EQ(merged.dump(), R"({"1":3,"3":1,"b":1,"a":2})");
}

TEST(JsJson, TruthinessFollowsJavaScript) {
  struct Case {
    const char* json;
    bool truthy;
  };
  const Case cases[] = {{"null", false}, {"false", false}, {"true", true}, {"0", false},
                        {"1", true},     {"-1", true},     {"0.0", false}, {"0.5", true},
                        {"\"\"", false}, {"\"0\"", true},  {"[]", true},   {"{}", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(truthy(Json::parse(c.json)), c.truthy);
  }
}

TEST(JsJson, LooksUpEveryKindOfKeyInALargeObject) {
  Json object = Json::object();
  for (int i = 2000; i > 0; --i) {
    object[std::to_string(i)] = i;
    object[std::to_string(i) + "alt"] = -i;
  }
  object["007"] = "leading zero";
  ASSERT_EQ(object.size(), 4001u);
  EXPECT_EQ(object.begin().key(), "1");
  EXPECT_EQ(object.at("1500"), 1500);
  EXPECT_EQ(object.at("1500alt"), -1500);
  EXPECT_EQ(object.at("007"), "leading zero");
  EXPECT_EQ(object.at("7"), 7);  // not the same key as "007"
  EXPECT_FALSE(object.contains("2001"));
  EXPECT_TRUE(object.contains("2000"));
  EXPECT_EQ(object.count("999alt"), 1u);
  EXPECT_THROW((void)object.at("3000"), Json::out_of_range);
  const Json& constant = object;
  EXPECT_EQ(constant["42"], 42);
  EXPECT_EQ(Json::parse(object.dump()), object);
}
