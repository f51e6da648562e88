#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "common/go_format.h"
#include "shell/import_route.h"

namespace zyrk::services {

// The largest file read, of any kind.
inline constexpr qint64 kMaxDroppedFile = static_cast<qint64>(core::import_route::kMaxAnyFileBytes);
// The bytes of a file handed over or chosen, or why they cannot be had (gone, not a file, larger
// than the limit, unreadable). The limit is the one of the file's kind
// (import_route::fileSizeLimit) unless given; a larger file is refused by its size before a byte
// of it is read.
core::Result<QByteArray> readMeasuredFile(const QString& path, std::optional<qint64> limit = std::nullopt);

}  // namespace zyrk::services
