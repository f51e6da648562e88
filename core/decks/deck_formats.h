#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_record.h"
#include "common/error.h"
#include "common/js_json.h"

namespace zyrk::core {

// What a reader could not use: lines of a deck text, objects of a tabletop file or groups of a
// deck code that named no card. The first few are kept to be shown.
struct Unread {
  static constexpr std::size_t kKept = 3;
  std::size_t count = 0;
  std::vector<std::string> first;
  void add(std::string_view what);
};

// A deck as the readers give it.
struct DeckLists {
  std::string name;
  std::vector<std::string> main;
  std::vector<std::string> side;
  Unread unread;
};

// One group of the deck code: count copies of a card; all zeros separate main list and side.
struct CodeGroup {
  int count = 0;
  int setId = 0;
  int number = 0;
};

// Readers refuse a deck that would pass the deck builder's own bounds (deck_store::kMaxCopies of
// one card in a list, deck_store::kMaxDeckCards in the whole deck) with the reason, before they
// build anything past them: a short line, link or code cannot turn into millions of cards.

// "#" + three alphabet letters a group ("###" for the separator). setKeys: the set table's keys
// in key order. More than 7 copies are split into several groups; a card whose set is not in
// the table, or whose number or set position does not fit, is left out.
std::string encodeDeckCode(const std::vector<CodeGroup>& groups, const std::vector<int>& setKeys);
// A deck's code, and how many of its copies it carries as the ordinary print of their card: a code
// names a card by set and number only, so another print reads back as the ordinary one.
struct DeckCode {
  std::string code;
  std::size_t otherPrints = 0;
};
// The deck code of a deck's lists (cards in the order they first appear, "###" before a side),
// or why it cannot carry them all: a card the card list lacks, or one whose set or number the
// code has no room for.
Result<DeckCode> deckCodeOf(const std::vector<std::string>& main, const std::vector<std::string>& side,
                            const CardList& cards, const std::vector<int>& setKeys);
// The main list and side of a deck code; unreadable groups are skipped (and counted as unread).
Result<DeckLists> readDeckCode(std::string_view code, const std::vector<int>& setKeys);

// Latin letters moved 13 places; everything else kept.
std::string rot13(std::string_view text);
// The deck code carried by a tabletop script's "--" lines (the signature block dropped).
std::string unwrapScriptCode(std::string_view script);

// The deck site's text: "#name", "count card" lines, "---side---". Text that is not UTF-8 is
// refused (a list saved in another encoding would otherwise lose every Cyrillic name); other
// non-blank lines that give no card are counted as unread.
Result<DeckLists> readDeckText(std::string_view text, const CardList& cards);
// A tabletop saved object: its contained objects by nickname, "Side" tags to the side.
Result<DeckLists> readTabletopDeck(std::string_view json, const CardList& cards);

// A deck's name as the text's "#" line carries it: line breaks, tabs and the other control
// characters become spaces, so that the name stays on its line and the text reads back as the
// same deck (the reader then trims the spaces at the ends).
std::string deckTextName(std::string_view name);

}  // namespace zyrk::core
