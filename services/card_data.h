#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <mutex>

#include "paths.h"

namespace zyrk::services {

// Bounds of addon files, checked while an archive is extracted (an archive may state small
// sizes and still inflate to gigabytes) and when an addon file is read.
struct AddonLimits {
  qint64 fileBytes = qint64{64} << 20;      // addon.json
  qint64 pictureBytes = qint64{32} << 20;   // one file below "cards"
  qint64 archiveBytes = qint64{512} << 20;  // everything one archive extracts
  int archiveFiles = 65536;                 // files one archive extracts
};

// Test addons and testing mode.
class CardData {
 public:
  explicit CardData(const Paths* paths) : paths(paths) {}

  bool GetTestingMode();
  void SetTestingMode(bool on);
  // Addon files of AddonsDir ("addon…json"), in byte order of name.
  std::expected<QStringList, Error> ListAddons() const;
  // The addon file's bytes; files over limits.fileBytes are refused.
  std::expected<QByteArray, Error> GetAddonRaw(const QString& name) const;
  // Installs the addon archive at zipPath: its "addon.json" and "cards/…" pictures. Everything
  // is extracted into a folder of its own first and moved into place only when the whole archive
  // was read within the bounds above, so a failed install leaves the addons as they were.
  std::expected<void, Error> installAddon(const QString& zipPath);
  // Removes the addon file and the picture folders of its sets. A file that cannot be read as
  // JSON (or is over the size bound) is removed too; its pictures, whose sets it cannot name,
  // stay.
  std::expected<bool, Error> RemoveAddon(const QString& name);

  // Runs after every change of addons or mode.
  std::function<void()> OnChanged;
  // The program keeps the defaults; tests lower them.
  AddonLimits limits;

 private:
  void changed() {
    if (OnChanged) OnChanged();
  }

  const Paths* paths;
  std::mutex mu;
  bool testing = false;
};

}  // namespace zyrk::services
