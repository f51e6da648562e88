#pragma once

#include <QImage>
#include <QString>
#include <vector>

#include "decks/deck_image.h"

namespace zyrk::services {

// A card picture brought to the card's size; a tapped card lies turned a quarter, fitted and
// centred on the picture's background.
QImage fitCardPicture(const QImage& picture, int width, int height, bool tapped = false);

// Paints a laid-out deck image; pictures per group (main, then side), a null image standing for a
// picture that did not load.
QImage paintDeckImage(const core::DeckImageLayout& layout, const QString& title, const std::vector<QImage>& main,
                      const std::vector<QImage>& side);

}  // namespace zyrk::services
