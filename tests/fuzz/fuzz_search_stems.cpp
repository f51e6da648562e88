// Any bytes as a search query.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "collection/search_stems.h"

// Builds stems from the query, joins them into a needle and traps unless that starts with a space,
// even for an empty query.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view query(reinterpret_cast<const char*>(data), size);
  const auto stems = zyrk::core::searchStems(query);
  const std::string needle = zyrk::core::searchNeedle(stems);
  if (needle.empty() || needle[0] != ' ') __builtin_trap();
  return 0;
}
