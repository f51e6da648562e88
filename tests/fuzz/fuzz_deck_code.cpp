// Any bytes as a deck code and as a tabletop script carrying one.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decks/deck_formats.h"

using namespace zyrk::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<int> sets = {10, 20, 30, 40};
  (void)readDeckCode(text, sets);
  (void)readDeckCode(unwrapScriptCode(text), sets);
  (void)rot13(text);
  return 0;
}
