#include "log.h"

#include <QDateTime>
#include <cstdio>

namespace zyrk::services {

void logLine(const QString& message) {
  const QString line = QDateTime::currentDateTime().toString("yyyy/MM/dd HH:mm:ss ") + message + '\n';
  const QByteArray bytes = line.toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
  std::fflush(stderr);
}

void logError(const QString& message, const QString& error) {
  logLine(message + ' ' + error);
}

}  // namespace zyrk::services
