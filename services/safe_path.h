#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace zyrk::services {

// The path that a decoded URL path names below root, or nothing when it would leave root:
// backslashes and NUL are refused, ".." parts are resolved first, and the result (and, for a
// file on disk, its canonical form) must lie inside root.
std::optional<QString> resolveUnder(const QString& root, const QString& urlPath);

// The file that answers a card-picture request (the path below "/assets/cards/"): the addon
// pictures' folder first, then the installed pictures; nothing for a folder, a missing file or
// a path that leaves its folder.
std::optional<QString> cardPictureFile(const QString& addonCards, const QString& shippedCards, const QString& relative);

// The MIME type served for a file name.
QByteArray contentTypeFor(const QString& fileName);

}  // namespace zyrk::services
