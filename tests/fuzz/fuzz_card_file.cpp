// A card file and a constants file from the same bytes: parse, expand, serialise, look up.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cards/card_constants.h"
#include "cards/card_record.h"
#include "common/json_read.h"

using namespace zyrk::core;

// Parses the input as JSON once and tries that value both as a card list and as a constants file.
// Input that is not JSON ends the run, and results are discarded, so only a crash or sanitizer
// report fails it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = readJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read) return 0;
  const Json& document = *read;
  if (auto records = expandAlts(document)) {
    // The expanded records are moved into the list, which the lookups below then use.
    const CardList list(std::move(*records));
    for (const CardRecord& record : list.records()) {
      (void)recordToJson(record).dump(-1, ' ', false, Json::error_handler_t::replace);
      (void)list.cardById(record.id);
      (void)splitCardId(record.id);
    }
  }
  if (auto constants = CardConstants::fromJson(document)) (void)constants->artSuffix("alt");
  return 0;
}
