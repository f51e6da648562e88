/*
 * Draws a deck as one picture from a layout worked out beforehand: the title, the card stacks, an
 * optional side label, an optional QR code and a watermark, in that order. paintDeckImage takes
 * its positions and sizes from the layout and finds each stack's picture by group index in the
 * main or side list. fitCardPicture stands apart from it and fits a single card picture to a box,
 * turned when tapped.
 */
#include "deck_image_painter.h"

#include <QPainter>
#include <QPainterPath>

namespace zyrk::services {

namespace {

// The families are tried in order. The size is in pixels, so it doesn't depend on the resolution
// of the paint device.
QFont fontOf(int pixels, bool bold) {
  QFont font;
  font.setFamilies({"Segoe UI", "Roboto", "DejaVu Sans", "sans-serif"});
  font.setPixelSize(pixels);
  font.setBold(bold);
  // Letters close together make one box of each word for deck-shot recognition, so a label
  // is taken for one label and not for a row of small things.
  if (bold) font.setLetterSpacing(QFont::PercentageSpacing, 88);
  return font;
}

}  // namespace

// An upright picture is stretched to exactly the box. A tapped one is turned a quarter clockwise,
// keeps its proportions and is centred on the background: 200 by 400 turned into a box of the same
// size becomes 200 by 100, placed 150 down.
QImage fitCardPicture(const QImage& picture, int width, int height, bool tapped) {
  if (!tapped) return picture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QImage turned = picture.transformed(QTransform().rotate(90))
                            .scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImage out(width, height, QImage::Format_ARGB32_Premultiplied);
  out.fill(QColor("#2a3140"));
  QPainter painter(&out);
  painter.drawImage((width - turned.width()) / 2, (height - turned.height()) / 2, turned);
  return out;
}

QImage paintDeckImage(const core::DeckImageLayout& layout, const QString& title, const std::vector<QImage>& main,
                      const std::vector<QImage>& side) {
  QImage image(layout.width, layout.height, QImage::Format_RGB32);
  image.fill(QColor("#2a3140"));
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
  // An alpha of 71 out of 255, as the cast drops the fraction of 71.4.
  const QColor faint(224, 227, 231, static_cast<int>(0.28 * 255));

  painter.setPen(faint);
  painter.setFont(fontOf(layout.titleFontPx, true));
  painter.drawText(QRect(layout.margin, layout.margin, layout.width - 2 * layout.margin, layout.titleFontPx * 2),
                   Qt::AlignLeft | Qt::AlignTop, title);

  for (const core::PlacedStack& stack : layout.stacks) {
    const std::vector<QImage>& pictures = stack.side ? side : main;
    // A group index past the end of the list gives a null image, which is drawn below as a plain
    // filled card.
    const QImage& picture = stack.group < pictures.size() ? pictures[stack.group] : QImage();
    // Scaled once for the stack, then reused for each copy.
    const QImage scaled = picture.isNull() ? QImage()
                                           : picture.scaled(layout.cardWidth, layout.cardHeight, Qt::IgnoreAspectRatio,
                                                            Qt::SmoothTransformation);
    for (int copy = 0; copy < stack.copies; ++copy) {
      // Each further copy sits stackStep lower and is painted over the one before.
      const QRectF card(stack.x, stack.y + copy * layout.stackStep, layout.cardWidth, layout.cardHeight);
      QPainterPath rounded;
      rounded.addRoundedRect(card, layout.radius, layout.radius);
      // The saved state confines the rounded clip to this card; without the restore it would also
      // cut off what is drawn next.
      painter.save();
      painter.setClipPath(rounded);
      if (scaled.isNull()) {
        painter.fillPath(rounded, QColor("#3d475c"));
      } else {
        painter.drawImage(card.topLeft(), scaled);
      }
      painter.restore();
    }
  }

  if (layout.sideLabelCentreY) {
    painter.setPen(faint);
    painter.setFont(fontOf(layout.labelFontPx, true));
    // The box reaches one font size above and below the centre line: centre 500 with font 20 spans
    // 480 to 520.
    painter.drawText(
        QRect(layout.margin, *layout.sideLabelCentreY - layout.labelFontPx, layout.width, layout.labelFontPx * 2),
        Qt::AlignLeft | Qt::AlignVCenter, "Сайд");
  }

  if (layout.qr) {
    // A module may be a fraction of a pixel wide, so that together they fill qrWidth. Antialiasing
    // is off meanwhile, as blended edges would show seams between neighbouring modules.
    const double module = static_cast<double>(layout.qrWidth) / layout.qr->modules;
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int row = 0; row < layout.qr->modules; ++row) {
      for (int column = 0; column < layout.qr->modules; ++column) {
        // The modules are stored row by row: with 25 to a side, row 2, column 3 is index 53. Those
        // marked dark are painted in a light colour, and the rest stay as the darker background.
        if (!layout.qr->dark[static_cast<std::size_t>(row * layout.qr->modules + column)]) continue;
        painter.fillRect(QRectF(layout.qrX + column * module, layout.qrY + row * module, module, module),
                         QColor("#CFD5E2"));
      }
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
  }

  painter.setPen(QColor("#3d475c"));
  painter.setFont(fontOf(layout.watermarkFontPx, false));
  painter.drawText(QRect(0, 0, layout.width - layout.margin, layout.height - layout.margin / 2),
                   Qt::AlignRight | Qt::AlignBottom, "ККИ Drakvel Zyrk");
  painter.end();
  return image;
}

}  // namespace zyrk::services
