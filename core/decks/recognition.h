#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/pixels.h"
#include "decks/picture_hash.h"

namespace zyrk::core {

// One card of the reference table: id (set id × 1000 + number) and the hash of its picture.
struct ReferenceHash {
  int cardId = 0;
  PictureHash hash{};
};

struct RecognizedDeck {
  std::vector<std::string> main;
  std::vector<std::string> side;
};

// Where recognition spends its time, measured with the clock handed in (microseconds).
struct RecognitionProfile {
  std::function<std::int64_t()> nowUs;
  std::int64_t masksUs = 0;  // background, bands and boxes
  std::int64_t boxesUs = 0;  // card width, card boxes, trimming, side line
  std::int64_t hashUs = 0;   // hash canvas and the nearest-card search
};

// Finds the card pictures of a deck shot and names each by the nearest reference hash (the
// table sorted by card id). The debug lines go to log in their order.
std::optional<RecognizedDeck> recognizeDeckShot(const RgbaView& image, const std::vector<ReferenceHash>& table,
                                                std::vector<std::string>* log = nullptr,
                                                RecognitionProfile* profile = nullptr);

}  // namespace zyrk::core
