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
    if (const auto text = readQrText(square)) return core::readDeckCode(*text, setKeys);
  }
  return std::nullopt;
}

}  // namespace zyrk::services
