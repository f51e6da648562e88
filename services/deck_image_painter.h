#pragma once

#include <QImage>
#include <QString>
#include <vector>

#include "decks/deck_image.h"

namespace zyrk::services {

// Paints a laid-out deck image; pictures per group (main, then side), a null image standing for a
// picture that did not load.
QImage paintDeckImage(const core::DeckImageLayout& layout, const QString& title, const std::vector<QImage>& main,
                      const std::vector<QImage>& side);

}  // namespace zyrk::services
