#include "url_scheme.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "common/go_format.h"
#include "storage.h"

namespace zyrk::services {

using core::errorf;

QString urlSchemeCommand(const QString& executable) {
#ifdef Q_OS_WIN
  return '"' + QDir::toNativeSeparators(executable) + "\" \"%1\"";
#else
  QString quoted = executable;
  for (const char* special : {"\\", "\"", "`", "$"}) quoted.replace(special, QString("\\") + special);
  return '"' + quoted + "\" %u";
#endif
}

#ifndef Q_OS_WIN

namespace {

std::expected<void, core::Error> writeFile(const QString& path, const QByteArray& content) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    return std::unexpected(errorf("mkdir %s: не удалось создать папку", QFileInfo(path).absolutePath().toStdString()));
  }
  if (auto written = writeChosenFile(path, content); !written) {
    return std::unexpected(errorf("запись %s: %s", path.toStdString(), written.error()));
  }
  return {};
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of "key=" in the lines of a desktop or mimeapps file, within one section.
QString entryValue(const QString& text, const QString& section, const QString& key) {
  bool inSection = false;
  for (const QString& raw : text.split('\n')) {
    const QString line = raw.trimmed();
    if (line.startsWith('[')) {
      inSection = line == section;
    } else if (inSection && line.startsWith(key + '=')) {
      return line.mid(key.size() + 1);
    }
  }
  return {};
}

// mimeapps.list with "key=value" set in [Default Applications], everything else kept.
QString withDefaultApplication(const QString& text, const QString& key, const QString& value) {
  const QString section = "[Default Applications]";
  QStringList lines = text.isEmpty() ? QStringList() : text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  int sectionAt = -1;
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].trimmed() == section) sectionAt = i;
  }
  if (sectionAt < 0) {
    lines << section << key + '=' + value;
    return lines.join('\n') + '\n';
  }
  int i = sectionAt + 1;
  for (; i < lines.size() && !lines[i].trimmed().startsWith('['); ++i) {
    if (lines[i].trimmed().startsWith(key + '=')) {
      lines[i] = key + '=' + value;
      return lines.join('\n') + '\n';
    }
  }
  lines.insert(i, key + '=' + value);
  return lines.join('\n') + '\n';
}

}  // namespace

UrlSchemeFolders userUrlSchemeFolders() {
  return {QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation),
          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)};
}

std::expected<void, core::Error> ClaimURLScheme(const QString& scheme, const QString& description,
                                                const QString& executable, const UrlSchemeFolders& folders) {
  if (executable.isEmpty()) return std::unexpected(errorf("путь к программе не определён"));
  if (folders.applications.isEmpty() || folders.config.isEmpty()) {
    return std::unexpected(errorf("папка приложений пользователя не найдена"));
  }
  const QString command = urlSchemeCommand(executable);
  const QString desktopName = scheme + ".desktop";
  const QString desktopPath = QDir(folders.applications).filePath(desktopName);
  const QString mimeappsPath = QDir(folders.config).filePath("mimeapps.list");
  const QString mimeType = "x-scheme-handler/" + scheme;

  const QString registered = entryValue(QString::fromUtf8(readFile(desktopPath)), "[Desktop Entry]", "Exec");
  const QString mimeapps = QString::fromUtf8(readFile(mimeappsPath));
  const bool isDefault = entryValue(mimeapps, "[Default Applications]", mimeType) == desktopName;
  if (registered.compare(command, Qt::CaseInsensitive) == 0 && isDefault) return {};

  const QString desktop = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=%1\n"
                              "Comment=URL:%1\n"
                              "Exec=%2\n"
                              "NoDisplay=true\n"
                              "MimeType=%3;\n")
                              .arg(description, command, mimeType);
  if (auto written = writeFile(desktopPath, desktop.toUtf8()); !written) return written;
  return writeFile(mimeappsPath, withDefaultApplication(mimeapps, mimeType, desktopName).toUtf8());
}

std::expected<void, core::Error> ClaimURLScheme(const QString& scheme, const QString& description) {
  return ClaimURLScheme(scheme, description, QCoreApplication::applicationFilePath(), userUrlSchemeFolders());
}

#endif  // Q_OS_WIN

}  // namespace zyrk::services
