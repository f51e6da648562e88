#pragma once

#include <string>

namespace zyrk::core {

// A number with a fixed count of decimals, a point as separator, ties rounded up as the page
// has always shown them (0.25 → "0.3").
std::string toFixed(double value, int digits);

}  // namespace zyrk::core
