#pragma once

#include <QDateTime>
#include <functional>
#include <string>

#include "common/random.h"

namespace zyrk::app {

// What the limited screen keeps while the program runs: the seeded booster source (one for the
// session, seeded from the clock when made), the editable deck title and the testing flag.
struct DraftSession {
  core::Mt19937Real random{static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch())};
  std::string title;
  bool testing = false;
  // Set while an online room is current: hands a pick on the screen to the room.
  std::function<void(std::size_t index, const std::string& card)> onlinePick;
  bool onlineWaiting = false;  // a pick went to the room; the next booster comes from it
  // Leaving the limited game leaves its room too (a host forgets its snapshot).
  std::function<void()> leaveRoom;
  // A hosted-room snapshot or a guest key is stored while no room is current.
  std::function<bool()> roomStored;
};

}  // namespace zyrk::app
