// Any bytes as a message pattern and as a quoted value.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/go_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string quoted = zyrk::core::goQuote(text);
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') __builtin_trap();
  (void)zyrk::core::textf(text, "значение", 42, std::string_view("x"));
  return 0;
}
