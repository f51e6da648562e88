#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "decks/deck_formats.h"

namespace zyrk::core {

// The QR symbol of a deck image: version 6, level M, no quiet zone; modules row by row.
struct QrSymbol {
  int modules = 0;  // 41
  std::vector<bool> dark;
};

// Version 6 at level M in 8-bit mode, or nothing when the text does not fit.
std::optional<QrSymbol> encodeQrVersion6(const std::string& text);

// One stack of copies on the picture.
struct PlacedStack {
  std::size_t group = 0;  // index in the main groups, or in the side groups when side
  bool side = false;
  int x = 0;
  int y = 0;
  int copies = 1;
};

// Where everything of a deck image goes, in pixels.
struct DeckImageLayout {
  int scale = 1;
  int width = 0;
  int height = 0;
  int margin = 0;
  int columns = 0;
  int cardWidth = 0;
  int cardHeight = 0;
  double stackStep = 0;
  double radius = 0;
  std::vector<PlacedStack> stacks;
  std::optional<int> sideLabelCentreY;  // the "Сайд" label, centred on this line
  std::optional<QrSymbol> qr;
  int qrX = 0, qrY = 0, qrWidth = 0;
  int titleFontPx = 0, labelFontPx = 0, watermarkFontPx = 0;
  bool tooLarge = false;  // over kMaxDeckImagePixels even at scale 1: not to be drawn
};

// The largest scale of a deck image. The settings screen offers 1 and 2; a hand-edited
// "screenshot_size" may ask for more, and the picture grows with the square of the scale
// (scale 60 would take gigabytes), so larger values are drawn at this one.
inline constexpr int kMaxDeckImageScale = 4;

// The most pixels a deck image may have (about 160 MB while painting). A deck that needs more at
// the scale asked for is drawn at a smaller one; one that needs more even at scale 1 (hundreds of
// distinct cards, or stacks of hundreds of copies) is not drawn at all.
inline constexpr std::int64_t kMaxDeckImagePixels = 40'000'000;

// The scale of "other_options": "screenshot_size" as a whole number from 1 to
// kMaxDeckImageScale; missing, not a number or below 1 counts as 1.
int deckImageScale(const Json& otherOptions);

// Lays out a deck image: main and side groups (cards without a record already left out),
// the scale (below 1 counts as 1, above kMaxDeckImageScale as kMaxDeckImageScale, lowered while
// the picture would be over kMaxDeckImagePixels), the aspect
// of the first picture that loaded (0.716 when none), and the deck code for the QR symbol.
DeckImageLayout layoutDeckImage(const std::vector<CodeGroup>& main, const std::vector<CodeGroup>& side, int scale,
                                double aspect, const std::vector<int>& setKeys);

}  // namespace zyrk::core
