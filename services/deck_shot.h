#pragma once

#include <QImage>
#include <optional>
#include <vector>

#include "decks/deck_formats.h"

namespace zyrk::services {

// The QR fallback for a deck picture: the squares of 900, 600, 300, 150 and 100 pixels at the
// lower left corner are read in turn; the first code found is read as a deck code.
std::optional<core::DeckLists> readDeckShotQr(const QImage& picture, const std::vector<int>& setKeys);

// The text of a QR symbol in a picture (light on dark or dark on light), or nothing.
std::optional<std::string> readQrText(const QImage& picture);

}  // namespace zyrk::services
