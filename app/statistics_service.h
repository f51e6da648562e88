#pragma once

#include <string>
#include <vector>

#include "card_library.h"
#include "decks/statistics.h"
#include "protocol.h"

namespace zyrk::app {

// The deck builder's figures: a selection's statistics and everything about a main list and side.
namespace statistics {
std::vector<std::vector<protocol::StatLine>> selection(const std::vector<std::string>& ids, const CardLibrary& cards);
protocol::DeckStatistics deck(const std::vector<std::string>& main, const std::vector<std::string>& side,
                              const CardLibrary& cards);
// Statistics lines as the page shows them.
std::vector<std::vector<protocol::StatLine>> lines(const std::vector<std::vector<core::StatLine>>& groups);
}  // namespace statistics

}  // namespace zyrk::app
