/*
 * Draws the card fronts and the shared card back with QPainter, as images of one fixed size. A
 * front is built in layers: edge and frame, then the art, then cost, name, text and number on top.
 * The art is seeded from a hash of the picture path, so the same path gives the same random
 * sequence. No state is kept between calls, which lets the caller draw many cards in parallel.
 */
#include "picture_maker.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QPainterPath>

#include "card_art.h"
#include "card_maker.h"
#include "decks/picture_hash.h"

namespace zyrk::sampledb {

namespace {

QColor elementColour(int color) {
  switch (color) {
    case 1: return QColor(0xb0, 0x5a, 0x2c);   // mountains
    case 2: return QColor(0x2e, 0x8b, 0x57);   // forests
    case 4: return QColor(0xd8, 0xb0, 0x3c);   // steppes
    case 8: return QColor(0x4a, 0x6b, 0x8a);   // swamps
    case 16: return QColor(0x5a, 0x2d, 0x82);  // darkness
    // Also takes 32, the neutral value, and any unknown one.
    default: return QColor(0x8a, 0x8f, 0x98);  // neutral
  }
}

// Packs the first eight bytes of the digest, highest first, so the seed does not depend on the
// machine's byte order.
std::uint64_t seedOf(const QString& text) {
  const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
  std::uint64_t seed = 0;
  // The cast stops sign extension: a byte of 0x9A read as a negative char would set all the higher
  // bits of the seed.
  for (int i = 0; i < 8; ++i) seed = (seed << 8) | static_cast<unsigned char>(digest[i]);
  return seed;
}

}  // namespace

QImage drawCardPicture(const core::CardRecord& card, const QString& picturePath) {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  const QColor frame = elementColour(card.color);
  // A light edge: stacked copies in deck pictures stay apart from the dark page behind them.
  image.fill(frame.lighter(130));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  QPainterPath outline;
  outline.addRoundedRect(QRectF(10, 10, kPictureWidth - 20, kPictureHeight - 20), 24, 24);
  painter.fillPath(outline, frame);

  // Art: an illustration drawn from the picture's own path. Its upper part is the region that
  // deck-shot recognition hashes, so the art moves its horizon, light and shapes from card to card.
  Random random(seedOf(picturePath));
  const core::PixelRect hashed = core::artRegion(kPictureWidth, kPictureHeight);
  // Shares its top left corner and width with the hashed region but runs on down to y = 476, which
  // leaves 20 pixels above the text box.
  const QRect art(hashed.x, hashed.y, hashed.width, 476 - hashed.y);
  // paintCardArt draws from (0, 0); restore() then brings back the card's coordinates for the
  // layers that follow.
  painter.save();
  painter.translate(art.topLeft());
  paintCardArt(painter, art.size(), card.color, card.type, random);
  painter.restore();
  painter.setPen(QPen(Qt::black, 2));
  painter.setBrush(Qt::NoBrush);
  // The pen is 2 wide, one pixel to each side of the line. The offsets put the border just outside
  // the art, so it covers none of the hashed region.
  painter.drawRect(art.adjusted(-2, -2, 1, 1));

  // Cost in a circle, name, text box with the number.
  painter.setBrush(QColor(20, 24, 32));
  // Centre (52, 42) and radius 30 span 22 to 82 by 12 to 72, the same square the cost is centred
  // in.
  painter.drawEllipse(QPoint(52, 42), 30, 30);
  QFont font("DejaVu Sans");
  font.setBold(true);
  font.setPixelSize(36);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(22, 12, 60, 60), Qt::AlignCenter, QString::number(card.cost));
  // size() counts UTF-8 bytes, and a Cyrillic letter takes two: "Призрачный Разведчик" is 39 bytes
  // and keeps the larger font.
  font.setPixelSize(card.name.size() > 40 ? 22 : 28);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRect(92, 12, kPictureWidth - 116, 60), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                   QString::fromStdString(card.name));

  const QRect textBox(36, 496, kPictureWidth - 72, 150);
  painter.fillRect(textBox, QColor(240, 234, 220));
  painter.setPen(Qt::black);
  font.setBold(false);
  font.setPixelSize(18);
  painter.setFont(font);
  // Falls back to an empty text when the record has no source or the source has no "text", as with
  // the addon's cards.
  const auto text = card.source ? card.source->value("text", std::string()) : std::string();
  painter.drawText(textBox.adjusted(10, 8, -10, -8), Qt::TextWordWrap, QString::fromStdString(text));
  font.setPixelSize(20);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // Card 7 of set 10 with alternate "f" reads "10 / 7f".
  painter.drawText(QRect(36, kPictureHeight - 50, kPictureWidth - 72, 30), Qt::AlignRight | Qt::AlignVCenter,
                   QString("%1 / %2%3").arg(card.setId).arg(card.number).arg(QString::fromStdString(card.alt)));
  return image;
}

// Takes no input and draws nothing at random, so a single call serves all the back files.
QImage drawCardBack() {
  QImage image(kPictureWidth, kPictureHeight, QImage::Format_RGB32);
  image.fill(QColor(42, 49, 64));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(255, 191, 0), 10));
  painter.drawRoundedRect(QRectF(20, 20, kPictureWidth - 40, kPictureHeight - 40), 30, 30);
  painter.setPen(QPen(QColor(217, 53, 38), 6));
  painter.drawEllipse(QPoint(kPictureWidth / 2, kPictureHeight / 2), 150, 150);
  QFont font("DejaVu Sans");
  font.setBold(true);
  font.setPixelSize(54);
  painter.setFont(font);
  painter.setPen(QColor(224, 227, 231));
  painter.drawText(image.rect(), Qt::AlignCenter, "Drakvel");
  return image;
}

}  // namespace zyrk::sampledb
