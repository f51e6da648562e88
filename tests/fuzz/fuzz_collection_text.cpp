// Any bytes as collection text, read into a collection that already holds cards (as the menu's
// add and subtract do) for several rounds of both signs, written back and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "collection/collection_files.h"

using namespace zyrk::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Json collection = Json::parse(R"({"10001":{"count":{"":2,"t0":1},"costs":{"":150}},
    "10002":{"count":{"":1}},"10003":5,"20001alt":{"count":{"":1,"sign":1},"costs":{"":0,"sign":200}},
    "30001x":{"count":"many"},"40001":{"costs":{"":1}}})");
  for (const int sign : {1, -1, 1, 1, -1}) {
    (void)readCollectionText(text, collection, sign);
    if (sign < 0) dropEmptyEntries(collection);
  }
  const std::string written = writeCollectionText(collection);
  Json again = Json::object();
  (void)readCollectionText(written, again, 1);
  (void)readCollectionText(text, again, -1);
  return 0;
}
