#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zyrk::services {

// The path that a decoded URL path names below root, or nothing when it would leave root:
// backslashes and NUL are refused, ".." parts are resolved first, and the result (and, for a
// file on disk, its canonical form) must lie inside root.
std::optional<QString> resolveUnder(const QString& root, const QString& urlPath);

// The MIME type served for a file name.
QByteArray contentTypeFor(const QString& fileName);

}  // namespace zyrk::services
