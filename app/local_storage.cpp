#include "local_storage.h"

#include <QFile>

#include "common/json_read.h"
#include "storage.h"

namespace zyrk::app {

LocalStorage::LocalStorage(QString path) : file(std::move(path)) {
  QFile stored(file);
  if (!stored.open(QIODevice::ReadOnly)) return;
  core::Json read = core::readJson(stored.readAll().toStdString()).value_or(core::Json());
  if (read.is_object()) values = std::move(read);
}

std::optional<std::string> LocalStorage::get(const std::string& key) const {
  const auto it = values.find(key);
  if (it == values.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::expected<void, core::Error> LocalStorage::set(const std::string& key, const std::string& value) {
  values[key] = value;
  return write();
}

void LocalStorage::remove(const std::string& key) {
  if (values.erase(key) > 0) (void)write();
}

std::expected<void, core::Error> LocalStorage::write() const {
  return services::writeFileAtomically(file, QByteArray::fromStdString(values.dump()));
}

}  // namespace zyrk::app
