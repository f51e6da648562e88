/*
 * Works out where everything on a deck picture goes, in pixels, without drawing it.
 * layoutDeckImage runs layoutAtScale at the wanted scale and steps down until the picture fits the
 * pixel limit. Each run also turns the groups into a deck code and that into a QR symbol, because
 * the picture is taller when there is one. deckImageScale reads the wanted scale from the options.
 * Nothing is kept between calls.
 */
#include "decks/deck_image.h"

#include <qrencode.h>

#include <algorithm>
#include <cmath>

namespace zyrk::core {

std::optional<QrSymbol> encodeQrVersion6(const std::string& text) {
  constexpr int kVersion = 6, kModules = 41;
  // The version passed is a minimum: the library picks a larger one for a longer text. The result
  // belongs to this function, so every path after the null check must reach QRcode_free.
  QRcode* code = QRcode_encodeData(static_cast<int>(text.size()), reinterpret_cast<const unsigned char*>(text.data()),
                                   kVersion, QR_ECLEVEL_M);
  if (!code) return std::nullopt;
  std::optional<QrSymbol> symbol;
  // A larger symbol means the text needed more than version 6.
  if (code->version == kVersion && code->width == kModules) {
    symbol = QrSymbol{kModules, std::vector<bool>(kModules * kModules)};
    // The library keeps a module's colour in the lowest bit of its byte and uses the others for
    // its kind, hence the mask.
    for (int i = 0; i < kModules * kModules; ++i) symbol->dark[static_cast<std::size_t>(i)] = code->data[i] & 1;
  }
  QRcode_free(code);
  return symbol;
}

int deckImageScale(const Json& otherOptions) {
  const auto size = otherOptions.is_object() ? otherOptions.find("screenshot_size") : otherOptions.end();
  if (!otherOptions.is_object() || size == otherOptions.end() || !size->is_number()) return 1;
  const double value = size->get<double>();
  if (!(value >= 1)) return 1;  // NaN included
  // Compared as a double before the cast, since converting a value outside int's range is
  // undefined. 2.9 gives 2, 1e300 gives the maximum.
  return value >= kMaxDeckImageScale ? kMaxDeckImageScale : static_cast<int>(value);
}

namespace {

DeckImageLayout layoutAtScale(const std::vector<CodeGroup>& main, const std::vector<CodeGroup>& side, int e,
                              double aspect, const std::vector<int>& setKeys) {
  DeckImageLayout out;
  out.scale = e;
  out.margin = 24 * e;
  const int columnGap = 14 * e, rowGap = 26 * e, titleBand = 52 * e, footer = 26 * e;
  const int sideBand = side.empty() ? 0 : 40 * e;
  out.cardWidth = 200 * e;
  out.cardHeight = static_cast<int>(std::lround(out.cardWidth / (aspect > 0 ? aspect : 0.716)));
  out.radius = 0.08 * out.cardWidth;
  out.stackStep = 0.15 * out.cardWidth;
  out.titleFontPx = 30 * e;
  out.labelFontPx = 20 * e;
  out.watermarkFontPx = 13 * e;
  const std::size_t n = main.size() + side.size();
  // Counts groups, not copies: 13 distinct cards make 5 columns however many copies each has.
  out.columns = n <= 12 ? 4 : n <= 20 ? 5 : n <= 30 ? 6 : 7;

  std::vector<CodeGroup> groups = main;
  if (!side.empty()) {
    groups.push_back({});  // the separator
    groups.insert(groups.end(), side.begin(), side.end());
  }
  out.qr = encodeQrVersion6(encodeDeckCode(groups, setKeys));
  out.qrWidth = 108 * e;

  // Copies overlap: at scale 1 with aspect 0.716 a card is 279 high and a step is 30, so 3 copies
  // take 279 + 60 = 339.
  const auto stackHeight = [&](int count) {
    return out.cardHeight + static_cast<int>(std::lround((std::max(1, count) - 1) * out.stackStep));
  };
  // Rows of groups from a top; returns the end of the last row (the top when there is none).
  const auto place = [&](const std::vector<CodeGroup>& list, bool isSide, int top) {
    int y = top;
    int end = top;
    for (std::size_t start = 0; start < list.size(); start += static_cast<std::size_t>(out.columns)) {
      int rowHeight = 0;
      for (std::size_t j = 0; j < static_cast<std::size_t>(out.columns) && start + j < list.size(); ++j) {
        const CodeGroup& group = list[start + j];
        out.stacks.push_back({start + j, isSide, out.margin + static_cast<int>(j) * (out.cardWidth + columnGap), y,
                              std::max(1, group.count)});
        rowHeight = std::max(rowHeight, stackHeight(group.count));
      }
      end = y + rowHeight;
      // The next row starts below the tallest stack of this one. The end returned leaves out the
      // gap after the last row, so callers add rowGap themselves.
      y = end + rowGap;
    }
    return end;
  };
  const int mainTop = out.margin + titleBand;
  int end = place(main, false, mainTop);
  if (!side.empty()) {
    out.sideLabelCentreY = end + rowGap + sideBand / 2 - 6 * e;
    end = place(side, true, end + rowGap + sideBand);
  }
  // At scale 1 with 4 columns: 48 + 800 + 42 = 890.
  out.width = 2 * out.margin + out.columns * out.cardWidth + (out.columns - 1) * columnGap;
  // end already holds margin + title band, the rows with their gaps and the side band.
  out.height = end + (out.qr ? out.qrWidth + rowGap : 0) + footer + out.margin / 2;
  out.qrX = out.margin;
  out.qrY = end + rowGap;
  return out;
}

}  // namespace

DeckImageLayout layoutDeckImage(const std::vector<CodeGroup>& main, const std::vector<CodeGroup>& side, int scale,
                                double aspect, const std::vector<int>& setKeys) {
  for (int e = std::clamp(scale, 1, kMaxDeckImageScale);; --e) {
    DeckImageLayout out = layoutAtScale(main, side, e, aspect, setKeys);
    // Widened before multiplying, so the product is not computed in int.
    const std::int64_t pixels = std::int64_t{out.width} * out.height;
    if (pixels <= kMaxDeckImagePixels) return out;
    if (e == 1) {
      out.tooLarge = true;
      out.stacks.clear();
      return out;
    }
  }
}

}  // namespace zyrk::core
