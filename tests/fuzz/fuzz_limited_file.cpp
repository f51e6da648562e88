// Any bytes as a limited file, checked the way the program reads one: its length, then its
// parsed value. What passes is no larger than the bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_read.h"
#include "limited/limited_file.h"

using namespace zyrk::core;
using namespace zyrk::core::draft;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (limitedFileTooLong(size)) return 0;
  const auto value = readJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value || limitedFileTooLarge(*value)) return 0;
  if (value->is_array()) {
    if (value->size() > kMaxLimitedRounds) std::abort();
    for (const Json& round : *value) {
      if (round.is_array() && round.size() > kMaxLimitedSeats) std::abort();
    }
  }
  return 0;
}
