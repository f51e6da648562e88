#include "file_drop.h"

#include <QFileInfo>

#include "log.h"

namespace zyrk::host {

namespace {

// Not an option and not a link: a file's name, whether that file is there or not.
bool namesAFile(const QString& argument) {
  return !argument.isEmpty() && !argument.startsWith('-') && !argument.contains("://");
}

}  // namespace

QStringList withAbsoluteFiles(const QStringList& arguments) {
  QStringList out;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QFileInfo file(arguments[i]);
    out << (i > 0 && namesAFile(arguments[i]) ? file.absoluteFilePath() : arguments[i]);
  }
  return out;
}

QStringList namedFiles(const QStringList& arguments, qsizetype limit) {
  QStringList files;
  for (const QString& argument : arguments.mid(1)) {
    if (files.size() > limit) break;
    // A file that is gone is handed over too: the importer says that it is not found.
    if (namesAFile(argument) && QFileInfo(argument).isAbsolute()) files << argument;
  }
  return files;
}

void deliverDroppedFiles(const QStringList& paths, app::ImportService* imports) {
  services::logLine("file-drop: [" + paths.join(' ') + "]");
  imports->handOver(paths);
}

}  // namespace zyrk::host
