#include "system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>

#include "common/go_format.h"
#include "stores/settings_path.h"

namespace zyrk::services {

using core::errorf;

namespace {

std::expected<void, Error> writeWhole(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush()) {
    return std::unexpected(Error{("open " + path + ": " + file.errorString()).toStdString()});
  }
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  return {};
}

}  // namespace

std::expected<void, Error> System::Relaunch() {
  const QString program = QCoreApplication::applicationFilePath();
  if (program.isEmpty()) return std::unexpected(errorf("путь к программе не определён"));
  QProcess process;
  process.setProgram(program);
  process.setArguments(QCoreApplication::arguments().mid(1));
  process.setWorkingDirectory(QDir::currentPath());
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kRelaunchedVariable, "1");
  process.setProcessEnvironment(environment);
  if (!process.startDetached()) return std::unexpected(Error{process.errorString().toStdString()});
  QTimer::singleShot(200, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
  return {};
}

std::expected<void, Error> System::relocateStoresTo(const QString& folder) {
  for (const char* name : {"user_cards.json", "user_decks.json", "featured.json"}) {
    const QString target = joinPath({folder, name});
    if (QFileInfo::exists(target)) continue;  // the folder's own copy wins
    QFile source(joinPath({paths->StoresDir, name}));
    if (!source.exists()) continue;
    if (!source.open(QIODevice::ReadOnly)) {
      return std::unexpected(errorf("копирование %s: %w", name, Error{source.errorString().toStdString()}));
    }
    if (auto written = writeWhole(target, source.readAll()); !written) {
      return std::unexpected(errorf("копирование %s: %w", name, written.error()));
    }
  }
  const QString settingsPath = joinPath({paths->UserData, "user_settings.json"});
  QFile settings(settingsPath);
  if (!settings.open(QIODevice::ReadOnly)) {
    return std::unexpected(Error{("open " + settingsPath + ": " + settings.errorString()).toStdString()});
  }
  auto rewritten = core::setSettingsPath(settings.readAll().toStdString(), folder.toStdString());
  if (!rewritten) return std::unexpected(rewritten.error());
  return writeWhole(settingsPath, QByteArray::fromStdString(*rewritten));
}

}  // namespace zyrk::services
