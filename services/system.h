#pragma once

#include <QString>
#include <expected>

#include "paths.h"

namespace zyrk::services {

// The environment variable a relaunched program finds set: it waits for the old process to let
// go of the single-instance lock instead of handing its arguments over.
inline constexpr char kRelaunchedVariable[] = "ZYRK_RELAUNCHED";

class System {
 public:
  explicit System(const Paths* paths) : paths(paths) {}

  // Starts the program anew with the same arguments and quits this one 200 ms later.
  std::expected<void, Error> Relaunch();

  // Copies the collection, decks and favourites into folder (a file already there wins) and
  // records the folder as "settings_path" in the settings file. Relaunching is the caller's.
  std::expected<void, Error> relocateStoresTo(const QString& folder);

 private:
  const Paths* paths;
};

}  // namespace zyrk::services
