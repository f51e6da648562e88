#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_record.h"
#include "common/js_json.h"
#include "decks/grouping.h"

namespace zyrk::core::deck_column {

// The deck builder's list orders, as "deckbuilding_options"."order" numbers them, and the
// labels of the order button.
inline constexpr std::array<std::string_view, 5> kOrders{"asis", "cost", "color", "rarity", "number"};
inline constexpr std::array<std::string_view, 5> kOrderLabels{"по порядку", "по стоимости", "по стихии", "по редкости",
                                                              "по номеру"};

// The stored order number; anything but a whole number from 0 to 4 reads as 0.
int orderIndex(const Json& options);
int nextOrder(int index);

// One line of the deck column: a group of the list with whether the card has too many copies
// in main list and side together (over 3, over 6 for a horde card).
struct Line {
  CardGroup group;
  bool tooMany = false;
};
std::vector<Line> lines(const std::vector<std::string>& list, const std::vector<std::string>& main,
                        const std::vector<std::string>& side, const CardList& cards, std::string_view order);

// How much the column tightens its lines: 0, 1 above 21 groups, 2 above 25.
int spacing(std::size_t groups);

// The id a grid tile adds and removes: the base print of an alternate art.
std::string baseId(const std::string& id, const CardList& cards);

}  // namespace zyrk::core::deck_column
