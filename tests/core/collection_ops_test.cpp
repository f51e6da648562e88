#include "collection/collection_ops.h"

#include <gtest/gtest.h>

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
  ops::removeCopy(cards, "10002");
  ops::removeCopy(cards, "10002");
  EXPECT_EQ(cards["10002"].dump(), R"({"count":{"":0}})");
}

TEST(CollectionOps, SimpleEditorVariantsAddToTheTotal) {
  Json cards = Json::parse(R"({"10001":{"count":{"":2}}})");
  ops::tickVariant(cards, "10001", "t0");
  EXPECT_EQ(cards.dump(), R"({"10001":{"count":{"":3,"t0":1}}})");
  ops::untickVariant(cards, "10001", "t0");
  EXPECT_EQ(cards.dump(), R"({"10001":{"count":{"":2}}})");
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
  ops::setVariantPrice(cards, "20005alt", "t0", 0);
  EXPECT_EQ(cards["20005alt"]["costs"][""], 0);

  Json priced = Json::object();
  ops::setPrice(priced, "30001", 250);  // a price set first gives the entry a costs map
  EXPECT_EQ(priced.dump(), R"({"30001":{"count":{},"costs":{"":250}}})");
}

TEST(CollectionOps, TypedNumbers) {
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
