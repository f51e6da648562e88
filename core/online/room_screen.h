#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/js_json.h"

// What the limited screen shows of a room besides its lists: the clock of a pick or break and
// the toasts when people come, go or lose their connection.
namespace zyrk::core::online {

struct RoomClock {
  bool shown = false;
  std::string text;   // "1:00", "⏸ 0:42"
  std::string style;  // "normal", "urgent" (10 seconds or less) or "paused"
};
// The clock of a room view at now (local milliseconds): the seconds left rounded up, never
// below 0; while paused the frozen remainder.
RoomClock roomClock(const Json& view, std::int64_t now);

// Toasts for the change from one room view to the next: in the lobby, people who came or went
// (not the room as one finds it on joining);
// while drafting, other people whose connection came back or dropped. Names are plain text.
std::vector<std::string> roomNotices(const Json& before, const Json& after);

}  // namespace zyrk::core::online
