#pragma once

#include <QObject>

#include "bridge.h"
#include "card_data.h"
#include "dialogs.h"
#include "system.h"

namespace zyrk::app {
class SettingsService;
}

namespace zyrk::host {

class MainWindow;

// The menu "Приложение" of the main window: settings, reload, developer tools, stores,
// backups, reset, testing mode and addons, quit. Rebuilt whole whenever addons or the mode change.
class AppMenu : public QObject {
  Q_OBJECT
 public:
  AppMenu(MainWindow* window, Bridge* bridge, services::CardData* cardData, services::System* system,
          services::Dialogs* dialogs, app::SettingsService* settings);

  // Builds a new menu bar and puts it on the window. GUI thread only.
  void Apply();
  // Apply on the GUI thread, waiting for it when called from another thread.
  void applyOnGuiThread();

 private:
  void reloadAllWindows();
  void openDevTools();
  void removeAddon(const QString& fileName);

  MainWindow* window;
  Bridge* bridge;
  services::CardData* cardData;
  services::System* system;
  services::Dialogs* dialogs;
  app::SettingsService* settings;
};

// Prints a failed menu action as one line on standard output.
void printFailure(const QString& message, const core::Error& error);

}  // namespace zyrk::host
