#include "file_drop.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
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

void deliverDroppedFiles(const QStringList& paths, Bridge* bridge, app::ImportService* imports) {
  services::logLine("file-drop: [" + paths.join(' ') + "]");
  // Reading and encoding up to 64 MiB a file is left to a worker; events keep the drop order.
  QPointer<app::ImportService> importer(imports);
  (void)QtConcurrent::run([paths, bridge, importer] {
    for (const QString& path : paths) {
      const auto bytes = readDroppedFile(path);
      if (!bytes) continue;
      const std::string name = QFileInfo(path).fileName().toStdString();
      bridge->raise(app::protocol::kFileDrop, {name, bytes->toBase64().toStdString()});
      if (importer) {
        QMetaObject::invokeMethod(importer.data(), [importer, name, bytes = *bytes] {
          if (importer) importer->file(name, bytes);
        });
      }
    }
  });
}

}  // namespace zyrk::host
