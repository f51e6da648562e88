#pragma once

#include <QDateTime>
#include <QString>
#include <expected>

#include "common/error.h"

namespace zyrk::services {

inline constexpr int kBackupsKept = 20;

// "backup-" + the UTC time as 14 digits + ".tgz".
QString backupFileName(const QDateTime& now);

// Packs every ".json" file of the stores folder into backups/backup-<time>.tgz (ustar entries
// in byte order of name, gzip), then keeps the newest backups. Nothing is made when the folder
// holds no ".json" file.
std::expected<void, core::Error> CreateBackup(const QString& storesDir,
                                              const QDateTime& now = QDateTime::currentDateTimeUtc());

// Removes the oldest ".tgz" files (by modification time) beyond the newest twenty.
void manageBackups(const QString& backupsDir);

}  // namespace zyrk::services
