// Any bytes as the deck site's text of a deck. A deck read stays within the deck builder's
// bounds, and writing it and reading the text back gives the same deck: its name on the name line
// alone, and every card that exists in the same lists. The text names cards, so an alternate print
// comes back as its card: the lists are compared by name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "decks/deck_formats.h"
#include "decks/deck_store.h"
#include "decks/grouping.h"

using namespace zyrk::core;

namespace {
const CardList& cards() {
  static const CardList list(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж","set_id":10,"number":1,"alts":["alt"]},
    {"id":"40200","name":"Волк","set_id":40,"number":200,"alts":[]}])")));
  return list;
}

void check(bool condition) {
  if (!condition) std::abort();
}

// The names of a list's cards that exist, sorted.
std::vector<std::string> known(const std::vector<std::string>& ids) {
  std::vector<std::string> names;
  for (const std::string& id : ids)
    if (const CardRecord* card = cards().cardById(id)) names.push_back(card->name);
  std::ranges::sort(names);
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = readDeckText(std::string_view(reinterpret_cast<const char*>(data), size), cards());
  if (!read) return 0;
  check(static_cast<std::int64_t>(read->main.size() + read->side.size()) <= deck_store::kMaxDeckCards);
  const auto back = readDeckText(writeDeckText(read->name, read->main, read->side, cards()), cards());
  check(back.has_value());
  check(back->name == readDeckText("#" + deckTextName(read->name), cards())->name);
  check(known(back->main) == known(read->main));
  check(known(back->side) == known(read->side));
  return 0;
}
