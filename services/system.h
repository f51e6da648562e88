#pragma once

#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <expected>
#include <memory>

#include "paths.h"

namespace zyrk::services {

// The environment variable a relaunched program finds set: it waits for the old process to let
// go of the single-instance lock instead of handing its arguments over.
inline constexpr char kRelaunchedVariable[] = "ZYRK_RELAUNCHED";

// Marks every open descriptor but the standard three close-on-exec, so that a program started
// from here holds none of this one's sockets and files (a listening port stays bound as long as
// any process holds it).
void closeDescriptorsOnExec();

class System {
 public:
  explicit System(const Paths* paths);
  // Removes the print folder and what it holds.
  ~System();
  System(const System&) = delete;
  System& operator=(const System&) = delete;

  // Starts the program anew with the same arguments and quits this one 200 ms later.
  std::expected<void, Error> Relaunch();

  // Puts a PNG (standard Base64) on the clipboard as PNG and as a bitmap image.
  std::expected<bool, Error> CopyImagePNG(const QString& base64);
  // Puts a text on the clipboard.
  void CopyText(const QString& text);
  // Writes the page with its print trigger to the print file and opens it in the default
  // browser.
  std::expected<void, Error> PrintHTML(const QString& html);
  // Opens a written print file in the default browser; the reason when none could be started.
  static std::expected<void, Error> openPrintFile(const QString& path);
  // Opens http, https and mailto links with the system's handler.
  std::expected<void, Error> OpenExternal(const QString& url);
  std::expected<void, Error> OpenBackupsFolder();

  // The print file "zyrk-print-list.html" with the trigger appended, readable by the user alone,
  // in a folder of the temporary folder made for this program (random name, owner only; made
  // anew should it be gone or not ours); returns its path.
  std::expected<QString, Error> writePrintFile(const QString& html);
  // The URL when its scheme may be opened.
  static std::expected<QUrl, Error> externalUrl(const QString& url);

  // Copies the collection, decks and favourites into folder (a file already there wins) and
  // records the folder as "settings_path" in the settings file. Relaunching is the caller's.
  std::expected<void, Error> relocateStoresTo(const QString& folder);

 private:
  const Paths* paths;
  std::unique_ptr<QTemporaryDir> printFolder;
};

}  // namespace zyrk::services
