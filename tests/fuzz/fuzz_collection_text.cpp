// Any bytes as collection text, added and then taken away, written back and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "collection/collection_files.h"

using namespace zyrk::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Json collection = Json::object();
  readCollectionText(text, collection, 1);
  readCollectionText(text, collection, -1);
  dropEmptyEntries(collection);
  const std::string written = writeCollectionText(collection);
  Json again = Json::object();
  readCollectionText(written, again, 1);
  return 0;
}
