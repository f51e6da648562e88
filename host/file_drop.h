#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

#include "bridge.h"
#include "import_service.h"

namespace zyrk::host {

inline constexpr qint64 kMaxDroppedFile = 64 * 1024 * 1024;

// The bytes of a dropped file, or nothing when it cannot be read or is larger than the limit.
std::optional<QByteArray> readDroppedFile(const QString& path, qint64 limit = kMaxDroppedFile);

// The arguments with every one that names an existing file made absolute: a second start hands
// its arguments to the first, which runs in another folder.
QStringList withAbsoluteFiles(const QStringList& arguments);
// The files named after the program's path (absolute paths of existing files), in order.
QStringList namedFiles(const QStringList& arguments);

// Sends every readable dropped file to the page as one "file-drop" event and to the importer
// (on the importer's thread), in drop order.
void deliverDroppedFiles(const QStringList& paths, Bridge* bridge, app::ImportService* imports);

}  // namespace zyrk::host
