/*
 * Refuses oversized limited files in two stages, by byte count before the parse and by rounds,
 * boosters and cards after it. An empty result means the bounds are kept; the first one broken
 * ends the check with its message.
 */
#include "limited/limited_file.h"

#include "common/go_format.h"

namespace zyrk::core::draft {

std::optional<Error> limitedFileTooLong(std::size_t bytes) {
  if (bytes <= kMaxLimitedFileBytes) return std::nullopt;
  return errorf("Файл драфта не прочитан: он больше %d КБ.", static_cast<std::int64_t>(kMaxLimitedFileBytes >> 10));
}

std::optional<Error> limitedFileTooLarge(const Json& boosters) {
  if (!boosters.is_array()) return std::nullopt;
  if (boosters.size() > kMaxLimitedRounds) {
    return errorf("Файл драфта не прочитан: в нём больше %d раундов.", static_cast<std::int64_t>(kMaxLimitedRounds));
  }
  for (const Json& round : boosters) {
    // Members that are not lists are passed over, so an accepted file may still hold them.
    if (!round.is_array()) continue;
    if (round.size() > kMaxLimitedSeats) {
      return errorf("Файл драфта не прочитан: в раунде больше %d бустеров.",
                    static_cast<std::int64_t>(kMaxLimitedSeats));
    }
    for (const Json& booster : round) {
      if (booster.is_array() && booster.size() > kMaxLimitedBoosterCards) {
        return errorf("Файл драфта не прочитан: в бустере больше %d карт.",
                      static_cast<std::int64_t>(kMaxLimitedBoosterCards));
      }
    }
  }
  return std::nullopt;
}

}  // namespace zyrk::core::draft
