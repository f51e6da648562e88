/*
 * Fixes the byte layout of the bitmap made from an RGBA view: a 40-byte header, then the pixel
 * rows with the bottom one first and red and blue swapped.
 */
#include "common/pixels.h"

#include <gtest/gtest.h>

using namespace zyrk::core;

TEST(DeviceIndependentBitmap, OneRedPixelIsAHeaderAndFourBytes) {
  const std::uint8_t red[] = {255, 0, 0, 255};
  const auto dib = deviceIndependentBitmap({red, 1, 1, 4});
  ASSERT_EQ(dib.size(), 44u);
  const std::vector<std::uint8_t> header = {40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 32, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(dib.begin(), dib.begin() + 16), header);
  EXPECT_EQ(std::vector<std::uint8_t>(dib.begin() + 16, dib.begin() + 40), std::vector<std::uint8_t>(24, 0));
  EXPECT_EQ(std::vector<std::uint8_t>(dib.begin() + 40, dib.end()), (std::vector<std::uint8_t>{0, 0, 255, 255}));
}

TEST(DeviceIndependentBitmap, RowsRunFromTheBottomInBlueGreenRedAlpha) {
  // 2 × 2: top row red, green; bottom row blue, half-transparent white. Rows padded in memory.
  const std::uint8_t pixels[] = {255, 0, 0,   255, 0,   255, 0,   255, 9, 9,  //
                                 0,   0, 255, 255, 255, 255, 255, 128, 9, 9};
  // The stride is 10 bytes for 8 bytes of pixels, so the 9s are padding and must not reach the
  // output: 40 header bytes plus 2 × 2 × 4 = 16.
  const auto dib = deviceIndependentBitmap({pixels, 2, 2, 10});
  ASSERT_EQ(dib.size(), 40u + 16u);
  EXPECT_EQ(dib[4], 2);
  EXPECT_EQ(dib[8], 2);
  const std::vector<std::uint8_t> rows = {255, 0, 0, 255, 255, 255, 255, 128, 0, 0, 255, 255, 0, 255, 0, 255};
  EXPECT_EQ(std::vector<std::uint8_t>(dib.begin() + 40, dib.end()), rows);
}
