#pragma once

#include <QDateTime>
#include <string>

#include "common/random.h"

namespace zyrk::app {

// What the limited screen keeps while the program runs: the seeded booster source (one for the
// session, seeded from the clock when made), the editable deck title and the testing flag.
struct DraftSession {
  core::Mt19937Real random{static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch())};
  std::string title;
  bool testing = false;
};

}  // namespace zyrk::app
