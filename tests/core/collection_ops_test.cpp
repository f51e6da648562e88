/*
 * Checks the edits of a card collection, a JSON map from printing id to an entry with copy counts
 * and prices, overall and per variant. An edit changes the map in place and returns whether it
 * changed anything, so the two tables of edits parse the same collection afresh for each case and
 * check the dumped text as well as the result. The other tests cover the favourites list, the
 * reading of typed and stored numbers and the strict comparison of JSON values.
 */
#include "collection/collection_ops.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace zyrk::core;
namespace ops = zyrk::core::collection;

TEST(CollectionOps, CopiesAndTotals) {
  Json cards = Json::object();
  ops::removeCopy(cards, "10001");  // nothing to remove: no entry is made
  EXPECT_EQ(cards.dump(), "{}");
  ops::addCopy(cards, "10001");
  ops::addCopy(cards, "10001");
  EXPECT_EQ(cards.dump(), R"({"10001":{"count":{"":2}}})");
  ops::setTotal(cards, "10002", 0);  // digit 0 keeps the entry
  ops::addCopy(cards, "10002");
  EXPECT_EQ(cards["10002"].dump(), R"({"count":{"":1}})");
  // Total 1 drops to 0 on the first removal; the second finds no copy to take and must not go to
  // -1. The entry itself stays.
  ops::removeCopy(cards, "10002");
  ops::removeCopy(cards, "10002");
  EXPECT_EQ(cards["10002"].dump(), R"({"count":{"":0}})");
}

TEST(CollectionOps, SimpleEditorVariantsAddToTheTotal) {
  Json cards = Json::parse(R"({"10001":{"count":{"":2}}})");
  // Ticking adds one copy to the variant and one to the total, 2 to 3. Unticking takes the
  // variant's count back off the total and erases its member, so the text returns to where it
  // began.
  ops::tickVariant(cards, "10001", "t0");
  EXPECT_EQ(cards.dump(), R"({"10001":{"count":{"":3,"t0":1}}})");
  ops::untickVariant(cards, "10001", "t0");
  EXPECT_EQ(cards.dump(), R"({"10001":{"count":{"":2}}})");
  // A variant count set directly makes the total the sum of the variants, so the earlier 2 gives
  // way to 5. Unticking then subtracts those 5 and leaves 0, not the former 2.
  ops::setVariantCount(cards, "10001", "sign", 5);
  ops::untickVariant(cards, "10001", "sign");  // the total was the sum, 5
  EXPECT_EQ(cards["10001"]["count"].dump(), R"({"":0})");
}

TEST(CollectionOps, DetailedEditorSumsCountsAndTakesTheLowestPrice) {
  Json cards = Json::object();
  ops::setVariantCount(cards, "20005alt", "t0", 2);
  ops::setVariantCount(cards, "20005alt", "sign", 1);
  EXPECT_EQ(cards["20005alt"]["count"].dump(), R"({"t0":2,"":3,"sign":1})");  // members in the order made
  ops::setVariantPrice(cards, "20005alt", "t0", 150);
  ops::setVariantPrice(cards, "20005alt", "sign", 100);
  EXPECT_EQ(cards["20005alt"]["costs"][""], 100);
  // A price of 0 is a real price and becomes the lowest; it is not skipped as if no price were
  // set.
  ops::setVariantPrice(cards, "20005alt", "t0", 0);
  EXPECT_EQ(cards["20005alt"]["costs"][""], 0);

  Json priced = Json::object();
  ops::setPrice(priced, "30001", 250);  // a price set first gives the entry a costs map
  EXPECT_EQ(priced.dump(), R"({"30001":{"count":{},"costs":{"":250}}})");
}

TEST(CollectionOps, TypedNumbers) {
  // Reading skips a leading space, takes a sign and the digits after it and stops at the first
  // other character, so "1.5" gives 1. Text that does not begin with a number gives 0 instead of
  // an error.
  const std::pair<const char*, std::int64_t> cases[] = {{"12", 12}, {" 7", 7},  {"3abc", 3}, {"abc", 0},
                                                        {"", 0},    {"-4", -4}, {"+9", 9},   {"1.5", 1}};
  for (const auto& [text, value] : cases) EXPECT_EQ(parseWhole(text), value) << text;
}

