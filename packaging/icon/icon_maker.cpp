// Draws the program's icon, a card with a dragon's eye on a dark tile, once as a scalable SVG and
// once as a PNG for every size of the hicolor theme, from the same shapes.
// Usage: zyrk-icon OUTPUT_FOLDER ICON_NAME
// writes OUTPUT_FOLDER/hicolor/scalable/apps/ICON_NAME.svg and
// OUTPUT_FOLDER/hicolor/NxN/apps/ICON_NAME.png.
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QSaveFile>
#include <cstdio>
#include <variant>
#include <vector>

namespace {

constexpr double kCanvas = 512;  // the shapes' coordinates, also the SVG's view box
// One PNG is written per entry, each into its own NxN folder, so adding a number here adds a size
// to the output.
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};

// The palette of the program's theme.
const QColor kSlate(0x2a, 0x31, 0x40);
const QColor kDeepSlate(0x1a, 0x1f, 0x29);
const QColor kRed(0xd9, 0x35, 0x26);
const QColor kAmber(0xff, 0xbf, 0x00);
const QColor kPaper(0xe0, 0xe3, 0xe7);
const QColor kPupil(0x14, 0x11, 0x10);

using Fill = std::variant<QColor, QLinearGradient, QRadialGradient>;

// Both svg() and png() read these shapes, so a change to one shows in the scalable and the pixel
// icons alike. Their order in the vector is the order of painting.
struct Shape {
  QPainterPath path;  // odd-even filled, so a frame is an outer and an inner outline
  Fill fill;
};

// An almond between two points on a horizontal line, bulging by `bulge` above and below.
QPainterPath almond(QPointF centre, double halfWidth, double bulge) {
  const QPointF left = centre - QPointF(halfWidth, 0), right = centre + QPointF(halfWidth, 0);
  QPainterPath path(left);
  // The control points stand off the axis by `bulge`, and a cubic curve reaches three quarters of
  // that at its middle: a bulge of 92 gives a lens 69 above and 69 below its centre.
  path.cubicTo(left + QPointF(halfWidth * 0.45, -bulge), right + QPointF(-halfWidth * 0.45, -bulge), right);
  // The lower edge runs back from right to left, so the two curves form one closed outline.
  path.cubicTo(right + QPointF(-halfWidth * 0.45, bulge), left + QPointF(halfWidth * 0.45, bulge), left);
  path.closeSubpath();
  return path;
}

// The same lens turned upright: the slit pupil.
QPainterPath slit(QPointF centre, double halfHeight, double bulge) {
  const QPointF top = centre - QPointF(0, halfHeight), bottom = centre + QPointF(0, halfHeight);
  QPainterPath path(top);
  // The same three quarters hold sideways: a bulge of 30 makes the pupil 22.5 wide on each side.
  // With a half height of 62 it stays inside the eye, which reaches 69 at its middle.
  path.cubicTo(top + QPointF(bulge, halfHeight * 0.45), bottom + QPointF(bulge, -halfHeight * 0.45), bottom);
  path.cubicTo(bottom + QPointF(-bulge, -halfHeight * 0.45), top + QPointF(-bulge, halfHeight * 0.45), top);
  path.closeSubpath();
  return path;
}

