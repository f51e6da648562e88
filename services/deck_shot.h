#pragma once

#include <QImage>
#include <optional>
#include <vector>

#include "decks/deck_formats.h"
#include "decks/recognition.h"

namespace zyrk::services {

// The QR fallback for a deck picture: the squares of 900, 600, 300, 150 and 100 pixels at the
// lower left corner are read in turn; the first code found is read as a deck code.
std::optional<core::DeckLists> readDeckShotQr(const QImage& picture, const std::vector<int>& setKeys);

// A deck picture read back: its cards by their pictures, else its QR code. When both read and
// hold the same cards, the QR code's split into main list and side wins: the side line of the
// picture can be missed (a side-only deck has no card above its label), the code cannot.
std::optional<core::DeckLists> readDeckPicture(const QImage& picture, const std::vector<core::ReferenceHash>& table,
                                               const std::vector<int>& setKeys,
                                               std::vector<std::string>* log = nullptr);

// The text of a QR symbol in a picture (light on dark or dark on light), or nothing.
std::optional<std::string> readQrText(const QImage& picture);

}  // namespace zyrk::services
