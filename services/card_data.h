#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <mutex>

#include "paths.h"

namespace zyrk::services {

// Test addons and testing mode.
class CardData {
 public:
  explicit CardData(const Paths* paths) : paths(paths) {}

  bool GetTestingMode();
  void SetTestingMode(bool on);
  // Addon files of AddonsDir ("addon…json"), in byte order of name.
  std::expected<QStringList, Error> ListAddons() const;
  std::expected<QByteArray, Error> GetAddonRaw(const QString& name) const;
  // Installs the addon archive at zipPath: its "addon.json" and "cards/…" pictures.
  std::expected<void, Error> installAddon(const QString& zipPath);
  std::expected<bool, Error> RemoveAddon(const QString& name);

  // Runs after every change of addons or mode.
  std::function<void()> OnChanged;

 private:
  void changed() {
    if (OnChanged) OnChanged();
  }

  const Paths* paths;
  std::mutex mu;
  bool testing = false;
};

}  // namespace zyrk::services
