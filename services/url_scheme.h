#pragma once

#include <QString>
#include <expected>

#include "common/error.h"

namespace zyrk::services {

// The command the system runs for a link: the executable in double quotes, then "%1" (Windows)
// or %u (freedesktop).
QString urlSchemeCommand(const QString& executable);

// Registers this program as the handler of scheme:// links for the current user. Writes
// nothing when the registered command already matches (ignoring letter case).
std::expected<void, core::Error> ClaimURLScheme(const QString& scheme, const QString& description);

#ifndef Q_OS_WIN
// Where a registration is written on freedesktop systems; the defaults are the user's own
// applications and configuration folders.
struct UrlSchemeFolders {
  QString applications;  // holds <scheme>.desktop
  QString config;        // holds mimeapps.list
};
UrlSchemeFolders userUrlSchemeFolders();

std::expected<void, core::Error> ClaimURLScheme(const QString& scheme, const QString& description,
                                                const QString& executable, const UrlSchemeFolders& folders);
#endif

}  // namespace zyrk::services
