#include "paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "common/go_format.h"
#include "common/json_read.h"

namespace zyrk::services {

using core::errorf;

PathSources systemPathSources() {
  return {
      .configDir = []() -> std::expected<QString, Error> {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        if (dir.isEmpty()) return std::unexpected(errorf("папка настроек пользователя не найдена"));
        return dir;
      },
      .executablePath = []() -> std::expected<QString, Error> {
        const QString path = QCoreApplication::applicationFilePath();
        if (path.isEmpty()) return std::unexpected(errorf("путь к программе не определён"));
        return path;
      },
      .workingDir = [] { return QDir::currentPath(); },
  };
}

QString joinPath(std::initializer_list<QString> parts) {
  QStringList list;
  for (const QString& part : parts) list << part;
  return QDir::cleanPath(list.join('/'));
}

std::expected<QString, Error> userDataDir(const PathSources& sources) {
  auto config = sources.configDir();
  if (!config) return std::unexpected(config.error());
  return joinPath({*config, "drakvency-next"});
}

std::expected<Paths, Error> NewPaths(bool dev, const PathSources& sources) {
  Paths paths;
  auto userData = userDataDir(sources);
  if (!userData) return std::unexpected(userData.error());
  paths.UserData = *userData;
  paths.AddonsDir = joinPath({paths.UserData, "addons"});
  paths.Dev = dev;

  if (dev) {
    const QString working = sources.workingDir();
    if (working.isEmpty() || QDir::isRelativePath(working)) {
      return std::unexpected(errorf("рабочая папка %q не абсолютная", working.toStdString()));
    }
    const QString parent = joinPath({working, ".."});
    paths.Resources = joinPath({parent, "resources"});
    paths.ShippedCards = joinPath({parent, "src", "renderer", "cards"});
  } else {
    auto executable = sources.executablePath();
    if (!executable) return std::unexpected(executable.error());
    const QString folder = QFileInfo(*executable).absolutePath();
    paths.Resources = joinPath({folder, "resources"});
    paths.ShippedCards = joinPath({folder, "resources", "cards"});
  }

  paths.StoresDir = paths.UserData;
  QFile settings(joinPath({paths.UserData, "user_settings.json"}));
  if (settings.open(QIODevice::ReadOnly)) {
    const QString chosen = extractSettingsPath(settings.readAll());
    if (!chosen.isEmpty()) paths.StoresDir = chosen;
  }
  return paths;
}

std::expected<Paths, Error> NewPaths(bool dev) {
  return NewPaths(dev, systemPathSources());
}

QString extractSettingsPath(const QByteArray& settingsFile) {
  const auto read =
      core::readJson(std::string_view(settingsFile.constData(), static_cast<std::size_t>(settingsFile.size())));
  if (!read || !read->is_object()) return {};
  const core::Json& document = *read;
  const auto settings = document.find("settings");
  if (settings == document.end() || !settings->is_object()) return {};
  const auto path = settings->find("settings_path");
  if (path == settings->end() || !path->is_string()) return {};
  const QString folder = QString::fromStdString(path->get<std::string>());
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return {};
  return folder;
}

}  // namespace zyrk::services
