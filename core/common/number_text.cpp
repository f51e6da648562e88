#include "common/number_text.h"

#include <cmath>
#include <cstdio>

namespace zyrk::core {

std::string toFixed(double value, int digits) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
  // A double times a power of ten up to 10^4 is exact in long double, so exact ties are seen.
  long double scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  const long double scaled = std::fabs(static_cast<long double>(value)) * scale;
  long double whole = std::floor(scaled);
  if (scaled - whole >= 0.5L) whole += 1;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*Lf", digits, whole / scale);
  const bool negative = value < 0 && whole != 0;
  return negative ? std::string("-") + buffer : std::string(buffer);
}

}  // namespace zyrk::core
