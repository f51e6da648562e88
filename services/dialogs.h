#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

#include "paths.h"

namespace zyrk::services {

// Native dialogs. They are shown without blocking the caller: the answer arrives through the
// callback on the GUI thread. Tests answer them through ZYRK_TEST_CONFIRM ("0" or "1") and
// ZYRK_TEST_FOLDER (a folder, or empty for a cancelled dialog).
class Dialogs {
 public:
  explicit Dialogs(const Paths* paths) : paths(paths) {}

  // A Yes/No question, No being the default and the cancel button: 1 for Yes, else 0. The
  // labels are not shown.
  void Confirm(const QString& title, const QString& message, const QStringList& labels, std::function<void(int)> done);
  // A folder chooser; the empty text when cancelled.
  void ChooseFolder(const QString& title, const QString& startFolder, std::function<void(QString)> done);

 private:
  const Paths* paths;
  std::mutex mu;
  QString lastDir;
};

}  // namespace zyrk::services
