#pragma once

#include <optional>

#include "decks/deck_store.h"

namespace zyrk::app {

// What the deck screens share while the program runs: the edit history (all decks), the
// selected deck's position and the detailed-view flag. Not persisted.
struct DeckSession {
  core::DeckHistory history;
  std::optional<int> selected;
  bool detailed = false;
};

}  // namespace zyrk::app
