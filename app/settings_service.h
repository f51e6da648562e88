#pragma once

#include <QString>

#include "dialogs.h"
#include "paths.h"
#include "protocol.h"
#include "store_cache.h"
#include "system.h"

namespace zyrk::app {

// The stores as whole documents (the page's start-up load and write-back), settings groups,
// the settings reset, restarting and moving the stores.
class SettingsService {
 public:
  SettingsService(StoreCache& stores, const services::Paths& paths, services::Dialogs* dialogs,
                  services::System* system)
      : stores(stores), paths(paths), dialogs(dialogs), system(system) {}

  std::expected<protocol::StoresData, core::Error> load();
  std::expected<void, core::Error> set(const std::string& store, core::Json data);
  std::expected<void, core::Error> setGroup(const std::string& group, core::Json value);
  // Asks, writes the defaults (keeping the player's id) and restarts: true when done.
  void reset(protocol::Done<bool> done);
  // Pending store writes settle before the new process starts.
  std::expected<void, core::Error> relaunch();
  // Moves the stores to a folder chosen in the folder dialog and restarts: true when moved,
  // false when cancelled.
  void relocate(const QString& startFolder, protocol::Done<bool> done);
  void relocate(protocol::Done<bool> done) { relocate(paths.StoresDir, std::move(done)); }

 private:
  StoreCache& stores;
  const services::Paths& paths;
  services::Dialogs* dialogs;
  services::System* system;
};

}  // namespace zyrk::app
