/*
 * Gathers the start-up facts into one JSON object and hands out two resource files as raw bytes,
 * without parsing them.
 */
#include "config.h"

#include <QFile>

#include "common/go_format.h"

namespace zyrk::services {

std::expected<QByteArray, Error> readWholeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return std::unexpected(core::errorf("open %s: %s", path.toStdString(), file.errorString().toStdString()));
  }
  return file.readAll();
}

// The paths and deepLinks pointers are borrowed, so both objects must outlive the Config.
core::Json Config::GetBootstrap() {
  core::Json bootstrap = core::Json::object();
  bootstrap["version"] = version.toStdString();
  bootstrap["userDataDir"] = paths->UserData.toStdString();
  bootstrap["storesDir"] = paths->StoresDir.toStdString();
  bootstrap["initialDeepLink"] = deepLinks->ConsumeInitial().toStdString();
  bootstrap["dev"] = paths->Dev;
  return bootstrap;
}

// Read from disk again at each call, since nothing is cached here.
std::expected<QByteArray, Error> Config::GetCardData() const {
  return readWholeFile(joinPath({paths->Resources, "data.json"}));
}

std::expected<QByteArray, Error> Config::GetCardConst() const {
  return readWholeFile(joinPath({paths->Resources, "const.json"}));
}

}  // namespace zyrk::services
