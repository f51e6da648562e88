/*
 * Checks at what scale a deck image is laid out. The stored setting is first turned into a whole
 * number from 1 to 4, and the layout then limits the scale again and lowers it until the image
 * fits the pixel bound. A deck that does not fit even at scale 1 is reported as too large and gets
 * no stacks.
 */
#include "decks/deck_image.h"

#include <gtest/gtest.h>

using namespace zyrk::core;

TEST(DeckImageScale, TheSettingIsReadAsAWholeNumberWithinItsBounds) {
  struct Case {
    const char* otherOptions;
    int scale;
  };
  // The fraction is dropped before the limits apply, so 2.7 gives 2. Numbers too big for a 64-bit
  // integer must end at 4; wrapping would make the last one negative and give 1. Anything but a
  // number gives 1.
  const Case cases[] = {
      {R"({"screenshot_size":1})", 1},
      {R"({"screenshot_size":2})", 2},
      {R"({"screenshot_size":4})", 4},
      {R"({"screenshot_size":60})", 4},
      {R"({"screenshot_size":2.7})", 2},
      {R"({"screenshot_size":1e300})", 4},
      {R"({"screenshot_size":0})", 1},
      {R"({"screenshot_size":-5})", 1},
      {R"({"screenshot_size":"2"})", 1},
      {R"({"screenshot_size":null})", 1},
      {R"({})", 1},
      {R"([])", 1},
      {R"({"screenshot_size":18446744073709551615})", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.otherOptions);
    EXPECT_EQ(deckImageScale(Json::parse(c.otherOptions)), c.scale);
  }
}

TEST(DeckImageScale, TheLayoutIsDrawnAtTheLargestScaleAtMost) {
  const std::vector<int> sets = {10};
  const std::vector<CodeGroup> main = {{3, 10, 1}, {1, 10, 2}};
  const DeckImageLayout largest = layoutDeckImage(main, {}, kMaxDeckImageScale, 0.716, sets);
  // The scale has to be limited before it is multiplied: 200 times 1 << 30 does not fit an int.
  for (int scale : {5, 60, 1 << 30}) {
    SCOPED_TRACE(scale);
    const DeckImageLayout layout = layoutDeckImage(main, {}, scale, 0.716, sets);
    EXPECT_EQ(layout.scale, kMaxDeckImageScale);
    EXPECT_EQ(layout.width, largest.width);
    EXPECT_EQ(layout.height, largest.height);
    EXPECT_EQ(layout.cardWidth, 200 * kMaxDeckImageScale);
  }
  EXPECT_EQ(layoutDeckImage(main, {}, -3, 0.716, sets).scale, 1);
}

TEST(DeckImageScale, ALargeDeckIsDrawnSmallerOrNotAtAll) {
  const std::vector<int> sets = {10};
  // Makes n different cards, numbered from 1, with the same copies of each, so width from many
  // stacks and height from deep ones can be tried apart.
  const auto distinct = [](int n, int copies) {
    std::vector<CodeGroup> groups;
    for (int i = 1; i <= n; ++i) groups.push_back({copies, 10, i});
    return groups;
  };
  const struct {
    const char* deck;
    std::vector<CodeGroup> main;
    int scale;  // what it is drawn at; 0: not drawn
  } cases[] = {
      {"a usual deck", distinct(20, 2), 4},
      {"a hundred distinct cards", distinct(100, 1), 2},
      {"a thousand distinct cards", distinct(1000, 1), 0},
      {"a stack of a thousand copies", distinct(1, 1000), 1},
      {"twenty stacks of a thousand copies", distinct(20, 1000), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.deck);
    const DeckImageLayout layout = layoutDeckImage(c.main, {}, kMaxDeckImageScale, 0.716, sets);
    EXPECT_EQ(layout.tooLarge, c.scale == 0);
    if (c.scale == 0) {
      EXPECT_TRUE(layout.stacks.empty());
      continue;
    }
    EXPECT_EQ(layout.scale, c.scale);
    // Widened to 64 bits before multiplying, since the product of two ints could overflow and slip
    // under the bound.
    EXPECT_LE(std::int64_t{layout.width} * layout.height, kMaxDeckImagePixels);
    EXPECT_EQ(layout.stacks.size(), c.main.size());
  }
}
