#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_record.h"
#include "common/js_json.h"
#include "common/random.h"
#include "decks/statistics.h"

namespace zyrk::core::deal {

constexpr std::size_t kSlots = 15;
constexpr int kHandSize = 15;
constexpr int kMulligansPerDeal = 24;

// The list orders of the hand and rest lists, in the order button's cycle.
inline constexpr std::array<std::string_view, 5> kOrders = {"asis", "cost", "color", "rarity", "number"};

// Each operation edits the "deal_options" group in place; false when nothing changed.

// Shuffles the known ids of the main list: 15 to the hand, the rest to the deck, field emptied.
void dealAnew(Json& options, const std::vector<std::string>& main, std::optional<int> deckId, const CardList& cards,
              const RandomReal& random);
// Deals again from every id of the main list; refused after 24 mulligans of one deal.
bool mulligan(Json& options, const std::vector<std::string>& main, const RandomReal& random);
void nextOrder(Json& options);
// Moves the last copy of id from the hand ("deal") or the rest ("deck") to the first empty slot.
bool placeCard(Json& options, const char* from, const std::string& id);
// Empties the slot and puts its card at the end of the hand.
bool returnToHand(Json& options, std::size_t slot);
bool swapSlots(Json& options, std::size_t a, std::size_t b);

// The field's 15 slots (an id, or nothing).
std::array<std::optional<std::string>, kSlots> field(const Json& options);

// For each slot whether its card breaks a squad rule, walking the slots in order.
std::array<bool, kSlots> ruleBreaks(const std::array<std::optional<std::string>, kSlots>& slots, const CardList& cards);

struct Crystals {
  int gold = 0;
  int silver = 0;
};
struct CrystalLine {
  std::vector<int> elements;  // the squad's distinct elements, ascending
  Crystals first;             // turn I
  Crystals second;            // turn II
  double rating = 0;          // sum of weight / 10 × cost over the placed cards
};
CrystalLine crystals(const std::array<std::optional<std::string>, kSlots>& slots, int mulligans, const CardList& cards);

// One line of the hand or rest list; cards without a record are not listed.
struct DealLine {
  std::string id;
  int count = 0;
  bool overLimit = false;  // more than 3 copies, or more than 6 of a horde card
};
std::vector<DealLine> dealLines(const Json& ids, const CardList& cards, int order);

// The selection statistics of the placed cards, each copy one record.
std::vector<std::vector<StatLine>> squadStatistics(const std::array<std::optional<std::string>, kSlots>& slots,
                                                   const CardList& cards);

}  // namespace zyrk::core::deal
