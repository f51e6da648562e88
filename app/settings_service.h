#pragma once

#include <QString>

#include "card_data.h"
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
                  services::System* system, services::CardData* cardData = nullptr)
      : stores(stores), paths(paths), dialogs(dialogs), system(system), cardData(cardData) {}

  std::expected<protocol::StoresData, core::Error> load();
  std::expected<void, core::Error> set(const std::string& store, core::Json data);
  std::expected<void, core::Error> setGroup(const std::string& group, core::Json value);
  // Asks, writes the defaults (keeping the player's id and the stores folder) and restarts: true
  // when done.
  void reset(protocol::Done<bool> done);
  // The reset's write, without the question and the restart.
  void resetStored();
  // Pending store writes settle before the new process starts.
  std::expected<void, core::Error> relaunch();
  // Moves the stores to a folder chosen in the folder dialog and restarts: true when moved,
  // false when cancelled.
  void relocate(const QString& startFolder, protocol::Done<bool> done);
  void relocate(protocol::Done<bool> done) { relocate(paths.StoresDir, std::move(done)); }

  // The settings popup.
  protocol::SettingsView view() const;
  // A checkbox of "other_options": the screenshot scale 2 or 1, the quality 100 or 95, the
  // encyclopedia's extra filters on or off. Answers whether the group changed.
  bool setOption(const protocol::OtherOption& option, bool on);
  // Testing mode switched; the page reloads after it.
  void setTesting(bool on);
  // A test addon from a ZIP archive chosen in the open dialog.
  void installAddon(protocol::Done<protocol::AddonChange> done);
  // An installed addon, after the question.
  void removeAddon(const std::string& file, protocol::Done<protocol::AddonChange> done);

 private:
  StoreCache& stores;
  const services::Paths& paths;
  services::Dialogs* dialogs;
  services::System* system;
  services::CardData* cardData;
};

}  // namespace zyrk::app
