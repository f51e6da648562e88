#include "measured_file.h"

#include <QFile>
#include <QFileInfo>

namespace zyrk::services {

core::Result<QByteArray> readMeasuredFile(const QString& path, std::optional<qint64> maxBytes) {
  const QFileInfo info(path);
  const std::string name = info.fileName().toStdString();
  const qint64 limit = maxBytes.value_or(static_cast<qint64>(core::import_route::fileSizeLimit(name)));
  if (!info.exists()) return std::unexpected(core::errorf("файл «%s» не найден", name));
  if (!info.isFile()) return std::unexpected(core::errorf("«%s» — не файл", name));
  const auto tooLarge = [&] {
    return core::errorf("файл «%s» больше %d МБ", name, static_cast<std::int64_t>(limit / (1024 * 1024)));
  };
  QFile file(path);
  if (file.size() > limit) return std::unexpected(tooLarge());
  if (!file.open(QIODevice::ReadOnly))
    return std::unexpected(core::errorf("файл «%s» не читается: %s", name, file.errorString().toStdString()));
  QByteArray bytes = file.read(limit + 1);
  if (bytes.size() > limit) return std::unexpected(tooLarge());
  if (file.error() != QFile::NoError)
    return std::unexpected(core::errorf("файл «%s» не читается: %s", name, file.errorString().toStdString()));
  return bytes;
}

}  // namespace zyrk::services