QPainterPath roundedRect(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

QPainterPath diamond(QPointF centre, double radius) {
  QPainterPath path(centre - QPointF(0, radius));
  path.lineTo(centre + QPointF(radius, 0));
  path.lineTo(centre + QPointF(0, radius));
  path.lineTo(centre - QPointF(radius, 0));
  path.closeSubpath();
  return path;
}

// Back to front: the tile, the card with its dark field and two runes, the eye, its pupil and a
// glint. The card's edges lie on whole pixels at 16 and 32 pixels, where a blurred edge shows most.
std::vector<Shape> iconShapes() {
  std::vector<Shape> shapes;

  QLinearGradient tile(0, 0, 0, kCanvas);
  tile.setColorAt(0, kSlate.lighter(118));
  tile.setColorAt(1, kDeepSlate);
  shapes.push_back({roundedRect({0, 0, kCanvas, kCanvas}, 104), tile});

  // The card spans 96 to 416 across and 32 to 480 down, all multiples of 32. At 16 pixels one
  // pixel covers 32 units, so the edges fall on 3, 13, 1 and 15. Keep to such multiples when
  // moving them.
  const QRectF card(96, 32, 320, 448);
  shapes.push_back({roundedRect(card, 40), kPaper});
  // Insetting by 32 keeps the field on the same grid: 128 to 384 across, 64 to 448 down.
  const QRectF field = card.adjusted(32, 32, -32, -32);
  QLinearGradient fieldFill(0, field.top(), 0, field.bottom());
  fieldFill.setColorAt(0, kSlate);
  fieldFill.setColorAt(1, kDeepSlate);
  shapes.push_back({roundedRect(field, 16), fieldFill});

  // The runes sit at heights 116 and 396, each 140 from the card's centre, clear of the eye
  // between them.
  shapes.push_back({diamond({card.center().x(), field.top() + 52}, 22), kAmber});
  shapes.push_back({diamond({card.center().x(), field.bottom() - 52}, 22), kAmber});

  const QPointF eye = card.center();
  // The radius equals the eye's half width, so full red is reached just at the corners. Amber
  // holds to 0.6, about 62 units out, which leaves the middle of the lens almost wholly amber.
  QRadialGradient iris(eye, 104);
  iris.setColorAt(0, kAmber);
  iris.setColorAt(0.6, kAmber);
  iris.setColorAt(1, kRed);
  shapes.push_back({almond(eye, 104, 92), iris});
  shapes.push_back({slit(eye, 62, 30), kPupil});
  QPainterPath glint;
  glint.addEllipse(eye + QPointF(-44, -22), 12, 12);
  // This is the one translucent colour here; svg() writes its alpha of 210 as an opacity of 0.82.
  shapes.push_back({glint, QColor(255, 255, 255, 210)});
  return shapes;
}

QString number(double value) {
  // Two decimals are always printed first, so the pattern can only strip zeros after the point:
  // 512.00 becomes 512, 0.60 becomes 0.6, and 100.00 keeps its own zeros as 100.
  return QString::number(value, 'f', 2).remove(QRegularExpression("\\.?0+$"));
}

QString pathData(const QPainterPath& path) {
  QStringList parts;
  for (int i = 0; i < path.elementCount(); ++i) {
    const QPainterPath::Element e = path.elementAt(i);
    const QString point = number(e.x) + ' ' + number(e.y);
    switch (e.type) {
      case QPainterPath::MoveToElement: parts << 'M' + point; break;
      case QPainterPath::LineToElement: parts << 'L' + point; break;
      case QPainterPath::CurveToElement: parts << 'C' + point; break;
      // Qt stores a cubic as one curve element followed by two data elements. SVG wants the three
      // points after a single C, so these two go out without a letter.
      case QPainterPath::CurveToDataElement: parts << point; break;
    }
  }
  return parts.join(' ') + " Z";
}

QString stops(const QGradient& gradient) {
  QString out;
  for (const auto& [at, colour] : gradient.stops()) {
    out += QString("<stop offset=\"%1\" stop-color=\"%2\"").arg(number(at), colour.name(QColor::HexRgb));
    // Opacity is a separate attribute because the HexRgb name leaves alpha out.
    if (colour.alpha() != 255) out += QString(" stop-opacity=\"%1\"").arg(number(colour.alphaF()));
    out += "/>";
  }
  return out;
}

// The shapes as an SVG document; gradients are defined in the shapes' own coordinates.
QByteArray svg(const std::vector<Shape>& shapes) {
  // Gradients collect in defs and paths in body. A gradient's id is its shape's index, so the
  // tile, the field and the iris become g0, g2 and g5.
  QString defs, body;
  for (size_t i = 0; i < shapes.size(); ++i) {
    const Shape& shape = shapes[i];
    QString paint;
    if (const auto* colour = std::get_if<QColor>(&shape.fill)) {
      paint = QString("fill=\"%1\"").arg(colour->name(QColor::HexRgb));
      if (colour->alpha() != 255) paint += QString(" fill-opacity=\"%1\"").arg(number(colour->alphaF()));
    } else if (const auto* linear = std::get_if<QLinearGradient>(&shape.fill)) {
      // Without userSpaceOnUse, SVG would read these coordinates as relative to the shape's
      // bounding box.
      defs += QString(
                  "<linearGradient id=\"g%1\" gradientUnits=\"userSpaceOnUse\" x1=\"%2\" y1=\"%3\" x2=\"%4\" "
                  "y2=\"%5\">%6</linearGradient>\n")
                  .arg(i)
                  .arg(number(linear->start().x()), number(linear->start().y()), number(linear->finalStop().x()),
                       number(linear->finalStop().y()), stops(*linear));
      paint = QString("fill=\"url(#g%1)\"").arg(i);
    } else {
      // Only the radial gradient is left at this point. A new alternative in Fill needs a branch
      // of its own, or std::get throws.
      const auto& radial = std::get<QRadialGradient>(shape.fill);
      defs +=
          QString(
              "<radialGradient id=\"g%1\" gradientUnits=\"userSpaceOnUse\" cx=\"%2\" cy=\"%3\" r=\"%4\">"
              "%5</radialGradient>\n")
              .arg(i)
              .arg(number(radial.center().x()), number(radial.center().y()), number(radial.radius()), stops(radial));
      paint = QString("fill=\"url(#g%1)\"").arg(i);
    }
    body += QString("<path fill-rule=\"evenodd\" %1 d=\"%2\"/>\n").arg(paint, pathData(shape.path));
  }
  const QString canvas = number(kCanvas);
  return QString(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n"
             "<defs>\n%2</defs>\n%3</svg>\n")
      .arg(canvas, defs, body)
      .toUtf8();
}

QImage png(const std::vector<Shape>& shapes, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the tile's rounded corners leave some of them
  // unpainted.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The default pen would draw a line around each shape, which the SVG does not have.
  painter.setPen(Qt::NoPen);
  // kCanvas is a double, so 16 / 512 gives 0.03125 and not an integer zero.
  painter.scale(size / kCanvas, size / kCanvas);
  for (const Shape& shape : shapes) {
    std::visit([&painter](const auto& fill) { painter.setBrush(fill); }, shape.fill);
    painter.drawPath(shape.path);
  }
  painter.end();
  // PNG stores colour not multiplied by alpha, while the painting above used the premultiplied
  // format.
  return image.convertToFormat(QImage::Format_ARGB32);
}

bool writeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
  // short write leaves an earlier icon as it was.
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zyrk-icon OUTPUT_FOLDER ICON_NAME\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  const QString name = QString::fromLocal8Bit(argv[2]);
  const std::vector<Shape> shapes = iconShapes();

  const QString scalable = out.filePath("hicolor/scalable/apps");
  // mkpath also succeeds when the folder already exists, so the program can be run again over its
  // own output.
  if (!QDir().mkpath(scalable) || !writeFile(scalable + '/' + name + ".svg", svg(shapes))) {
    std::fprintf(stderr, "zyrk-icon: cannot write %s\n", qPrintable(scalable));
    return 1;
  }
  for (const int size : kSizes) {
    const QString folder = out.filePath(QString("hicolor/%1x%1/apps").arg(size));
    if (!QDir().mkpath(folder) || !png(shapes, size).save(folder + '/' + name + ".png", "PNG")) {
      std::fprintf(stderr, "zyrk-icon: cannot write %s\n", qPrintable(folder));
      return 1;
    }
  }
  return 0;
}
