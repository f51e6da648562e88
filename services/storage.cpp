#include "storage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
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

constexpr int kSuffixLength = 6;

// The failed call, the path and the system's words for errno.
std::unexpected<Error> osError(const QString& what, const QString& path) {
  return std::unexpected(
      Error{(what + ' ' + path + ": " + QString::fromLocal8Bit(std::strerror(errno))).toStdString()});
}

// A name no other write uses: "user_decks.json.k3Vq9Z.tmp".
QString temporaryNameFor(const QString& fileName) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString suffix;
  for (int i = 0; i < kSuffixLength; ++i) {
    suffix += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet) - 1)]);
  }
  return fileName + '.' + suffix + ".tmp";
}

#ifdef Q_OS_UNIX

struct Descriptor {
  int fd = -1;
  explicit Descriptor(int fd) : fd(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool writeAll(int fd, const QByteArray& text) {
  const char* data = text.constData();
  qsizetype left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<std::size_t>(left));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    left -= written;
  }
  return true;
}

// Writes and syncs text into a new file in folder and returns the file's temporary name. The
// file is written without a name where the file system allows it and named only once whole, so
// a process killed while writing leaves nothing behind.
std::expected<QString, Error> writeTemporary(int folder, const QString& folderPath, const QString& fileName,
                                             const QByteArray& text, bool unnamed) {
  QString name;
  int fd = -1;
#ifdef O_TMPFILE
  if (unnamed) fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
#endif
  if (fd < 0) {
    unnamed = false;
    do {
      name = temporaryNameFor(fileName);
      fd = ::openat(folder, QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0644);
    } while (fd < 0 && errno == EEXIST);
  }
  const Descriptor file(fd);
  const QString shown = joinPath({folderPath, unnamed ? fileName + ".tmp" : name});
  if (fd < 0) return osError("open", shown);
  const auto failed = [&](const char* what) {
    auto error = osError(what, shown);
    if (!unnamed) ::unlinkat(folder, QFile::encodeName(name).constData(), 0);
    return error;
  };
  // The umask does not narrow the store's permissions.
  if (::fchmod(fd, 0644) != 0) return failed("chmod");
  if (!writeAll(fd, text)) return failed("write");
  // The data must be on disk before the rename makes it the file: a power loss must leave either
  // the old or the new content, never an empty file.
  if (::fsync(fd) != 0) return failed("fsync");
  if (!unnamed) return name;
  const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
  do {
    name = temporaryNameFor(fileName);
    if (::linkat(AT_FDCWD, self.constData(), folder, QFile::encodeName(name).constData(), AT_SYMLINK_FOLLOW) == 0) {
      return name;
    }
  } while (errno == EEXIST);
  // No way to name it here (no /proc): the content goes through a named file instead.
  return writeTemporary(folder, folderPath, fileName, text, false);
}

#endif

}  // namespace

std::expected<void, Error> writeFileAtomically(const QString& path, const QByteArray& text) {
  const QString folder = QFileInfo(path).absolutePath();
  const QString fileName = QFileInfo(path).fileName();
  if (!QDir().mkpath(folder))
    return std::unexpected(errorf("mkdir %s: не удалось создать папку", folder.toStdString()));
#ifdef Q_OS_UNIX
  const Descriptor directory(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (directory.fd < 0) return osError("open", folder);
  auto temporary = writeTemporary(directory.fd, folder, fileName, text, true);
  if (!temporary) return std::unexpected(temporary.error());
  const QByteArray temporaryName = QFile::encodeName(*temporary);
  if (::renameat(directory.fd, temporaryName.constData(), directory.fd, QFile::encodeName(fileName).constData()) != 0) {
    auto error = osError("rename " + joinPath({folder, *temporary}), path);
    ::unlinkat(directory.fd, temporaryName.constData(), 0);
    return error;
  }
  // Makes the folder entry of the renamed file durable.
  ::fsync(directory.fd);
  return {};
#else
  QFile temp(joinPath({folder, temporaryNameFor(fileName)}));
  const auto failed = [&temp](const QString& what) {
    auto error = std::unexpected(Error{(what + ' ' + temp.fileName() + ": " + temp.errorString()).toStdString()});
    temp.remove();
    return error;
  };
  if (!temp.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return failed("open");
  temp.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  if (temp.write(text) != text.size() || !temp.flush()) return failed("write");
  temp.close();
  if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
    auto error = osError("rename " + temp.fileName(), path);
    temp.remove();
    return error;
  }
  return {};
#endif
}

std::expected<void, std::string> writeChosenFile(const QString& path, const QByteArray& content) {
  const QFileInfo before(path);
  const bool existed = before.exists();
  const QFile::Permissions permissions = before.permissions();
  QSaveFile file(path);
  // Qt's buffer would hide a failed write until commit, which does not report it: unbuffered.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    return std::unexpected(file.errorString().toStdString());
  const auto failed = [&file](int error) {
    std::string why = error == ENOSPC ? "на диске нет места"
                      : error != 0    ? std::string(std::strerror(error))
                                      : file.errorString().toStdString();
    file.cancelWriting();
    return std::unexpected(std::move(why));
  };
  errno = 0;
  if (file.write(content) != content.size() || !file.flush()) return failed(errno);
#ifdef Q_OS_UNIX
  // The data reaches the disk now, where a full disk may first show itself; commit ignores it.
  if (::fsync(file.handle()) != 0) return failed(errno);
#endif
  if (!file.commit()) return std::unexpected(file.errorString().toStdString());
  QFile::setPermissions(
      path, existed ? permissions : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  return {};
}

void removeLeftoverTemporaries(const QString& folder, const QString& fileName) {
  if (folder.isEmpty()) return;
  QDir dir(folder);
  const QString prefix = fileName + '.';
  for (const QString& entry : dir.entryList({prefix + "*tmp"}, QDir::Files | QDir::System | QDir::Hidden)) {
    // The fixed name older versions wrote, and the unique names of this one.
    const bool fixed = entry == fileName + ".tmp";
    const bool unique = entry.size() == prefix.size() + kSuffixLength + 4 && entry.endsWith(".tmp");
    if (fixed || unique) dir.remove(entry);
  }
}

Storage::Storage(const Paths* paths, QObject* parent) : QObject(parent), paths(paths) {
  // Nothing writes yet: what a killed process left half-way can go.
  for (core::Store store : core::kStores) {
    const QString& folder = store == core::Store::Settings ? paths->UserData : paths->StoresDir;
    removeLeftoverTemporaries(folder, QString::fromUtf8(core::storeFileName(store)));
  }
}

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
