#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <expected>
#include <map>
#include <memory>
#include <mutex>

#include "paths.h"

namespace zyrk::services {

// Replaces a file through a synced temporary file beside it, named uniquely for this write
// ("NAME.XXXXXX.tmp"), and a rename, then syncs the folder. Safe from any thread.
std::expected<void, Error> writeFileAtomically(const QString& path, const QByteArray& text);
// Writes a file the user chose: beside it first, put in its place only once every byte has been
// written, flushed and synced, so that a failure (a full disk, say) leaves the old file as it
// was. A file that was there keeps its permissions (through a link, the link's target is
// written); a new one is made 0644. The error is why, in Russian where the cause is a usual one.
std::expected<void, std::string> writeChosenFile(const QString& path, const QByteArray& content);
// Removes the temporary files that writes of folder/fileName killed half-way left behind.
void removeLeftoverTemporaries(const QString& folder, const QString& fileName);

// The four store files: read whole, replace whole (atomically), and watch for changes made by
// anyone but this program. Made at start, before anything writes: it removes the temporary files
// of writes a killed process left behind.
class Storage : public QObject {
  Q_OBJECT
 public:
  explicit Storage(const Paths* paths, QObject* parent = nullptr);
  ~Storage() override;

  std::expected<QString, Error> fileFor(const QString& store) const;
  // The file's bytes; empty when the file does not exist.
  std::expected<QByteArray, Error> GetStoreRaw(const QString& store) const;
  // Validates the text as one JSON value, then replaces the file atomically and durably.
  // Safe from any thread.
  std::expected<void, Error> SetStoreRaw(const QString& store, const QByteArray& text);

  // Watches the user-data and stores folders; a foreign change of a store file is announced by
  // storeChanged 300 ms after the last change of a burst. Call on the thread that owns this.
  std::expected<void, Error> StartWatching();
  void StopWatching();

  static constexpr int kEchoWindowMs = 1000;
  static constexpr int kDebounceMs = 300;

 signals:
  void storeChanged(const QString& store);

 private:
  struct Signature {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    quint64 inode = 0;
    bool operator==(const Signature&) const = default;
  };
  static Signature signatureOf(const QString& path);
  void rescan();
  bool isOwnEcho(const QString& fileName);

  const Paths* paths;
  std::mutex mu;  // store writes and lastWrite
  std::map<QString, QElapsedTimer> lastWrite;
  std::unique_ptr<QFileSystemWatcher> watcher;
  QStringList watchedFolders;
  QHash<QString, Signature> seen;   // by full path
  QHash<QString, QTimer*> pending;  // by store name
};

}  // namespace zyrk::services
