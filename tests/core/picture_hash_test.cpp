/*
 * Pins the picture hash to exact hex strings by drawing synthetic pictures whose brightness is a
 * function of the pixel position. Each picture is passed as a view over its own pixels plus a
 * region, and the result is compared as 64 hex digits, four for each of 16 rows. The last test
 * checks the distance count, the digit order and one art region without drawing a picture.
 */
#include "decks/picture_hash.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace zyrk::core;

namespace {

// An RGBA picture filled by a grey level per pixel.
struct Picture {
  int width, height;
  std::vector<std::uint8_t> pixels;
  Picture(int w, int h, const std::function<int(int, int)>& grey) : width(w), height(h), pixels(w * h * 4) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        std::uint8_t* p = &pixels[(y * w + x) * 4];
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(grey(x, y));
        p[3] = 255;
      }
    }
  }
  // The view borrows the pixels, so the Picture must outlive it; rows are packed, so the stride is
  // width * 4 bytes.
  RgbaView view() const { return {pixels.data(), width, height, width * 4}; }
  PixelRect all() const { return {0, 0, width, height}; }
};

}  // namespace

TEST(PictureHash, SetsABitWhereACellIsDarkerThanItsRightNeighbour) {
  struct Case {
    const char* label;
    Picture picture;
    std::string hex;
  };
  // 170 × 160 gives each cell of a 17 × 16 grid 10 × 10 pixels. The 17 cells of a row make 16
  // comparisons, and 16 rows make 256 bits, or 64 hex digits.
  const Case cases[] = {
      {"brighter to the right", Picture(170, 160, [](int x, int) { return x; }), std::string(64, 'f')},
      {"darker to the right", Picture(170, 160, [](int x, int) { return 255 - x; }), std::string(64, '0')},
      {"uniform", Picture(170, 160, [](int, int) { return 128; }), std::string(64, '0')},
      // Eight columns fill cells 0, 2, ..., 14 of each row; empty cells count as black, so each
      // row reads 0101010101010100.
      {"narrower than the grid", Picture(8, 160, [](int, int) { return 200; }),
       [] {
         std::string hex;
         for (int row = 0; row < 16; ++row) hex += "5554";
         return hex;
       }()},
      // Only the top half brightens to the right.
      {"top half", Picture(170, 160, [](int x, int y) { return y < 80 ? x : 0; }),
       std::string(32, 'f') + std::string(32, '0')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(toHex(pictureHash(c.picture.view(), c.picture.all())), c.hex);
  }
}

TEST(PictureHash, HashesOnlyTheGivenRegion) {
  // Brightening to the right inside a frame that darkens to the right.
  const Picture framed(300, 300, [](int x, int y) {
    const bool inside = x >= 50 && x < 220 && y >= 40 && y < 200;
    return inside ? (x - 50) : 255 - x % 256;
  });
  EXPECT_EQ(toHex(pictureHash(framed.view(), {50, 40, 170, 160})), std::string(64, 'f'));
  EXPECT_GT(hammingDistance(pictureHash(framed.view(), {50, 40, 170, 160}), pictureHash(framed.view(), framed.all())),
            0);
}

TEST(PictureHash, ArtRegionAndDistance) {
  const PixelRect art = artRegion(496, 700);
  EXPECT_EQ(art.x, 40);
  EXPECT_EQ(art.y, 77);
  EXPECT_EQ(art.width, 417);
  EXPECT_EQ(art.height, 287);
  const PictureHash zero{};
  // The top bit of the first word prints as the leading 8 and the lowest bit of the last word as
  // the final 1, so two bits differ from zero.
  const PictureHash some{0x8000000000000000ULL, 0, 0, 1};
  EXPECT_EQ(hammingDistance(zero, some), 2);
  EXPECT_EQ(toHex(some), "8" + std::string(62, '0') + "1");
}
