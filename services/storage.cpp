#include "storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/go_format.h"
#include "common/js_json.h"
#include "stores/store_documents.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zyrk::services {

using core::errorf;

namespace {

std::expected<void, Error> systemError(const QString& what, const QFileDevice& file) {
  return std::unexpected(Error{(what + ' ' + file.fileName() + ": " + file.errorString()).toStdString()});
}

// Makes the folder entry of a just renamed file durable.
void syncFolder(const QString& folder) {
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#else
  Q_UNUSED(folder);
#endif
}

}  // namespace

std::expected<void, Error> writeFileAtomically(const QString& path, const QByteArray& text) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!QDir().mkpath(folder))
    return std::unexpected(errorf("mkdir %s: не удалось создать папку", folder.toStdString()));
  QFile temp(path + ".tmp");
  if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate)) return systemError("open", temp);
  temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  if (temp.write(text) != text.size() || !temp.flush()) return systemError("write", temp);
    // The data must be on disk before the rename makes it the file: a power loss must leave
    // either the old or the new content, never an empty file.
#ifdef Q_OS_UNIX
  if (::fsync(temp.handle()) != 0) return systemError("fsync", temp);
#endif
  temp.close();
  if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
    return std::unexpected(
        Error{("rename " + temp.fileName() + " " + path + ": " + QString::fromLocal8Bit(std::strerror(errno)))
                  .toStdString()});
  }
  syncFolder(folder);
  return {};
}

Storage::Storage(const Paths* paths, QObject* parent) : QObject(parent), paths(paths) {}

Storage::~Storage() {
  StopWatching();
}

std::expected<QString, Error> Storage::fileFor(const QString& store) const {
  const auto known = core::storeFromName(store.toStdString());
  if (!known) return std::unexpected(errorf("неизвестный стор: %q", store.toStdString()));
  const QString folder = *known == core::Store::Settings ? paths->UserData : paths->StoresDir;
  return joinPath({folder, QString::fromUtf8(core::storeFileName(*known))});
}

std::expected<QByteArray, Error> Storage::GetStoreRaw(const QString& store) const {
  auto path = fileFor(store);
  if (!path) return std::unexpected(path.error());
  QFile file(*path);
  if (!file.exists()) return QByteArray();
  if (!file.open(QIODevice::ReadOnly)) {
    return std::unexpected(Error{("open " + *path + ": " + file.errorString()).toStdString()});
  }
  return file.readAll();
}

std::expected<void, Error> Storage::SetStoreRaw(const QString& store, const QByteArray& text) {
  auto path = fileFor(store);
  if (!path) return std::unexpected(path.error());
  if (!core::Json::accept(text.begin(), text.end())) {
    return std::unexpected(errorf("стор %q: невалидный JSON", store.toStdString()));
  }

  std::lock_guard lock(mu);
  if (auto written = writeFileAtomically(*path, text); !written) return written;
  lastWrite[QFileInfo(*path).fileName()].start();
  return {};
}

Storage::Signature Storage::signatureOf(const QString& path) {
  Signature signature;
#ifdef Q_OS_UNIX
  struct stat info;
  if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) return signature;
  signature.size = info.st_size;
  signature.modifiedNs = static_cast<qint64>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  signature.inode = info.st_ino;
#else
  const QFileInfo info(path);
  if (!info.isFile()) return signature;
  signature.size = info.size();
  signature.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
  return signature;
}

std::expected<void, Error> Storage::StartWatching() {
  watcher = std::make_unique<QFileSystemWatcher>();
  watchedFolders = {paths->UserData};
  if (QDir::cleanPath(paths->StoresDir) != QDir::cleanPath(paths->UserData)) watchedFolders << paths->StoresDir;
  for (const QString& folder : watchedFolders) {
    QDir().mkpath(folder);
    if (!watcher->addPath(folder)) {
      watcher.reset();
      return std::unexpected(errorf("наблюдение за папкой %s не началось", folder.toStdString()));
    }
  }
  // A rename replaces a watched file, so the folders are watched and the store files compared;
  // the files themselves are watched too, for edits made in place.
  connect(watcher.get(), &QFileSystemWatcher::directoryChanged, this, &Storage::rescan);
  connect(watcher.get(), &QFileSystemWatcher::fileChanged, this, &Storage::rescan);
  seen.clear();
  for (const QString& folder : watchedFolders) {
    for (core::Store store : core::kStores) {
      const QString path = joinPath({folder, QString::fromUtf8(core::storeFileName(store))});
      seen[path] = signatureOf(path);
      if (seen[path].size >= 0) watcher->addPath(path);
    }
  }
  return {};
}

void Storage::StopWatching() {
  watcher.reset();
  for (QTimer* timer : std::as_const(pending)) timer->deleteLater();
  pending.clear();
}

bool Storage::isOwnEcho(const QString& fileName) {
  std::lock_guard lock(mu);
  const auto it = lastWrite.find(fileName);
  return it != lastWrite.end() && it->second.isValid() && it->second.elapsed() < kEchoWindowMs;
}

void Storage::rescan() {
  if (!watcher) return;
  for (const QString& folder : std::as_const(watchedFolders)) {
    for (core::Store store : core::kStores) {
      const QString fileName = QString::fromUtf8(core::storeFileName(store));
      const QString path = joinPath({folder, fileName});
      const Signature now = signatureOf(path);
      const Signature before = seen.value(path);
      seen[path] = now;
      // Removals and attribute changes leave nothing to report.
      if (now.size < 0 || now == before) continue;
      watcher->addPath(path);
      if (isOwnEcho(fileName)) continue;
      const QString name = QString::fromUtf8(core::storeName(store));
      QTimer*& timer = pending[name];
      if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setInterval(kDebounceMs);
        connect(timer, &QTimer::timeout, this, [this, name] { emit storeChanged(name); });
      }
      timer->start();  // restarts a pending one
    }
  }
}

}  // namespace zyrk::services
