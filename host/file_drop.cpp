#include "file_drop.h"

#include <QFileInfo>

#include "log.h"

namespace zyrk::host {

QStringList withAbsoluteFiles(const QStringList& arguments) {
  QStringList out;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QFileInfo file(arguments[i]);
    out << (i > 0 && !arguments[i].startsWith("-") && file.isFile() ? file.absoluteFilePath() : arguments[i]);
  }
  return out;
}

QStringList namedFiles(const QStringList& arguments, qsizetype limit) {
  QStringList files;
  for (const QString& argument : arguments.mid(1)) {
    if (files.size() > limit) break;
    const QFileInfo file(argument);
    if (file.isAbsolute() && file.isFile()) files << argument;
  }
  return files;
}

void deliverDroppedFiles(const QStringList& paths, app::ImportService* imports) {
  services::logLine("file-drop: [" + paths.join(' ') + "]");
  imports->handOver(paths);
}

}  // namespace zyrk::host
