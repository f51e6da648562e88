// Host messages, one JSON a line, against a guest. The guest must not crash, and whatever it hands
// its draft screen stays inside the room's bounds: a start of at most 16 seats for a seat among
// them, boosters and picks of bounded size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json_read.h"
#include "online/room_guest.h"

using namespace zyrk::core;
using namespace zyrk::core::online;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::size_t sizeOf(const Json& event, const char* key) {
  const auto it = event.find(key);
  return it != event.end() && it->is_array() ? it->size() : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::int64_t now = 1'765'000'000'000;
  RoomGuest guest("Ключ", Identity{"guest", "Гость"}, [&now] { return now; });
  (void)guest.joined();
  for (std::size_t start = 0; start < input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const auto message = readJson(input.substr(start, end - start));
    start = end + 1;
    now += 1000;
    if (!message) continue;
    for (const Json& event : guest.received(*message).events) {
      const std::string kind = event.value("event", "");
      if (kind == "start") {
        const std::int64_t players = event.value("players", std::int64_t{-1});
        check(players >= 1 && players <= kRoomCapacity && event.value("seat", players) < players);
      }
      check(sizeOf(event, "cards") <= kMaxBoosterCards && sizeOf(event, "booster") <= kMaxBoosterCards);
      check(sizeOf(event, "own_cards") <= kMaxPickedCards && sizeOf(event, "their_cards") <= kRoomCapacity);
    }
  }
  return 0;
}
