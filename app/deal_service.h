#pragma once

#include <optional>

#include "card_library.h"
#include "deck_service.h"
#include "protocol.h"
#include "store_cache.h"

namespace zyrk::app {

// The deal table: its whole state lives in "deal_options"; every call answers with the table
// as it now stands and writes the group only when it changed.
class DealService {
 public:
  DealService(StoreCache& stores, DeckService& decks) : stores(stores), decks(decks) {}

  // Entering the table deals anew when another deck was dealt last; nothing without a deck.
  // The marks of the placed cards start cleared.
  std::optional<protocol::DealView> enter(const CardLibrary& cards);
  protocol::DealView view(const CardLibrary& cards) const;
  protocol::DealView dealAnew(const CardLibrary& cards);
  protocol::DealView mulligan(const CardLibrary& cards);
  protocol::DealView nextOrder(const CardLibrary& cards);
  // A card from the hand ("deal") or the rest ("deck") to the first empty slot.
  protocol::DealView place(const std::string& from, const std::string& id, const CardLibrary& cards);
  protocol::DealView returnToHand(std::int64_t slot, const CardLibrary& cards);
  protocol::DealView swap(std::int64_t a, std::int64_t b, const CardLibrary& cards);
  // The squad picture of the placed cards with their marks: a file, or the clipboard.
  void savePicture(bool toClipboard, std::shared_ptr<const CardLibrary> cards, protocol::Done<bool> done);
  // t / f over a placed card: its tapped or flipped mark; an empty slot keeps none.
  protocol::DealView toggleMark(std::int64_t slot, const protocol::Choice<protocol::MarkKinds>& mark,
                                const CardLibrary& cards);

 private:
  template <class Edit>
  protocol::DealView edit(const CardLibrary& cards, Edit change);
  // The stored table with what lives here: the marks and the deck's name.
  protocol::DealView complete(protocol::DealView view) const;
  std::vector<std::string> selectedMain() const;
  void clearMarks() { marks.fill({}); }

  StoreCache& stores;
  DeckService& decks;
  std::array<protocol::SlotMarks, 15> marks{};
};

// The table as the screen shows it, from a stored "deal_options" group.
protocol::DealView dealView(const core::Json& options, const core::CardList& cards);

}  // namespace zyrk::app
