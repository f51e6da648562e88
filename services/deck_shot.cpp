#define ZX_USE_UTF8
#include "deck_shot.h"

#include <ZXing/ReadBarcode.h>

namespace zyrk::services {

std::optional<std::string> readQrText(const QImage& picture) {
  QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  // The deck image draws light modules on a dark ground: try the picture, then its negative.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) rgba.invertPixels(QImage::InvertRgb);
    const ZXing::ImageView view(rgba.constBits(), rgba.width(), rgba.height(), ZXing::ImageFormat::RGBX,
                                static_cast<int>(rgba.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (result.isValid()) return result.text();
  }
  return std::nullopt;
}

std::optional<core::DeckLists> readDeckShotQr(const QImage& picture, const std::vector<int>& setKeys) {
  if (picture.isNull()) return std::nullopt;
  for (const int size : {900, 600, 300, 150, 100}) {
    const int side = std::min({size, picture.width(), picture.height()});
    const QImage square = picture.copy(0, picture.height() - side, side, side);
    if (const auto text = readQrText(square)) {
      auto read = core::readDeckCode(*text, setKeys);
      return read ? std::optional(std::move(*read)) : std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<core::DeckLists> readDeckPicture(const QImage& picture, const std::vector<core::ReferenceHash>& table,
                                               const std::vector<int>& setKeys, std::vector<std::string>* log) {
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  if (rgba.isNull()) return std::nullopt;
  const auto found = core::recognizeDeckShot(
      {rgba.constBits(), rgba.width(), rgba.height(), static_cast<int>(rgba.bytesPerLine())}, table, log);
  core::DeckLists code;
  bool hasCode = false;
  if (auto read = readDeckShotQr(rgba, setKeys); read && (!read->main.empty() || !read->side.empty())) {
    code = std::move(*read);
    hasCode = true;
  }
  if (!found) {
    if (!hasCode) return std::nullopt;
    return code;
  }
  core::DeckLists lists{"", found->main, found->side};
  const auto all = [](const core::DeckLists& deck) {
    std::vector<std::string> ids = deck.main;
    ids.insert(ids.end(), deck.side.begin(), deck.side.end());
    std::ranges::sort(ids);
    return ids;
  };
  if (hasCode && all(code) == all(lists)) return code;
  return lists;
}

}  // namespace zyrk::services
