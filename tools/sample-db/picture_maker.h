#pragma once

#include <QImage>
#include <QString>

#include "cards/card_record.h"

namespace zyrk::sampledb {

inline constexpr int kPictureWidth = 496;
inline constexpr int kPictureHeight = 700;

// A card picture: a frame in the element's colour, name, cost and number, and art drawn from
// the picture's own path, so that no two pictures share their coarse brightness pattern.
QImage drawCardPicture(const core::CardRecord& card, const QString& picturePath);
// The card back.
QImage drawCardBack();

}  // namespace zyrk::sampledb
