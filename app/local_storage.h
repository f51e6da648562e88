#pragma once

#include <QString>
#include <expected>
#include <optional>

#include "common/error.h"
#include "common/js_json.h"

namespace zyrk::app {

// The page's local-storage keys, kept by the program in one JSON file (written atomically).
class LocalStorage {
 public:
  explicit LocalStorage(QString file);

  std::optional<std::string> get(const std::string& key) const;
  std::expected<void, core::Error> set(const std::string& key, const std::string& value);
  void remove(const std::string& key);

 private:
  std::expected<void, core::Error> write() const;

  QString file;
  core::Json values = core::Json::object();
};

}  // namespace zyrk::app
