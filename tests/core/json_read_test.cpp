/*
 * Checks how JSON text becomes a Json value: the order its keys come out in, the nesting limit and
 * the wording of errors. Two helpers build text of a chosen depth, and the tests pass that or
 * literal text to readJson, then compare the value or the error message. The last test goes
 * through readJsonFile, which puts a file name before the error.
 */
#include "common/json_read.h"

#include <gtest/gtest.h>

using namespace zyrk::core;

namespace {

std::string nestedArrays(std::size_t depth, bool closed) {
  return std::string(depth, '[') + (closed ? std::string(depth, ']') : std::string());
}

// The innermost value is a plain 1, so depth counts objects alone: 2 gives {"a":{"a":1}}.
std::string nestedObjects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
  text += "1";
  return text + std::string(depth, '}');
}

}  // namespace

TEST(JsonRead, KeepsJavaScriptKeyOrder) {
  const auto value = readJson(R"({"b":1,"10":2,"a":{"z":1,"3":2},"2":[4,{"y":null,"1":true}]})");
  ASSERT_TRUE(value.has_value()) << value.error().message;
  // Whole-number keys come first in ascending order, 2 before 10, and the others keep their order
  // in the text, b before a. Nested objects follow the same rule.
  EXPECT_EQ(value->dump(), R"({"2":[4,{"1":true,"y":null}],"10":2,"b":1,"a":{"3":2,"z":1}})");
}

TEST(JsonRead, ALimitedFileOfOneObjectWithManyKeysReadsInJavaScriptOrder) {
  const auto object = [](int keys, const auto& keyAt) {
    std::string text = "[{";
    for (int i = 0; i < keys; ++i) text += (i ? ",\"" : "\"") + keyAt(i) + "\":" + std::to_string(i);
    return text + "}]";
  };
  constexpr int kKeys = 50'000;
  struct Case {
    const char* label;
    std::string text;
    std::string first, last;
    std::size_t size;
  };
  // In the last case i runs to 99999 and i / 4 to 24999, so i = 0..3 writes k0, 49999, k0, 49999.
  // That leaves 25000 names and the numbers 25000 to 49999, which is kKeys distinct keys.
  const Case cases[] = {
      {"named keys", object(kKeys, [](int i) { return "k" + std::to_string(i); }), "k0", "k49999", kKeys},
      {"numbers descending", object(kKeys, [](int i) { return std::to_string(kKeys - 1 - i); }), "0", "49999", kKeys},
      {"numbers after names, each twice",
       object(2 * kKeys, [](int i) { return i % 2 ? std::to_string(kKeys - 1 - i / 4) : "k" + std::to_string(i / 4); }),
       "25000", "k24999", kKeys},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto value = readJson(c.text);
    ASSERT_TRUE(value.has_value()) << value.error().message;
    const Json& read = (*value)[0];
    ASSERT_EQ(read.size(), c.size);
    EXPECT_EQ(read.begin().key(), c.first);
    EXPECT_EQ(std::prev(read.end()).key(), c.last);
    EXPECT_EQ(Json::parse(read.dump()), read);
  }
}

TEST(JsonRead, RefusesNestingPastTheLimitWithoutBuildingIt) {
  struct Case {
    const char* label;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"arrays at the limit", nestedArrays(kMaxJsonDepth, true), true},
      {"objects at the limit", nestedObjects(kMaxJsonDepth), true},
      {"arrays one past the limit", nestedArrays(kMaxJsonDepth + 1, true), false},
      {"objects one past the limit", nestedObjects(kMaxJsonDepth + 1), false},
      {"100000 unclosed arrays", nestedArrays(100000, false), false},
      {"100000 closed arrays", nestedArrays(100000, true), false},
      {"100000 objects", nestedObjects(100000), false},
      {"deep inside a store", R"({"settings":{"x":)" + nestedArrays(100000, true) + "}}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto value = readJson(c.text);
    EXPECT_EQ(value.has_value(), c.accepted);
    // The check above does not stop the loop, so error() is read only when there is an error.
    if (!c.accepted && !value) {
      EXPECT_EQ(value.error().message, "слишком глубокая вложенность JSON (больше 256 уровней)");
    }
  }
}

TEST(JsonRead, SyntaxErrorsCarryTheParsersPlaceWithoutItsTag) {
  for (const char* text : {"{", "[1,]", "[] x", "", "{\"a\" 1}", "\"\xff\""}) {
    SCOPED_TRACE(text);
    const auto value = readJson(text);
    ASSERT_FALSE(value.has_value());
    EXPECT_TRUE(value.error().message.starts_with("parse error at line 1, column ")) << value.error().message;
  }
}

TEST(JsonRead, AFileNameLeadsTheMessage) {
  EXPECT_EQ(readJsonFile("user_cards.json", R"({"cards":{}})").value(), Json::parse(R"({"cards":{}})"));
  EXPECT_TRUE(readJsonFile("user_cards.json", "{")
                  .error()
                  .message.starts_with("user_cards.json: невалидный JSON: parse error at line 1, column 2: "));
  // These arrays are also unclosed, yet the depth message is the one reported, and without the
  // words that introduce a syntax error.
  EXPECT_EQ(readJsonFile("user_cards.json", nestedArrays(300, false)).error().message,
            "user_cards.json: слишком глубокая вложенность JSON (больше 256 уровней)");
}
