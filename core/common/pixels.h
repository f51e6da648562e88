#pragma once

#include <cstdint>
#include <vector>

namespace zyrk::core {

// Pixels in RGBA order, row after row (stride in bytes).
struct RgbaView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// A device-independent bitmap for the clipboard: the 40-byte header (rows bottom-up, 32 bits
// per pixel, no compression), then the rows from the bottom as blue, green, red, alpha.
std::vector<std::uint8_t> deviceIndependentBitmap(const RgbaView& image);

}  // namespace zyrk::core
