#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cards/card_record.h"
#include "common/random.h"

namespace zyrk::core {

// The index, within records, of the card the model takes. "motd" (also empty) picks by the
// set's pick statistics with some chaos, "halvor" by weights, any other code by the statistics
// without chaos. random: the platform's uniform random from 0 to 1. A null record is a card
// the list lacks: it has no rank and no weight.
std::size_t pickIndex(const std::vector<const CardRecord*>& records, std::string_view method, const RandomReal& random);

// The learning-mode toast: what the fixed statistics and the weight model would take; empty for
// an empty booster.
std::string learningSuggestion(const std::vector<const CardRecord*>& booster, const RandomReal& random);

// The learning-mode label of a card: the weight in sealed or with the weight model, else
// 10 − rank / 25 with one decimal; "—" when there is nothing to show.
std::string scoreLabel(const CardRecord& card, std::string_view method, bool sealed);

}  // namespace zyrk::core
