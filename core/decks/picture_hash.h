#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/pixels.h"

namespace zyrk::core {

// 256 bits, the first word holding the most significant bits.
using PictureHash = std::array<std::uint64_t, 4>;

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The part of a card picture that is hashed: x 0.08 to 0.92, y 0.11 to 0.52, rounded.
PixelRect artRegion(int cardWidth, int cardHeight);

// Difference hash over a 17 × 16 grid of mean luminance: one bit per cell, set when the cell
// is darker than its right neighbour. Empty cells count as 0.
PictureHash pictureHash(const RgbaView& image, const PixelRect& region);

int hammingDistance(const PictureHash& a, const PictureHash& b);
// 64 lower-case hexadecimal digits.
std::string toHex(const PictureHash& hash);

}  // namespace zyrk::core
