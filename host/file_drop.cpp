#include "file_drop.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "log.h"

namespace zyrk::host {

std::optional<QByteArray> readDroppedFile(const QString& path, qint64 limit) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || file.size() > limit || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.read(limit + 1);
  if (bytes.size() > limit || file.error() != QFile::NoError) return std::nullopt;
  return bytes;
}

void deliverDroppedFiles(const QStringList& paths, Bridge* bridge) {
  services::logLine("file-drop: [" + paths.join(' ') + "]");
  // Reading and encoding up to 64 MiB a file is left to a worker; events keep the drop order.
  (void)QtConcurrent::run([paths, bridge] {
    for (const QString& path : paths) {
      const auto bytes = readDroppedFile(path);
      if (!bytes) continue;
      bridge->raise(app::protocol::kFileDrop,
                    {QFileInfo(path).fileName().toStdString(), bytes->toBase64().toStdString()});
    }
  });
}

}  // namespace zyrk::host
