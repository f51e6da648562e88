/*
 * Packs the JSON files at the top level of a folder into a gzipped tar in its "backups" subfolder,
 * then thins out the old archives there. CreateBackup settles the list of names first and opens
 * the archive only when there is something to pack; each file then goes in as a header followed by
 * its data. Thinning is the last step, so a run that returns early with an error removes no older
 * archive.
 */
#include "backups.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "common/go_format.h"
#include "paths.h"

namespace zyrk::services {

using core::errorf;

namespace {

// Closing writes the end of the archive and flushes the gzip stream, so it has to come before the
// handle is freed. As the deleter of the unique_ptr it runs on every return once the handle
// exists.
struct ArchiveCloser {
  void operator()(archive* a) const {
    archive_write_close(a);
    archive_write_free(a);
  }
};

// The permission bits of a file as the tar header carries them.
__LA_MODE_T permissionBits(const QString& path) {
#ifdef Q_OS_UNIX
  struct stat info;
  // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644
  // becomes 0644.
  if (::stat(QFile::encodeName(path).constData(), &info) == 0) return info.st_mode & 07777;
#endif
  // Used off Unix, and on Unix when stat fails.
  return QFileInfo(path).isWritable() ? 0644 : 0444;
}

}  // namespace

QString backupFileName(const QDateTime& now) {
  return "backup-" + now.toUTC().toString("yyyyMMddHHmmss") + ".tgz";
}

std::expected<void, core::Error> CreateBackup(const QString& storesDir, const QDateTime& now) {
  QDir stores(storesDir);
  if (!stores.exists()) return std::unexpected(errorf("open %s: папки нет", storesDir.toStdString()));
  const QFileInfoList listing =
      stores.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // An empty listing alone can't tell an empty folder from one that may not be read, so
  // readability decides between an error and nothing to do.
  if (listing.isEmpty() && !QFileInfo(storesDir).isReadable()) {
    return std::unexpected(errorf("open %s: нет доступа", storesDir.toStdString()));
  }
  std::vector<QByteArray> names;
  for (const QFileInfo& entry : listing) {
    // Names are held as encoded bytes, which serve both the sort and the tar path; decodeName
    // turns them back for opening the file.
    if (!entry.isDir() && entry.fileName().endsWith(".json")) names.push_back(QFile::encodeName(entry.fileName()));
  }
  // This counts as success, and it returns before the backups folder is made or old archives are
  // thinned.
  if (names.empty()) return {};
  std::ranges::sort(names);  // byte order

  const QString backupsDir = joinPath({storesDir, "backups"});
  if (!QDir().mkpath(backupsDir))
    return std::unexpected(errorf("mkdir %s: не удалось создать папку", backupsDir.toStdString()));
  const QString target = joinPath({backupsDir, backupFileName(now)});

  std::unique_ptr<archive, ArchiveCloser> tar(archive_write_new());
  archive_write_set_format_ustar(tar.get());
  archive_write_add_filter_gzip(tar.get());
  if (archive_write_open_filename(tar.get(), QFile::encodeName(target).constData()) != ARCHIVE_OK) {
    return std::unexpected(errorf("create %s: %s", target.toStdString(), archive_error_string(tar.get())));
  }
  for (const QByteArray& name : names) {
    const QString path = stores.filePath(QFile::decodeName(name));
    const QFileInfo info(path);
    if (!info.exists()) continue;  // gone since the listing: skipped
    std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), name.constData());
    // The tar header precedes the data and states its length, so the size must be set before the
    // header is written.
    archive_entry_set_size(entry.get(), info.size());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), permissionBits(path));
    archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    if (archive_write_header(tar.get(), entry.get()) != ARCHIVE_OK) {
      return std::unexpected(errorf("tar %s: %s", name.toStdString(), archive_error_string(tar.get())));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      return std::unexpected(errorf("open %s: %s", path.toStdString(), file.errorString().toStdString()));
    // Data goes over in pieces of up to 65536 bytes, so memory use doesn't grow with the file:
    // 150000 bytes make pieces of 65536, 65536 and 18928. An empty piece is a failure only if the
    // file also reports an error.
    while (!file.atEnd()) {
      const QByteArray chunk = file.read(1 << 16);
      if (chunk.isEmpty() && file.error() != QFile::NoError) {
        return std::unexpected(errorf("read %s: %s", path.toStdString(), file.errorString().toStdString()));
      }
      if (archive_write_data(tar.get(), chunk.constData(), static_cast<size_t>(chunk.size())) < 0) {
        return std::unexpected(errorf("tar %s: %s", name.toStdString(), archive_error_string(tar.get())));
      }
    }
  }
  manageBackups(backupsDir);
  return {};
}

void manageBackups(const QString& backupsDir) {
  QDir folder(backupsDir);
  if (!folder.exists()) return;
  QFileInfoList backups;
  for (const QFileInfo& entry :
       folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (entry.fileName().endsWith(".tgz")) backups << entry;
  }
  if (backups.size() <= kBackupsKept) return;
  // Oldest first; files with equal times keep the order of the listing.
  std::stable_sort(backups.begin(), backups.end(),
                   [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
  // With 23 archives the loop covers indexes 0 to 2 and leaves the newest 20.
  for (qsizetype i = 0; i < backups.size() - kBackupsKept; ++i) QFile::remove(backups[i].absoluteFilePath());
}

}  // namespace zyrk::services
