// Any bytes as a draft log (".vlkd"), read against a card list of four cards. What is taken
// has every pick's card in its booster and its picks in order, and writes back to a text that
// reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../core/four_cards.h"
#include "limited/draft_log.h"

using namespace zyrk::core;
using namespace zyrk::core::draft;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto log = readDraftLog(std::string_view(reinterpret_cast<const char*>(data), size), fourCards());
  if (!log) return 0;
  if (log->picks.empty() || log->picks.size() > kMaxLoggedPicks) std::abort();
  for (std::size_t at = 0; at < log->picks.size(); ++at) {
    const LoggedPick& pick = log->picks[at];
    if (std::ranges::find(pick.booster, pick.taken) == pick.booster.end()) std::abort();
    if (at > 0 && std::pair(pick.round, pick.pick) <= std::pair(log->picks[at - 1].round, log->picks[at - 1].pick))
      std::abort();
  }
  const auto again = readDraftLog(writeDraftLog(*log), fourCards());
  if (!again || writeDraftLog(*again) != writeDraftLog(*log)) std::abort();
  return 0;
}