TEST(Favourites, ToggleTwiceRestoresAndAlternatesStandAlone) {
  Json featured = Json::parse(R"({"":["10001"]})");
  toggleFavourite(featured, "10002alt");
  EXPECT_EQ(featured.dump(), R"({"":["10001","10002alt"]})");
  toggleFavourite(featured, "10002alt");
  EXPECT_EQ(featured.dump(), R"({"":["10001"]})");
  Json empty = Json::object();
  toggleFavourite(empty, "1");
  EXPECT_EQ(empty.dump(), R"({"":["1"]})");
}

namespace {
// Printings with a plain total, total 0, a price without counts, variants that sum to the total,
// a full total and a total beyond the range of whole numbers.
const char* const kCollection = R"({"10001":{"count":{"":2,"t0":1},"costs":{"":50,"t0":50}},"10002":{"count":{"":0}},
  "10003alt":{"costs":{"":5}},"10004":{"count":{"":3,"t0":2,"sign":1}},"10005":{"count":{"":1000}},
  "10006":{"count":{"":1e30}}})";

struct EditCase {
  const char* label;
  std::function<bool(Json&)> edit;
};
}  // namespace

TEST(CollectionOps, EditsThatChangeNothingReportFalseAndLeaveTheMapAlone) {
  // An edit past a limit is refused whole, not cut down to fit. In entry 10004, t0 at the maximum
  // of 1000 plus sign at 1 would sum to 1001, so t0 keeps its 2.
  const EditCase cases[] = {
      {"removing a copy of a printing not collected", [](Json& c) { return ops::removeCopy(c, "99999"); }},
      {"removing a copy at total 0", [](Json& c) { return ops::removeCopy(c, "10002"); }},
      {"removing a copy from an entry without counts", [](Json& c) { return ops::removeCopy(c, "10003alt"); }},
      {"setting the same total", [](Json& c) { return ops::setTotal(c, "10001", 2); }},
      {"setting a total above the maximum", [](Json& c) { return ops::setTotal(c, "10001", 5'000'000); }},
      {"a total above the maximum creates no entry", [](Json& c) { return ops::setTotal(c, "99999", 1001); }},
      {"adding a copy to a full printing", [](Json& c) { return ops::addCopy(c, "10005"); }},
      {"a total beyond the range counts as full", [](Json& c) { return ops::addCopy(c, "10006"); }},
      {"ticking a variant of a full printing", [](Json& c) { return ops::tickVariant(c, "10005", "t0"); }},
      {"unticking a variant that is not ticked", [](Json& c) { return ops::untickVariant(c, "10001", "sign"); }},
      {"setting the same variant count", [](Json& c) { return ops::setVariantCount(c, "10004", "t0", 2); }},
      {"a variant count above the maximum",
       [](Json& c) { return ops::setVariantCount(c, "10004", "t0", ops::kMaxCopies + 1); }},
      {"variant counts summing above the maximum",
       [](Json& c) { return ops::setVariantCount(c, "10004", "t0", ops::kMaxCopies); }},
      {"setting the same price", [](Json& c) { return ops::setPrice(c, "10001", 50); }},
      {"setting the same variant price", [](Json& c) { return ops::setVariantPrice(c, "10001", "t0", 50); }},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.label);
    Json cards = Json::parse(kCollection);
    // The text is compared too, because an edit could return false and still have added an empty
    // entry or rewritten a number such as 1e30.
    const std::string before = cards.dump();
    EXPECT_FALSE(c.edit(cards));
    EXPECT_EQ(cards.dump(), before);
  }
}

