// A card file and a constants file from the same bytes: parse, expand, serialise, look up.
#include <cstddef>
#include <cstdint>

#include "cards/card_constants.h"
#include "cards/card_record.h"

using namespace zyrk::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Json document = Json::parse(data, data + size, nullptr, false);
  if (document.is_discarded()) return 0;
  if (auto records = expandAlts(document)) {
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
