/*
 * Turns a rectangle of an image into a 256-bit fingerprint and compares such fingerprints.
 * pictureHash averages the luminance of each grid cell and keeps only which of two neighbours is
 * brighter, not by how much. hammingDistance counts the bits that differ, so 0 means equal hashes
 * and 256 is the maximum.
 */
#include "decks/picture_hash.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zyrk::core {

namespace {
constexpr int kColumns = 17;
constexpr int kRows = 16;
}  // namespace

PixelRect artRegion(int cardWidth, int cardHeight) {
  return {static_cast<int>(std::lround(0.08 * cardWidth)), static_cast<int>(std::lround(0.11 * cardHeight)),
          static_cast<int>(std::lround(0.84 * cardWidth)), static_cast<int>(std::lround(0.41 * cardHeight))};
}

PictureHash pictureHash(const RgbaView& image, const PixelRect& region) {
  std::array<double, kColumns * kRows> sums{};
  std::array<int, kColumns * kRows> counts{};
  const int w = region.width;
  const int h = region.height;
  for (int y = 0; y < h; ++y) {
    // Scales the pixel row to a grid row: with h = 100, y = 50 falls in row 8.
    const int row = std::min(kRows - 1, static_cast<int>(static_cast<long long>(y) * kRows / h));
    const std::uint8_t* line = image.pixels + static_cast<std::ptrdiff_t>(region.y + y) * image.stride;
    for (int x = 0; x < w; ++x) {
      const int column = std::min(kColumns - 1, static_cast<int>(static_cast<long long>(x) * kColumns / w));
      const std::uint8_t* p = line + static_cast<std::ptrdiff_t>(region.x + x) * 4;
      sums[row * kColumns + column] += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
      ++counts[row * kColumns + column];
    }
  }
  PictureHash hash{};
  int bit = 0;
  for (int row = 0; row < kRows; ++row) {
    // The last column has no right neighbour, so 17 columns yield 16 bits a row.
    for (int column = 0; column < kColumns - 1; ++column, ++bit) {
      const auto mean = [&](int c) {
        const int i = row * kColumns + c;
        // A region narrower or lower than the grid leaves cells without samples, and this avoids
        // dividing by zero.
        return counts[i] ? sums[i] / counts[i] : 0.0;
      };
      // Bits fill each word from the top: bit 70 goes to hash[1] at shift 57.
      if (mean(column) < mean(column + 1)) hash[bit / 64] |= std::uint64_t{1} << (63 - bit % 64);
    }
  }
  return hash;
}

int hammingDistance(const PictureHash& a, const PictureHash& b) {
  int distance = 0;
  for (std::size_t i = 0; i < a.size(); ++i) distance += std::popcount(a[i] ^ b[i]);
  return distance;
}

std::string toHex(const PictureHash& hash) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (std::uint64_t word : hash) {
    for (int shift = 60; shift >= 0; shift -= 4) text += kHex[(word >> shift) & 0xF];
  }
  return text;
}

}  // namespace zyrk::core
