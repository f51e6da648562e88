#pragma once

#include <QString>
#include <QStringList>
#include <expected>
#include <functional>
#include <mutex>

#include "common/js_json.h"
#include "paths.h"

namespace zyrk::services {

// The name filter of a dialog: "Name (*.a *.b)" for extensions a and b.
QString nameFilter(const core::Json& filter);
// The pattern of a filter's extensions: "*.vlkd;*.txt".
QString filterPattern(const core::Json& extensions);

// Native dialogs and the file reading and writing behind them. They are shown without blocking
// the caller: the answer arrives through the callback on the GUI thread. Tests answer them
// through ZYRK_TEST_CONFIRM ("0" or "1"), ZYRK_TEST_FOLDER, ZYRK_TEST_OPEN_FILE and
// ZYRK_TEST_SAVE_FILE (a path; empty for a cancelled dialog).
class Dialogs {
 public:
  explicit Dialogs(const Paths* paths) : paths(paths) {}

  // A Yes/No question, No being the default and the cancel button: 1 for Yes, else 0. The
  // labels are not shown.
  void Confirm(const QString& title, const QString& message, const QStringList& labels, std::function<void(int)> done);
  // A folder chooser; the empty text when cancelled.
  void ChooseFolder(const QString& title, const QString& startFolder, std::function<void(QString)> done);

  using Answer = std::function<void(std::expected<core::Json, core::Error>)>;
  // OpenFileRequest → OpenedFile, or null when cancelled.
  void OpenFile(const core::Json& request, Answer done);
  // SaveFileRequest → true when written, false when cancelled.
  void SaveFile(const core::Json& request, Answer done);

  // An open dialog that only names a file: the path, or empty when cancelled.
  void choosePath(const core::Json& request, std::function<void(QString)> done);

  // Where a dialog with this path hint starts.
  QString startFolder(const QString& hint, bool save);
  // The tabletop program's saved-objects folder, or Downloads when it does not exist.
  static QString tabletopFolder();
  static QString downloadsFolder();

  // The work after the dialog, given the chosen path (empty: cancelled).
  std::expected<core::Json, core::Error> openChosen(const core::Json& request, const QString& path);
  std::expected<core::Json, core::Error> saveChosen(const core::Json& request, const QString& path);

 private:
  const Paths* paths;
  std::mutex mu;
  QString lastDir;
};

}  // namespace zyrk::services
