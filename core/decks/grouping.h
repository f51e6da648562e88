#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_record.h"

namespace zyrk::core {

// One card of a list with its number of copies; card is null for an id no record has.
struct CardGroup {
  const CardRecord* card = nullptr;
  std::string id;
  int count = 0;
  std::size_t first = 0;  // position of the first occurrence
};

// Groups a card-id list and sorts the groups by "asis", "cost", "color", "rarity" or "number"
// (stable, from plain whole-number ids ascending, then first appearance); missing cards last.
std::vector<CardGroup> groupCards(const std::vector<std::string>& ids, const CardList& cards,
                                  std::string_view order = "cost");

// The sort key of a card in one of the five orders (smaller first).
double orderKey(const CardRecord& card, std::string_view order);

// Sorts a list of ids in place by an order, stably, ids without a record last.
void sortCardIds(std::vector<std::string>& ids, const CardList& cards, std::string_view order);


// The deck site's text of a deck: "#name", the main list, "---side---" and the side when there
// is one; "count name" lines by card in the cost order, "ё" folded, missing cards left out.
std::string writeDeckText(const std::string& name, const std::vector<std::string>& main,
                          const std::vector<std::string>& side, const CardList& cards);

}  // namespace zyrk::core
