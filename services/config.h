#pragma once

#include <QString>
#include <expected>

#include "common/js_json.h"
#include "deep_links.h"
#include "paths.h"

namespace zyrk::services {

// Start-up facts and the card database files for the page.
class Config {
 public:
  Config(const Paths* paths, QString version, DeepLinks* deepLinks)
      : paths(paths), version(std::move(version)), deepLinks(deepLinks) {}

  // The bootstrap record; takes the pending deep link and marks the page as started.
  core::Json GetBootstrap();
  std::expected<QByteArray, Error> GetCardData() const;
  std::expected<QByteArray, Error> GetCardConst() const;

 private:
  const Paths* paths;
  QString version;
  DeepLinks* deepLinks;
};

// Reads a whole file; the error names the path and the reason.
std::expected<QByteArray, Error> readWholeFile(const QString& path);

}  // namespace zyrk::services
