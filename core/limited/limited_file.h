#pragma once

#include <cstddef>
#include <optional>

#include "common/error.h"
#include "common/js_json.h"

// Bounds of a limited file (".vlkl"): a list of rounds, each a list of boosters, one per seat.
// The program's own writers stay far below them; a file past them is refused with the reason
// before its boosters reach the settings or a replay builds anything per seat.
namespace zyrk::core::draft {

// The text, checked before it is parsed: a full file of 4 rounds × 16 seats × 12 cards is
// about 6 KB.
inline constexpr std::size_t kMaxLimitedFileBytes = std::size_t{1} << 20;
// Rounds: the draft's booster-set slots, the most either writer writes.
inline constexpr std::size_t kMaxLimitedRounds = 4;
// Boosters in a round: one a seat, at most a room's capacity (local drafts have fewer seats).
inline constexpr std::size_t kMaxLimitedSeats = 16;
// Cards in a booster: boosters hold 12.
inline constexpr std::size_t kMaxLimitedBoosterCards = 64;

// A file longer than kMaxLimitedFileBytes, refused before it is parsed.
std::optional<Error> limitedFileTooLong(std::size_t bytes);
// A parsed file with more rounds, boosters in a round or cards in a booster than the bounds.
// Members of other types are left to the replay, as before.
std::optional<Error> limitedFileTooLarge(const Json& boosters);

}  // namespace zyrk::core::draft
