#pragma once

#include <QByteArray>
#include <QString>
#include <expected>
#include <functional>

#include "common/error.h"

namespace zyrk::services {

using core::Error;

// The resolved folders every host service works with; made once at start-up.
struct Paths {
  QString UserData;      // per-user configuration folder + "drakvency-next"
  QString StoresDir;     // collection, decks, favourites and backups
  QString AddonsDir;     // UserData + "addons"
  QString Resources;     // data.json, const.json, back.png
  QString ShippedCards;  // card pictures installed with the program
  bool Dev = false;
};

// Where NewPaths looks things up; the real ones ask the system, tests hand in their own.
struct PathSources {
  std::function<std::expected<QString, Error>()> configDir;
  std::function<std::expected<QString, Error>()> executablePath;
  std::function<QString()> workingDir;
};

PathSources systemPathSources();

std::expected<QString, Error> userDataDir(const PathSources& sources);
std::expected<Paths, Error> NewPaths(bool dev, const PathSources& sources);
std::expected<Paths, Error> NewPaths(bool dev);

// The stores folder the settings document names, when it names an existing folder; else "".
QString extractSettingsPath(const QByteArray& settingsFile);

// Joins and cleans path parts with "/" (no doubled separators, no "." parts).
QString joinPath(std::initializer_list<QString> parts);

}  // namespace zyrk::services