TEST(CollectionOps, EditsThatChangeReportTrue) {
  // `entry` is the exact text of the edited entry, member order included. Here the limits are
  // tried from the allowed side: t0 at 999 plus sign at 1 makes exactly 1000. Unticking a variant
  // removes its count but leaves its price.
  const struct {
    const char* label;
    std::function<bool(Json&)> edit;
    const char* id;
    const char* entry;
  } cases[] = {
      {"a first copy creates the entry", [](Json& c) { return ops::addCopy(c, "99999"); }, "99999",
       R"({"count":{"":1}})"},
      {"a total of exactly the maximum", [](Json& c) { return ops::setTotal(c, "10001", ops::kMaxCopies); }, "10001",
       R"({"count":{"":1000,"t0":1},"costs":{"":50,"t0":50}})"},
      {"total 0 of a printing not collected keeps an entry", [](Json& c) { return ops::setTotal(c, "99999", 0); },
       "99999", R"({"count":{"":0}})"},
      {"a total written as 2.0 is rewritten as 2", [](Json& c) { return ops::setTotal(c, "10007", 2); }, "10007",
       R"({"count":{"":2}})"},
      {"a price on an entry without counts", [](Json& c) { return ops::setPrice(c, "10003alt", 7); }, "10003alt",
       R"({"costs":{"":7},"count":{}})"},
      {"variant counts summing to the maximum",
       [](Json& c) { return ops::setVariantCount(c, "10004", "t0", ops::kMaxCopies - 1); }, "10004",
       R"({"count":{"":1000,"t0":999,"sign":1}})"},
      {"unticking a ticked variant", [](Json& c) { return ops::untickVariant(c, "10001", "t0"); }, "10001",
       R"({"count":{"":1},"costs":{"":50,"t0":50}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Json cards = Json::parse(kCollection);
    // 2.0 equals 2 as a number but is written differently, so setting 2 counts as a change. On
    // 10001, whose total is written as 2, the same edit reports false.
    cards["10007"] = Json::parse(R"({"count":{"":2.0}})");
    EXPECT_TRUE(c.edit(cards));
    EXPECT_EQ(cards[c.id].dump(), c.entry);
  }
}

TEST(Favourites, ToggleAlwaysReportsAChange) {
  Json featured = Json::parse(R"({"":["10001"]})");
  EXPECT_TRUE(toggleFavourite(featured, "10001"));
  EXPECT_EQ(featured.dump(), R"({"":[]})");
  EXPECT_TRUE(toggleFavourite(featured, "10001"));
  EXPECT_EQ(featured.dump(), R"({"":["10001"]})");
}

TEST(CollectionOps, StoredNumbersReadAsWholeNumbers) {
  // Fractions are cut off, so 2.9 gives 2. A number outside the signed 64-bit range stops at the
  // nearer end instead of wrapping; a plain cast would turn 18446744073709551615 into -1. A quoted
  // "5" is no number and gives 0.
  const std::pair<const char*, std::int64_t> cases[] = {
      {"3", 3},
      {"-3", -3},
      {"2.9", 2},
      {"1e30", std::numeric_limits<std::int64_t>::max()},
      {"-1e30", std::numeric_limits<std::int64_t>::min()},
      {"18446744073709551615", std::numeric_limits<std::int64_t>::max()},
      {"\"5\"", 0},
      {"null", 0}};
  for (const auto& [text, value] : cases) EXPECT_EQ(wholeNumber(Json::parse(text)), value) << text;
}

TEST(CollectionOps, IdenticalMeansWrittenTheSameWay) {
  // This is stricter than comparing values: 0.0 and -0.0 are equal numbers, as are 2 and 2.0, yet
  // each pair counts as different here, and so does another member order.
  const struct {
    const char* a;
    const char* b;
    bool identical;
  } cases[] = {
      {R"({"a":1,"b":[1,"x"]})", R"({"a":1,"b":[1,"x"]})", true},
      {"2", "2.0", false},
      {"18446744073709551615", "18446744073709551615", true},
      {"0.0", "-0.0", false},
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})", false},
      {"[1,2]", "[1,2,3]", false},
      {"null", "{}", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(identicalJson(Json::parse(c.a), Json::parse(c.b)), c.identical) << c.a << " / " << c.b;
  }
}
