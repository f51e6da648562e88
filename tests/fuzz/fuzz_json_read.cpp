// Any bytes through the depth-limited JSON reader: what it accepts is within the depth limit,
// walks and writes out, and reads back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_read.h"

using namespace zyrk::core;

namespace {

std::size_t depthOf(const Json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const Json& member : value) deepest = std::max(deepest, depthOf(member));
    return deepest + 1;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = readJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  if (depthOf(*value) > kMaxJsonDepth) std::abort();
  const std::string written = value->dump(-1, ' ', false, Json::error_handler_t::replace);
  const auto again = readJson(written);
  if (!again) std::abort();
  if (again->dump(-1, ' ', false, Json::error_handler_t::replace) != written) std::abort();
  const Json copy = *value;
  if (copy != *value) std::abort();
  return 0;
}
