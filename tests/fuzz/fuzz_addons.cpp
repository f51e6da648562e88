// Any bytes as an addon file, merged the way a start in testing mode merges one: read with the
// depth limit, its cards appended and its constants merged into the sample constants, which
// must then still read as constants.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cards/addons.h"
#include "cards/card_constants.h"
#include "common/json_read.h"

using namespace zyrk::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto addon = readJson(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!addon) return 0;
  std::vector<CardRecord> records =
      *expandAlts(Json::parse(R"([{"id":"10001","set_id":10,"number":1,"alts":["alt"]}])"));
  Json constants = Json::parse(R"({"sets":{"10":"Пробуждение"},"sets_rotated":[10],"rarities":{"1":"Частая"},
    "colors":{},"eliteness":{},"alternatives":{"alt":"Альтернативная"},"user_alternatives":["sign"],
    "creature_types":{},"collection_counts":{},"orders":{},"art_suffix":{},"icons":{},"tag_colors":{},
    "tts_options":{"path":"base/","sets":{"10":"Пробуждение"}}})");
  (void)mergeAddons(records, constants, {*addon, *addon});
  if (const auto merged = CardConstants::fromJson(constants)) (void)merged->setIds();
  for (const CardRecord& record : records) (void)recordToJson(record);
  return 0;
}
