#include "reference_hashes.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "common/json_read.h"
#include "paths.h"
#include "storage.h"

namespace zyrk::services {

namespace {

std::optional<std::vector<core::ReferenceHash>> readStored(const QString& file, const std::string& signature) {
  QFile stored(file);
  if (!stored.open(QIODevice::ReadOnly)) return std::nullopt;
  const auto document = core::readJson(stored.readAll().toStdString());
  if (!document) return std::nullopt;
  return core::readReferenceTable(*document, signature);
}

}  // namespace

std::vector<core::PictureFile> cardPictureFiles(const QString& resources, const core::CardList& cards,
                                                const core::CardConstants& constants) {
  std::vector<core::PictureFile> files;
  for (const core::CardRecord& card : cards.records()) {
    if (!card.isBase()) continue;
    const std::string path = core::picturePath(card, constants);
    const QFileInfo info(joinPath({resources, QString::fromStdString(path)}));
    if (!info.isFile()) continue;
    files.push_back({card.setId * 1000 + card.number, path, info.size(), info.lastModified().toMSecsSinceEpoch()});
  }
  return files;
}

std::vector<core::ReferenceHash> computeReferenceTable(const QString& resources,
                                                       const std::vector<core::PictureFile>& files) {
  std::vector<core::ReferenceHash> table;
  for (const core::PictureFile& file : files) {
    QImage picture(joinPath({resources, QString::fromStdString(file.path)}));
    if (picture.isNull()) continue;
    picture = picture.convertToFormat(QImage::Format_RGBA8888);
    table.push_back({file.cardId, core::pictureHash({picture.constBits(), picture.width(), picture.height(),
                                                     static_cast<int>(picture.bytesPerLine())},
                                                    core::artRegion(picture.width(), picture.height()))});
  }
  std::ranges::sort(table, {}, &core::ReferenceHash::cardId);
  return table;
}

std::vector<core::ReferenceHash> referenceHashes(const QString& resources, const QString& cacheFile,
                                                 const core::CardList& cards, const core::CardConstants& constants) {
  const auto files = cardPictureFiles(resources, cards, constants);
  const std::string signature = core::pictureSignature(files);
  if (auto built = readStored(joinPath({resources, "picture_hashes.json"}), signature)) return std::move(*built);
  if (auto cached = readStored(cacheFile, signature)) return std::move(*cached);
  auto table = computeReferenceTable(resources, files);
  (void)writeFileAtomically(cacheFile, QByteArray::fromStdString(core::referenceTableJson(signature, table).dump()));
  return table;
}

}  // namespace zyrk::services
