#include "card_thumbnails.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include "paths.h"
#include "safe_path.h"
#include "storage.h"

namespace zyrk::services {

std::expected<QByteArray, core::Error> cardThumbnail(const QString& source, const QString& cacheDir,
                                                     const QString& relative) {
  const QFileInfo original(source);
  // The copy's place comes from the request, so it must stay inside the cache.
  const auto cached = resolveUnder(joinPath({cacheDir, QString::number(kThumbnailWidth)}), "/" + relative);
  if (cached && QFileInfo(*cached).isFile() && QFileInfo(*cached).lastModified() >= original.lastModified()) {
    QFile file(*cached);
    if (file.open(QIODevice::ReadOnly)) return file.readAll();
  }

  // The JPEG reader scales while it decodes, which is much cheaper than scaling afterwards.
  QImageReader reader(source);
  const QSize size = reader.size();
  if (!size.isValid()) return std::unexpected(core::Error{"картинка не читается: " + source.toStdString()});
  reader.setScaledSize(QSize(kThumbnailWidth, (size.height() * kThumbnailWidth + size.width() / 2) / size.width()));
  const QImage image = reader.read();
  if (image.isNull()) return std::unexpected(core::Error{"картинка не читается: " + source.toStdString()});
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", 85))
    return std::unexpected(core::Error{"картинка не сжимается: " + source.toStdString()});
  if (cached) (void)writeFileAtomically(*cached, bytes);
  return bytes;
}

}  // namespace zyrk::services
