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

QStringList withAbsoluteFiles(const QStringList& arguments) {
  QStringList out;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QFileInfo file(arguments[i]);
    out << (i > 0 && !arguments[i].startsWith("-") && file.isFile() ? file.absoluteFilePath() : arguments[i]);
  }
  return out;
}

QStringList namedFiles(const QStringList& arguments) {
  QStringList files;
  for (const QString& argument : arguments.mid(1)) {
    const QFileInfo file(argument);
    if (file.isAbsolute() && file.isFile()) files << argument;
  }
  return files;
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
