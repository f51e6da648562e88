#pragma once

#include <QString>

namespace zyrk::services {

// One line to standard error, prefixed with the local date and time ("2006/01/02 15:04:05").
void logLine(const QString& message);
// A message and an error's text, separated by one space.
void logError(const QString& message, const QString& error);

}  // namespace zyrk::services
