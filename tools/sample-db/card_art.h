#pragma once

#include <QPainter>
#include <QSizeF>

#include "card_maker.h"

namespace zyrk::sampledb {

// The illustration of a card: a landscape in the palette of the card's element (`color`) with
// a subject chosen by its type (a figure, a beast, a symbol or a landmark), every shape placed
// from `random`. Paints into (0, 0, size) of the painter's coordinates.
void paintCardArt(QPainter& painter, QSizeF size, int color, int type, Random& random);

}  // namespace zyrk::sampledb
