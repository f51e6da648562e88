// Any bytes as a deck code, a deck text, a tabletop file and a tabletop script.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decks/deck_formats.h"

using namespace zyrk::core;

namespace {
const CardList& cards() {
  static const CardList list(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж","set_id":10,"number":1,"alts":["alt"]},
    {"id":"40200","name":"Волк","set_id":40,"number":200,"alts":[]}])")));
  return list;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<int> sets = {10, 20, 30, 40};
  (void)readDeckCode(text, sets);
  (void)readDeckCode(unwrapScriptCode(text), sets);
  (void)readDeckText(text, cards());
  (void)readTabletopDeck(text, cards());
  return 0;
}
