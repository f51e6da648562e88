// Any bytes as a tabletop saved object.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decks/deck_formats.h"

using namespace zyrk::core;

namespace {
// Feeds the input to the tabletop deck reader against a small fixed card list.
const CardList& cards() {
  // Static, so the JSON is parsed and expanded in the first run only and shared by later ones.
  static const CardList list(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж","set_id":10,"number":1,"alts":["alt"]},
    {"id":"40200","name":"Волк","set_id":40,"number":200,"alts":[]}])")));
  return list;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)readTabletopDeck(std::string_view(reinterpret_cast<const char*>(data), size), cards());
  return 0;
}
