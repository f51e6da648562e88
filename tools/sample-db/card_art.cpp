/*
 * Paints a random landscape with one subject in it, the art of a generated sample card.
 * paintCardArt turns a colour and a type into a Scene holding the palette, the horizon, the light
 * and the random source, and the paint functions read it. The layers go from back to front: sky,
 * land, far things, birds, near things, the subject and at times a dark foreground. Later layers
 * cover earlier ones, so their order matters. All random draws come from the one generator in the
 * Scene, so adding, removing or moving a draw changes what is painted after it.
 */
#include "card_art.h"

#include <QImage>
#include <QLinearGradient>
#include <QPolygonF>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

namespace zyrk::sampledb {

namespace {

// Shapes are polygons and ellipses: filling a stroked or multi-part path costs several times
// as much, and a database has thousands of pictures.

constexpr double kPi = std::numbers::pi;

enum class Element { Mountains, Forests, Steppes, Swamps, Darkness, Neutral };

// The known colours are single bits. Any other value, a sum of two colours included, falls to
// Neutral: 3 is 1 + 2 and gives Neutral.
Element elementOf(int color) {
  switch (color) {
    case 1: return Element::Mountains;
    case 2: return Element::Forests;
    case 4: return Element::Steppes;
    case 8: return Element::Swamps;
    case 16: return Element::Darkness;
    default: return Element::Neutral;
  }
}

// An aggregate that paletteOf fills by position, so reordering the members would silently swap
// colours in its tables. night comes last and defaults to false, so the entries that leave it out
// are day or dusk scenes. It switches on the stars, the possible crescent and the glowing eyes,
// and it thins out clouds and birds.
struct Palette {
  QColor skyTop, skyLow, glow, far, near, ground, figure, accent;
  bool night = false;
};

// Two palettes per element: day and dusk (for darkness: a violet and a crimson night). Their
// darker colours, and what shading makes of them, keep clear of the slate grey of the page
// behind deck pictures: the deck-shot reader takes a row of page-like colour across a card for
// the gap between two cards.
Palette paletteOf(Element element, bool dusk) {
  const auto c = [](const char* name) { return QColor(name); };
  switch (element) {
    case Element::Mountains:
      return dusk ? Palette{c("#46287a"), c("#f08a4b"), c("#ffd27a"), c("#9678a0"),
                            c("#502823"), c("#6e462d"), c("#1a1016"), c("#ffb347")}
                  : Palette{c("#4f7fb8"), c("#f3c98b"), c("#fff1c4"), c("#8a8fb0"),
                            c("#6e5046"), c("#6e5540"), c("#180e0e"), c("#ff8a3c")};
    case Element::Forests:
      return dusk ? Palette{c("#285a82"), c("#d9c98a"), c("#fff0b0"), c("#557846"),
                            c("#28551e"), c("#3c641e"), c("#0f1f14"), c("#f0c040")}
                  : Palette{c("#6fb3de"), c("#e5f2d6"), c("#fffbe0"), c("#7fa88a"),
                            c("#3c823c"), c("#4f8a3f"), c("#10240e"), c("#e8d44d")};
    case Element::Steppes:
      return dusk ? Palette{c("#7a4a6a"), c("#f7b55a"), c("#ffe39a"), c("#a8754a"),
                            c("#875a30"), c("#b9883e"), c("#2e1a0c"), c("#c83a20")}
                  : Palette{c("#5aa0d8"), c("#fbe8b0"), c("#fffde8"), c("#c9a968"),
                            c("#b08a44"), c("#d9b45a"), c("#4a2e16"), c("#d8482a")};
    case Element::Swamps:
      return dusk ? Palette{c("#3c501e"), c("#8fa08a"), c("#d8e6b0"), c("#5f731e"), c("#2d550f"),
                            c("#556e19"), c("#111a0c"), c("#b8f060"), true}
                  : Palette{c("#5c7a80"), c("#c6d0b0"), c("#eef2d0"), c("#6e8246"),
                            c("#3c6419"), c("#647d2d"), c("#10180c"), c("#9ad04a")};
    case Element::Darkness:
      return dusk ? Palette{c("#1a0a10"), c("#7a2a3a"), c("#ffb0a0"), c("#641e32"), c("#22101a"),
                            c("#501928"), c("#0a0406"), c("#ff4060"), true}
                  : Palette{c("#120a22"), c("#5a2f70"), c("#e0b8ff"), c("#78145a"), c("#180624"),
                            c("#5a0f46"), c("#07040c"), c("#d050ff"), true};
    case Element::Neutral: break;
  }
  // The Neutral case only breaks out of the switch, so its two palettes are this final return.
  // That also gives the function a value on every path.
  return dusk ? Palette{c("#6e5a6e"), c("#c8b8a0"), c("#fff0d8"), c("#8c878c"),
                        c("#785a3c"), c("#786446"), c("#101012"), c("#d8c078")}
              : Palette{c("#7f8ea3"), c("#e4e6e8"), c("#ffffff"), c("#9aa0a8"),
                        c("#7d694b"), c("#968769"), c("#16161a"), c("#c0b080")};
}

// Blends each channel in a straight line, alpha included: t = 0 gives a and t = 1 gives b. Red 100
// and red 200 at t = 0.25 give 125. Because alpha takes part, blending two colours that differ
// only in alpha makes a fade, as the sky does with falloff.
QColor mix(const QColor& a, const QColor& b, double t) {
  const auto channel = [t](int x, int y) { return std::clamp(static_cast<int>(std::lround(x + (y - x) * t)), 0, 255); };
  return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()),
                channel(a.alpha(), b.alpha()));
}

QColor withAlpha(QColor colour, int alpha) {
  colour.setAlpha(std::clamp(alpha, 0, 255));
  return colour;
}

// What the shapes of one picture share.
struct Scene {
  Element element = Element::Neutral;
  Palette palette;
  // Width and height are the art's size in painter units. The origin is the top left corner and y
  // grows downward, so whatever rises above the ground has its height subtracted.
  double width = 0;
  double height = 0;
  double horizon = 0;  // y of the horizon
  QPointF light;       // the sun or the moon
  double side = 1;     // +1 when the light is right of the middle, -1 when left
  // Not owned. It points to the generator handed to paintCardArt and has to be set before any
  // helper below is called. The helpers are const, yet each call still advances the generator.
  Random* random = nullptr;

  // Maps an integer draw onto the range from low to high: a draw of 32768 for between(0.5, 1.5)
  // gives 0.5 + 1 * 32768 / 65536 = 1.0.
  double between(double low, double high) const { return low + (high - low) * random->below(1 << 16) / 65536.0; }
  bool chance(int percent) const { return random->chance(percent); }
  int below(int n) const { return random->below(n); }
  // +1 or -1, evenly.
  double sign() const { return chance(50) ? 1 : -1; }
};

// Points along a quadratic or cubic Bézier curve.
std::vector<QPointF> curve(QPointF a, QPointF control, QPointF b, int steps = 10) {
  std::vector<QPointF> points;
  // Both end points are included, so steps + 1 points come back: the default of 10 gives 11. steps
  // must be at least 1, because it divides i.
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps, u = 1 - t;
    points.push_back(u * u * a + 2 * u * t * control + t * t * b);
  }
  return points;
}

// The cubic form. The type of the fourth argument picks the overload: a point there means a second
// control point, while a number means the step count of the quadratic form above.
std::vector<QPointF> curve(QPointF a, QPointF c1, QPointF c2, QPointF b, int steps = 14) {
  std::vector<QPointF> points;
  for (int i = 0; i <= steps; ++i) {
    const double t = double(i) / steps, u = 1 - t;
    points.push_back(u * u * u * a + 3 * u * u * t * c1 + 3 * u * t * t * c2 + t * t * t * b);
  }
  return points;
}

// A band along `spine` whose width goes from `from` to `to`: limbs, horns, tails, branches.
QPolygonF ribbon(const std::vector<QPointF>& spine, double from, double to) {
  QPolygonF left, right;
  const std::size_t n = spine.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The direction at a point runs from its previous to its next neighbour, which smooths the
    // band at bends. At either end the missing neighbour is replaced by the point itself. The test
    // for i > 0 also keeps the unsigned index from wrapping around.
    const QPointF ahead = spine[std::min(i + 1, n - 1)] - spine[i > 0 ? i - 1 : 0];
    // The lower bound keeps the normal finite when the two neighbours coincide.
    const double length = std::max(1e-6, std::hypot(ahead.x(), ahead.y()));
    const QPointF normal(-ahead.y() / length, ahead.x() / length);
    // The width changes evenly with the point's index, not with the distance travelled. Going from
    // 10 to 2 over five points gives 10, 8, 6, 4 and 2, and half of that lies on each side. The
    // spine needs at least two points, since n - 1 is the divisor.
    const double half = (from + (to - from) * double(i) / double(n - 1)) / 2;
    left << spine[i] + normal * half;
    // Prepending stores this side in reverse. Left followed by right then runs once around the
    // outline; in the same order the band would cross itself.
    right.prepend(spine[i] - normal * half);
  }
  return left + right;
}

QPolygonF ribbon(QPointF a, QPointF b, double from, double to) {
  return ribbon(std::vector<QPointF>{a, b}, from, to);
}

// Angle 0 points right and, as y grows downward, angles increase clockwise on the screen. From kPi
// to 2 * kPi is therefore the upper half, from left to right, and 0 to kPi the lower half. A start
// greater than the end walks backward, which the crescent and the magic circle use for their inner
// edges.
QPolygonF ellipsePolygon(QPointF centre, double rx, double ry, double from = 0, double to = 2 * kPi, int steps = 16) {
  QPolygonF points;
  for (int i = 0; i <= steps; ++i) {
    const double a = from + (to - from) * i / steps;
    points << centre + QPointF(std::cos(a) * rx, std::sin(a) * ry);
  }
  return points;
}

// A closed shape from a skyline down to `bottom`.
QPolygonF below(const std::vector<QPointF>& skyline, double bottom) {
  QPolygonF shape;
  // The skyline must not be empty, as its first and last points are read unchecked. They set the
  // columns where the shape drops to the bottom.
  shape << QPointF(skyline.front().x(), bottom);
  for (const QPointF& point : skyline) shape << point;
  shape << QPointF(skyline.back().x(), bottom);
  return shape;
}

// Leaves its brush and the missing outline set on the painter. Several callers go on drawing
// ellipses and rectangles without setting the pen again, and paintSerpent even reuses the brush
// for the eye.
void fill(QPainter& painter, const QPolygonF& shape, const QBrush& brush) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(brush);
  painter.drawPolygon(shape);
}

// A horizontal gradient, darker with the distance from the column `centre`. Leaves no stretch
// of the picture flat from left to right, so the hash keeps its bits when a deck picture is
// scaled down or compressed.
QLinearGradient falloff(const Scene& s, double centre, const QColor& lit, const QColor& dark, double strength) {
  // The centre is clamped into the picture because gradient stops must lie between 0 and 1. The
  // strength is then shared out by distance: a centre at a quarter of the width with strength 0.4
  // mixes the left edge 0.1 toward dark and the right edge 0.3. At a centre of 0 or 1 two stops
  // coincide, but both hold lit there, so neither spoils the other.
  const double at = std::clamp(centre / s.width, 0.0, 1.0);
  QLinearGradient gradient(0, 0, s.width, 0);
  gradient.setColorAt(0, mix(lit, dark, strength * at));
  gradient.setColorAt(at, lit);
  gradient.setColorAt(1, mix(lit, dark, strength * (1 - at)));
  return gradient;
}

// A filled silhouette made of parts. The side toward the light gets a thin rim: the parts are
// drawn in the rim colour, then again shifted away from the light in the figure's colour.
class Figure {
 public:
  void polygon(QPolygonF shape) { polygons.push_back(std::move(shape)); }
  void ellipse(QPointF centre, double rx, double ry) { polygons.push_back(ellipsePolygon(centre, rx, ry)); }
  void line(QPointF from, QPointF to, double width) { polygons.push_back(ribbon(from, to, width, width)); }

  // All rims are drawn before any body. The bodies then cover the rims wherever parts overlap, so
  // the light edge stays on the outside of the joined silhouette instead of crossing it. With the
  // light on the right, callers pass a shift to the left, which leaves the rim showing on the
  // right.
  void paint(QPainter& painter, const QColor& colour, const QColor& rim, QPointF shift) const {
    QRectF bounds;
    // Uniting a null rectangle with another one yields the other, so bounds needs no special first
    // step.
    for (const QPolygonF& shape : polygons) bounds |= shape.boundingRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(rim);
    for (const QPolygonF& shape : polygons) painter.drawPolygon(shape);
    // Runs level across the whole figure, from the side the bodies are shifted to over to the lit
    // side, where the colour takes on a fifth of the rim colour.
    QLinearGradient shade(shift.x() < 0 ? bounds.topLeft() : bounds.topRight(),
                          shift.x() < 0 ? bounds.topRight() : bounds.topLeft());
    shade.setColorAt(0, colour);
    shade.setColorAt(1, mix(colour, rim, 0.2));
    painter.setBrush(shade);
    for (const QPolygonF& shape : polygons) painter.drawPolygon(shape.translated(shift));
  }

 private:
  std::vector<QPolygonF> polygons;
};

// Sky.

void paintCloud(QPainter& painter, const Scene& s, QPointF at, double size) {
  const Palette& p = s.palette;
  const int puffs = 3 + s.below(4);
  std::vector<std::pair<QPointF, double>> shapes;
  // The puffs are collected first so that the shaded and the lit pass below use the same random
  // positions and sizes.
  for (int i = 0; i < puffs; ++i) {
    const double r = size * s.between(0.25, 0.5);
    // Centres the row on `at`: four puffs of a cloud of size 100 get offsets of -49.5, -16.5, 16.5
    // and 49.5. Larger puffs are also raised more, which keeps the underside fairly level.
    shapes.emplace_back(at + QPointF((i - (puffs - 1) / 2.0) * size * 0.33, -r * 0.4 + s.between(-4, 4)), r);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(mix(p.skyTop, p.skyLow, p.night ? 0.2 : 0.55), 215));
  // The darker pass is moved down and away from the light. The smaller bright ellipses drawn next
  // leave it showing as the cloud's shaded underside.
  for (const auto& [centre, r] : shapes) painter.drawEllipse(centre + QPointF(-s.side * r * 0.25, r * 0.3), r, r * 0.7);
  painter.setBrush(withAlpha(mix(p.skyLow, p.glow, 0.6), 225));
  for (const auto& [centre, r] : shapes) painter.drawEllipse(centre, r * 0.9, r * 0.62);
}

// The sky's gradient, darkening away from the light's column, the glow around the light, rays
// reaching every part of the sky, and clouds.
void paintSkyLight(QPainter& painter, const Scene& s) {
  const Palette& p = s.palette;
  // Goes 40 units below the horizon, where the land will cover it. paintSky sizes its image with
  // the same margin, so the two numbers have to change together.
  const QRectF sky(0, 0, s.width, s.horizon + 40);
  QLinearGradient gradient(0, 0, 0, s.horizon);
  gradient.setColorAt(0, p.skyTop);
  gradient.setColorAt(1, p.skyLow);
  painter.fillRect(sky, gradient);
  // Both colours are skyTop and differ only in alpha, so this lays a veil over the gradient. Its
  // alpha is 0 at the light's column and reaches at most 255 * 0.08, about 20, at an edge.
  painter.fillRect(sky, falloff(s, s.light.x(), withAlpha(p.skyTop, 0), withAlpha(p.skyTop, 255), 0.08));

  QRadialGradient glow(s.light, s.width * s.between(0.25, 0.5));
  glow.setColorAt(0, withAlpha(p.glow, 200));
  glow.setColorAt(0.3, withAlpha(p.glow, 110));
  glow.setColorAt(1, withAlpha(p.glow, 0));
  painter.fillRect(sky, glow);

  QRadialGradient fade(s.light, s.width * 1.5);
  fade.setColorAt(0, withAlpha(p.glow, 120));
  fade.setColorAt(1, withAlpha(p.glow, 20));
  const int rays = 6 + s.below(7);
  // Equal to the radius of fade, so a ray's far corners lie where its gradient ends.
  const double reach = 1.5 * s.width;
  double angle = s.between(0, 2 * kPi);
  for (int i = 0; i < rays; ++i) {
    const double width = s.between(0.05, 0.22);
    fill(painter,
         QPolygonF{s.light, s.light + reach * QPointF(std::cos(angle), std::sin(angle)),
                   s.light + reach * QPointF(std::cos(angle + width), std::sin(angle + width))},
         fade);
    // The next ray starts after this one's width plus a gap of at least 0.08 radians, so
    // consecutive rays do not touch.
    angle += width + s.between(0.08, 0.45);
  }

  const int clouds = p.night ? s.below(4) : 1 + s.below(6);
  for (int i = 0; i < clouds; ++i) {
    paintCloud(painter, s, QPointF(s.between(-20, s.width + 20), s.between(0.12, 0.8) * s.horizon), s.between(45, 120));
  }
}

// The sky with its light and clouds, the stars, and the sun or the moon (a crescent most nights).
void paintSky(QPainter& painter, const Scene& s) {
  const Palette& p = s.palette;
  // The light is smooth: painted at a quarter of the art's size and scaled up, it costs a
  // fraction of the time.
  constexpr double kScale = 4;
  // Rounded up so that the scaled image covers the full width: 498 units need 125 pixels, which
  // are drawn back 500 units wide.
  QImage light(static_cast<int>(std::ceil(s.width / kScale)), static_cast<int>(std::ceil((s.horizon + 40) / kScale)),
               QImage::Format_RGB32);
  light.fill(p.skyTop);
  {
    // This painter has to end before the image is drawn below, which the enclosing block ensures.
    // Its scale lets paintSkyLight work in the art's own coordinates.
    QPainter small(&light);
    small.setRenderHint(QPainter::Antialiasing);
    small.scale(1 / kScale, 1 / kScale);
    paintSkyLight(small, s);
  }
  painter.drawImage(QRectF(0, 0, light.width() * kScale, light.height() * kScale), light);
  if (p.night) {
    const int stars = 25 + s.below(40);
    for (int i = 0; i < stars; ++i) {
      const double r = s.between(0.8, 1.8);
      painter.fillRect(QRectF(s.between(0, s.width), s.between(0, s.horizon * 0.95), 2 * r, 2 * r),
                       withAlpha(Qt::white, 140 + s.below(115)));
    }
  }
  const double disc = s.between(14, 32);
  const QColor bright = mix(p.glow, Qt::white, 0.7);
  if (p.night && s.chance(70)) {
    const double lit = -s.side;  // the side of the crescent's outer edge
    // The crescent is built facing right: the outer edge runs from top to bottom, and a flatter
    // half ellipse leads back from bottom to top. Both halves share their end points, so the
    // outline closes. The loop below mirrors it around the light's column when lit is -1.
    QPolygonF crescent = ellipsePolygon(s.light, disc, disc, -kPi / 2, kPi / 2);
    crescent += ellipsePolygon(s.light, disc * s.between(0.2, 0.6), disc, kPi / 2, -kPi / 2);
    for (QPointF& point : crescent) point.setX(s.light.x() + lit * (point.x() - s.light.x()));
    fill(painter, crescent, bright);
  } else {
    fill(painter, ellipsePolygon(s.light, disc, disc), bright);
  }
}

void paintBirds(QPainter& painter, const Scene& s) {
  const Palette& p = s.palette;
  // At night birds appear only over the Darkness landscape.
  if (p.night && s.element != Element::Darkness) return;
  const int birds = s.below(6);
  const QColor colour = s.element == Element::Darkness ? p.figure : mix(p.figure, p.skyTop, 0.3);
  for (int i = 0; i < birds; ++i) {
    const QPointF at(s.between(0, s.width), s.between(0.1, 0.75) * s.horizon);
    const double span = s.between(5, 13);
    QPolygonF bird = ribbon(curve(at + QPointF(-span, -span * 0.3), at + QPointF(-span * 0.4, -span * 0.5), at, 4),
                            span * 0.1, span * 0.25);
    bird += ribbon(curve(at, at + QPointF(span * 0.4, -span * 0.5), at + QPointF(span, -span * 0.3), 4), span * 0.25,
                   span * 0.1);
    fill(painter, bird, colour);
  }
}

// Landscape.

struct Peak {
  // The slope is the height lost per unit of distance from the peak, so the foot lies height /
  // slope away from x: a peak of 100 with slope 2 is 50 wide on each side.
  double x, height, slope;
};

// Mountains with their shadowed faces and snow caps.
void paintMountains(QPainter& painter, const Scene& s, const QColor& colour, double maxHeight, bool snow,
                    double steepness) {
  std::vector<Peak> peaks;
  const int count = 3 + s.below(5);
  for (int i = 0; i < count; ++i) {
    peaks.push_back({s.between(-30, s.width + 30), s.between(0.3, 1.0) * maxHeight, steepness * s.between(0.6, 1.6)});
  }
  std::vector<QPointF> skyline;
  // Starts and ends outside the picture, so that the vertical sides of the filled shape stay out
  // of sight.
  for (double x = -12; x <= s.width + 12; x += 7) {
    double top = 0;
    // The outline follows whichever peak is highest at this column. A peak of height 80 at x = 100
    // with slope 1 still counts 50 at x = 130. Because top starts at 0, the valleys between peaks
    // stay at the horizon instead of sinking below it.
    for (const Peak& peak : peaks) top = std::max(top, peak.height - std::abs(x - peak.x) * peak.slope);
    skyline.emplace_back(x, s.horizon - top + s.between(-2.5, 2.5));
  }
  fill(painter, below(skyline, s.horizon + 20), colour);
  for (const Peak& peak : peaks) {
    // The face turned from the light is in shadow. The shapes keep inside the peak's own
    // slopes, so they stay inside the range's outline.
    const QPointF apex(peak.x, s.horizon - peak.height + 2);
    const double base = peak.height / peak.slope;
    fill(painter,
         QPolygonF{apex, QPointF(peak.x - s.side * base * 0.92, s.horizon + 2),
                   QPointF(peak.x + s.side * base * 0.15, s.horizon + 2)},
         colour.darker(150));
    // Peaks below 45 % of the greatest possible height stay bare, which makes the snow line look
    // like one of altitude.
    if (snow && peak.height > maxHeight * 0.45) {
      // The cap takes the upper 28 % of the peak. At that depth the mountain is cap / slope wide
      // on each side, and the factor 0.9 keeps the snow inside the outline: height 100 and slope 1
      // give a cap of 28 and a half width of 25.2.
      const double cap = peak.height * 0.28, half = cap / peak.slope * 0.9;
      fill(painter,
           QPolygonF{apex, QPointF(peak.x + half, apex.y() + cap), QPointF(peak.x + half * 0.4, apex.y() + cap * 0.7),
                     QPointF(peak.x, apex.y() + cap * 0.95), QPointF(peak.x - half * 0.45, apex.y() + cap * 0.65),
                     QPointF(peak.x - half, apex.y() + cap)},
           QColor(240, 242, 250));
    }
  }
}

// A band of rolling hills whose humps are shaded on the side turned from the light; returns
// its skyline. With `litAt` the band is sunlit around that column and under cloud shadow away
// from it.
std::vector<QPointF> paintHills(QPainter& painter, const Scene& s, double base, double height, double width,
                                double depth, const QColor& colour, std::optional<double> litAt = std::nullopt) {
  std::vector<QPointF> skyline;
  std::vector<std::pair<double, double>> humps;  // start and end of each hump
  // The first hump begins a random distance left of the picture, so the humps do not line up with
  // its edge. Each one starts where the last ended, until the right margin is passed. The width
  // must be positive, or x would not advance.
  for (double x = -s.between(0, width); x < s.width + 12;) {
    const double w = s.between(0.5, 1.5) * width;
    humps.emplace_back(x, x + w);
    x += w;
  }
  for (const auto& [start, end] : humps) {
    const double h = s.between(0.3, 1.0) * height;
    // Half a sine wave in nine points: the ends lie on base and point 4 carries the full height.
    // The shading below finds a hump by its index times 9, so the number of points here and there
    // must agree.
    for (int i = 0; i <= 8; ++i) skyline.emplace_back(start + (end - start) * i / 8, base - h * std::sin(kPi * i / 8));
  }
  const QPolygonF shape = below(skyline, base + depth + 4);
  if (litAt) {
    fill(painter, shape, falloff(s, *litAt, colour.lighter(112), s.palette.figure, 0.35));
  } else {
    fill(painter, shape, colour);
  }
  // The shade fades out down the slope.
  const QColor dark = colour.darker(140);
  QLinearGradient shade(0, base - height, 0, base + depth);
  shade.setColorAt(0, withAlpha(dark, 220));
  shade.setColorAt(0.6, withAlpha(dark, 150));
  shade.setColorAt(1, withAlpha(dark, 0));
  // Points 0..8 of a hump: the crest is point 4. The shaded face of each hump runs from the
  // crest down to its edge away from the light. All faces are one polygon, joined along the
  // bottom line where the joins cover nothing.
  const double bottom = base + depth;
  QPolygonF faces;
  for (std::size_t hump = 0; hump < humps.size(); ++hump) {
    // Points into skyline, which must not grow while this loop runs.
    const QPointF* point = skyline.data() + hump * 9;
    const QPointF crest = point[4];
    // With the light on the right, the left half of the hump is in shade. The face narrows
    // downward: its lower corner sits 35 % of the way from the crest's column to the shaded edge.
    // A hump starting at 0 with its crest at 50 gets that corner at 50 - 50 * 0.35 = 32.5.
    if (s.side > 0) {
      faces << QPointF(point[0].x(), bottom);
      for (int i = 0; i <= 4; ++i) faces << point[i];
      faces << QPointF(crest.x() + (point[0].x() - crest.x()) * 0.35, bottom);
    } else {
      // The mirror image for a light on the left. The corner comes first here, so the points still
      // run from left to right and the joins between faces stay on the bottom line.
      faces << QPointF(crest.x() + (point[8].x() - crest.x()) * 0.35, bottom);
      for (int i = 4; i <= 8; ++i) faces << point[i];
      faces << QPointF(point[8].x(), bottom);
    }
  }
  fill(painter, faces, shade);
  return skyline;
}

// A fir of three tiers, drawn as one outline.
void paintConifer(QPainter& painter, QPointF foot, double height, const QColor& colour) {
  painter.fillRect(QRectF(foot.x() - height * 0.04, foot.y() - height * 0.2, height * 0.08, height * 0.2),
                   colour.darker(130));
  QPolygonF left;
  for (int tier = 0; tier < 3; ++tier) {
    // The tiers begin at 12, 37 and 62 % of the height and are 30, 23 and 16 % wide on each side.
    // Each is a triangle 0.42 of the height tall, while the next one starts 0.25 higher. By then
    // an edge has moved in by 0.25 / 0.42 of its width, about 60 %, which gives the notch point.
    const double bottom = foot.y() - height * (0.12 + tier * 0.25);
    const double half = height * (0.3 - tier * 0.07);
    left << QPointF(foot.x() - half, bottom);
    // Where this tier's edge meets the bottom of the tier above.
    if (tier < 2) left << QPointF(foot.x() - half * (1 - 0.25 / 0.42), bottom - height * 0.25);
  }
  QPolygonF outline = left;
  // The top tier's tip: 0.12 + 0.5 + 0.42 = 1.04, so the tree ends slightly above the height asked
  // for.
  outline << QPointF(foot.x(), foot.y() - height * (0.12 + 2 * 0.25 + 0.42));
  // Adds the right side as the mirror image of the left, walked from the top down so that the
  // outline continues from the tip.
  for (auto it = left.rbegin(); it != left.rend(); ++it) outline << QPointF(2 * foot.x() - it->x(), it->y());
  fill(painter, outline, colour);
}

void paintLeafyTree(QPainter& painter, const Scene& s, QPointF foot, double height, const QColor& colour) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(mix(colour, QColor(60, 40, 25), 0.6));
  painter.drawRect(QRectF(foot.x() - height * 0.05, foot.y() - height * 0.5, height * 0.1, height * 0.5));
  const QPointF crown(foot.x(), foot.y() - height * 0.68);
  painter.setBrush(colour);
  painter.drawEllipse(crown, height * 0.36, height * 0.3);
  painter.drawEllipse(crown + QPointF(-height * 0.2, height * 0.1), height * 0.22, height * 0.18);
  painter.drawEllipse(crown + QPointF(height * 0.2, height * 0.1), height * 0.22, height * 0.18);
  painter.setBrush(colour.lighter(130));
  // A lighter patch on the crown, moved toward the light.
  painter.drawEllipse(crown + QPointF(s.side * height * 0.14, -height * 0.08), height * 0.16, height * 0.12);
}

void paintDeadTree(QPainter& painter, const Scene& s, QPointF foot, double height, const QColor& colour) {
  const QPointF top(foot.x() + s.between(-0.1, 0.1) * height, foot.y() - height);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  // The trunk tapers to a width of 1 at the top. The lower bounds here and on the branches keep
  // small, distant trees from thinning out until they vanish.
  painter.drawPolygon(ribbon(foot, top, std::max(1.5, height * 0.09), 1));
  for (int i = 0; i < 4; ++i) {
    // A branch starts between 35 and 90 % of the way up the leaning trunk, and the branches
    // alternate between left and right.
    const QPointF from = foot + (top - foot) * s.between(0.35, 0.9);
    const double dir = i % 2 ? 1 : -1;
    painter.drawPolygon(ribbon(from,
                               from + QPointF(dir * height * s.between(0.15, 0.35), -height * s.between(0.05, 0.25)),
                               std::max(1.2, height * 0.04), 0.6));
  }
}

void paintRock(QPainter& painter, const Scene& s, QPointF foot, double size, const QColor& colour) {
  QPolygonF rock;
  const int corners = 5 + s.below(3);
  // The corners run over the upper half of a flattened circle. The first and last lie level with
  // the foot because the sine is 0 there, which gives the rock a flat underside however rough its
  // top is.
  for (int i = 0; i <= corners; ++i) {
    const double angle = kPi + kPi * i / corners, r = size * s.between(0.7, 1.0);
    rock << foot + QPointF(std::cos(angle) * r * 1.2, std::sin(angle) * r * 0.9);
  }
  fill(painter, rock, colour);
  // The lit half of the rock.
  fill(painter, QPolygonF{foot + QPointF(0, -size * 0.85), foot + QPointF(s.side * size * 1.1, 0), foot},
       colour.lighter(135));
}

void paintGrass(QPainter& painter, const Scene& s, QPointF foot, double height, const QColor& colour) {
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  const int blades = 4 + s.below(4);
  for (int i = 0; i < blades; ++i) {
    const QPointF base = foot + QPointF(s.between(-0.2, 0.2) * height, 0);
    // The control point takes only 0.3 of the lean, so a blade rises almost upright and bends
    // toward its tip.
    const double lean = s.between(-0.5, 0.5) * height;
    painter.drawPolygon(ribbon(
        curve(base, base + QPointF(lean * 0.3, -height * 0.6), base + QPointF(lean, -height * s.between(0.6, 1.0)), 4),
        std::max(1.5, height * 0.1), 0.5));
  }
}

void paintReeds(QPainter& painter, const Scene& s, QPointF foot, double height, const QColor& colour) {
  const int stems = 2 + s.below(4);
  for (int i = 0; i < stems; ++i) {
    const QPointF base = foot + QPointF(s.between(-0.15, 0.15) * height, 0);
    const QPointF top = base + QPointF(s.between(-0.15, 0.15) * height, -height * s.between(0.7, 1.0));
    fill(painter, ribbon(base, top, std::max(1.2, height * 0.045), 0.8), colour);
    // Some stems carry a dark head at 80 % of their length. fill has already switched the outline
    // off.
    if (s.chance(60)) {
      painter.setBrush(colour.darker(140));
      painter.drawEllipse(base + (top - base) * 0.8, height * 0.05, height * 0.13);
    }
  }
}

void paintCrystal(QPainter& painter, const Scene& s, QPointF foot, double height, const QColor& colour) {
  const double half = height * s.between(0.12, 0.2);
  const double tilt = s.between(-0.25, 0.25) * height;
  const QPointF top = foot + QPointF(tilt, -height);
  // An offset added to both lower corners: the sides rise a quarter of the height while already
  // taking 70 % of the tilt. The crystal then narrows to its tip.
  const QPointF shoulder(tilt * 0.7, -height * 0.25);
  fill(painter,
       QPolygonF{foot + QPointF(-half, 0), foot + QPointF(-half, 0) + shoulder, top, foot + QPointF(half, 0) + shoulder,
                 foot + QPointF(half, 0)},
       colour);
  // The lit facet shares the middle line from foot to tip with the body and covers the half toward
  // the light.
  fill(painter, QPolygonF{foot, top, foot + QPointF(s.side * half, 0) + shoulder, foot + QPointF(s.side * half, 0)},
       colour.lighter(150));
}

void paintColumn(QPainter& painter, const Scene& s, QPointF foot, double height, const QColor& colour) {
  const double width = height * 0.18;
  // The shaft is cut off at a random part of the height, while its thickness and its base plate
  // follow the full height. Short columns therefore look broken rather than small.
  const double broken = height * s.between(0.5, 1.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawRect(QRectF(foot.x() - width / 2, foot.y() - broken, width, broken));
  painter.drawRect(QRectF(foot.x() - width * 0.75, foot.y() - height * 0.06, width * 1.5, height * 0.06));
  painter.setBrush(colour.lighter(130));
  // Brightens the half toward the light, which starts at the middle when the light is on the
  // right.
  painter.drawRect(QRectF(foot.x() + (s.side > 0 ? 0 : -width / 2), foot.y() - broken, width / 2, broken));
}

void paintTombstone(QPainter& painter, QPointF foot, double height, const QColor& colour) {
  // The upper half of an ellipse makes the rounded top, from left to right. The two foot corners
  // then add the straight sides, right one first, to keep the outline in order. The top lands at
  // 0.7 + 0.3 = 1.0 of the height.
  QPolygonF stone = ellipsePolygon(foot + QPointF(0, -height * 0.7), height * 0.22, height * 0.3, kPi, 2 * kPi, 8);
  stone << foot + QPointF(height * 0.22, 0) << foot + QPointF(-height * 0.22, 0);
  fill(painter, stone, colour);
}

void paintYurt(QPainter& painter, const Scene& s, QPointF foot, double height, const QColor& colour) {
  // The roof is an upper half ellipse, and the two foot points below it make the short walls. The
  // top reaches 0.9 of the height.
  QPolygonF tent = ellipsePolygon(foot + QPointF(0, -height * 0.45), height * 0.6, height * 0.45, kPi, 2 * kPi, 10);
  tent << foot + QPointF(height * 0.6, 0) << foot + QPointF(-height * 0.6, 0);
  fill(painter, tent, colour);
  painter.fillRect(
      QRectF(foot.x() - height * 0.12 + s.side * height * 0.2, foot.y() - height * 0.35, height * 0.24, height * 0.35),
      colour.darker(200));
}

// A carved stone idol of the steppe.
void paintIdol(QPainter& painter, const Scene& s, QPointF foot, double height, const QColor& colour) {
  const double w = height * 0.2;
  painter.fillRect(QRectF(foot.x() - w / 2, foot.y() - height, w, height), colour);
  painter.fillRect(QRectF(s.side > 0 ? foot.x() : foot.x() - w / 2, foot.y() - height * 0.85, w / 2, height * 0.8),
                   colour.lighter(135));
  painter.fillRect(QRectF(foot.x() - w * 0.3, foot.y() - height * 0.78, w * 0.6, height * 0.05), colour.darker(160));
}

// A castle or a town on the skyline: towers of different heights, some with lit windows.
void paintTowers(QPainter& painter, const Scene& s, double centre, double base, double height, const QColor& colour) {
  const int towers = 3 + s.below(5);
  // Centres the row roughly. A tower and its gap take on average 0.16 + 0.075 = 0.235 of the
  // height, and half of that is about 0.12 per tower. The real widths are drawn later, so the row
  // can end up off centre.
  double x = centre - towers * height * 0.12;
  for (int i = 0; i < towers; ++i) {
    const double w = height * s.between(0.1, 0.22), h = height * s.between(0.35, 1.0);
    // Four units reach below the base, so that no gap shows where the ground dips.
    painter.fillRect(QRectF(x, base - h, w, h + 4), colour);
    if (s.chance(60)) {
      fill(painter,
           QPolygonF{QPointF(x - w * 0.15, base - h), QPointF(x + w / 2, base - h - w * 1.3),
                     QPointF(x + w * 1.15, base - h)},
           colour);
    }
    painter.fillRect(QRectF(s.side > 0 ? x + w * 0.6 : x, base - h, w * 0.4, h + 4), colour.lighter(125));
    if (s.chance(50)) painter.fillRect(QRectF(x + w * 0.35, base - h * 0.7, w * 0.3, w * 0.35), s.palette.accent);
    x += w + height * s.between(0, 0.15);
  }
}

// Far ridges of the element's landscape, the farther one paler.
void paintRidges(QPainter& painter, const Scene& s) {
  const Palette& p = s.palette;
  // Ridge heights are capped at this value, so that a low horizon line near the top edge does not
  // push hills and peaks out of the picture.
  const double room = s.horizon - 8;
  const QColor farthest = mix(p.far, p.skyLow, 0.4);
  switch (s.element) {
    case Element::Mountains:
      paintMountains(painter, s, farthest, std::min(room, s.between(100, 220)), true, 1.0);
      paintMountains(painter, s, p.far, std::min(room, s.between(50, 130)), s.chance(50), 1.0);
      break;
    case Element::Darkness:
      // A steepness of 2.5, against 1.0 for the Mountains, turns the same range into spikes.
      paintMountains(painter, s, farthest, std::min(room, s.between(80, 200)), false, 2.5);
      // Painted between the two ranges, so the nearer one hides the feet of the towers.
      if (s.chance(60)) {
        paintTowers(painter, s, s.between(0.1, 0.9) * s.width, s.horizon + 4, std::min(room, s.between(60, 150)),
                    mix(p.far, p.figure, 0.5));
      }
      paintMountains(painter, s, p.far, std::min(room, s.between(30, 90)), false, 1.5);
      break;
    case Element::Forests:
      for (const QColor& colour : {farthest, p.far}) {
        // Tells the second, nearer pass from the first by its colour. The nearer hills are kept
        // lower, at most 40 instead of 90, so that the farther ones still show above them, and
        // their trees are larger.
        const bool nearer = colour == p.far;
        const auto hills = paintHills(painter, s, s.horizon + 2, std::min(room, s.between(5, nearer ? 40 : 90)),
                                      s.between(60, 140), 40, colour);
        // Trees in clumps along the hills.
        const double trees = nearer ? s.between(18, 38) : s.between(10, 22);
        // Walks the skyline points in random strides, and some of the points reached are passed
        // over as well. Uneven gaps are what make the trees stand in clumps.
        for (std::size_t i = 0; i < hills.size(); i += 1 + s.below(4)) {
          if (s.chance(35)) continue;
          paintConifer(painter, hills[i] + QPointF(s.between(-3, 3), 4), trees * s.between(0.6, 1.6),
                       mix(colour, p.near, 0.45));
        }
      }
      break;
    case Element::Steppes: {
      paintHills(painter, s, s.horizon, std::min(room, s.between(15, 60)), s.between(60, 160), 30, farthest);
      const int mesas = 1 + s.below(3);
      for (int i = 0; i < mesas; ++i) {
        const double x = s.between(0, s.width), w = s.between(30, 90), h = std::min(room, s.between(25, 80));
        const QColor rock = mix(p.far, p.near, s.between(0, 0.5));
        fill(painter,
             QPolygonF{QPointF(x - w, s.horizon + 2), QPointF(x - w * 0.6, s.horizon - h),
                       QPointF(x + w * 0.6, s.horizon - h), QPointF(x + w, s.horizon + 2)},
             rock);
        // The shaded end of the mesa on the side away from the light. It shares the outer edge and
        // the top with the shape above, so it adds nothing to the outline.
        fill(painter,
             QPolygonF{QPointF(x - s.side * w, s.horizon + 2), QPointF(x - s.side * w * 0.6, s.horizon - h),
                       QPointF(x - s.side * w * 0.15, s.horizon - h), QPointF(x - s.side * w * 0.3, s.horizon + 2)},
             rock.darker(145));
      }
      // Drawn after the mesas, so that this band can cover their flat feet.
      paintHills(painter, s, s.horizon + 4, std::min(room, s.between(5, 30)), s.between(50, 120), 30, p.far);
      break;
    }
    case Element::Swamps:
      for (const QColor& colour : {farthest, p.far}) {
        const auto line =
            paintHills(painter, s, s.horizon + 2, std::min(room, s.between(6, 30)), s.between(80, 200), 30, colour);
        // The trees stand on the band's own skyline points, set 3 units lower so that their trunks
        // sink into the ground. The next band is painted over them.
        for (std::size_t i = 0; i < line.size(); i += 2 + s.below(4)) {
          paintDeadTree(painter, s, line[i] + QPointF(0, 3), s.between(12, 45), mix(colour, p.near, 0.6));
        }
      }
      break;
    case Element::Neutral:
      paintHills(painter, s, s.horizon, std::min(room, s.between(20, 90)), s.between(60, 160), 40, farthest);
      if (s.chance(70)) {
        paintTowers(painter, s, s.between(0.1, 0.9) * s.width, s.horizon + 4, std::min(room, s.between(50, 130)),
                    mix(p.far, p.near, 0.4));
      }
      paintHills(painter, s, s.horizon + 4, std::min(room, s.between(5, 40)), s.between(50, 120), 30, p.far);
      break;
  }
}

// Ridges, then the near ground: bands of rolling hills, the nearer ones darker, each with its
// own sunlit stretch.
void paintLand(QPainter& painter, const Scene& s) {
  const Palette& p = s.palette;
  paintRidges(painter, s);
  // The ground starts 12 units below the horizon and paints over the lower part of the ridges. In
  // each landscape the ridges reach at least 20 units below the horizon, so no strip of sky shows
  // in between.
  const double groundTop = s.horizon + 12;
  painter.fillRect(QRectF(0, groundTop, s.width, s.height - groundTop), mix(p.far, p.ground, 0.5));
  const int bands = 2 + s.below(3);
  for (int band = 0; band < bands; ++band) {
    // Divides the ground evenly. Three bands over 200 units get t = 0.25, 0.5 and 0.75, so their
    // bases lie 42.5, 85 and 127.5 units below groundTop, and the first two are 42.5 deep.
    const double t = (band + 1.0) / (bands + 1);
    const double base = groundTop + (s.height - groundTop) * t * 0.85;
    // Each band reaches down to the next one; the last to the bottom.
    const double depth = band + 1 < bands ? (s.height - groundTop) * 0.85 / (bands + 1) : s.height - base + 12;
    // Humps grow taller and wider with t, and the colour moves from the far tone to the ground
    // tone and then toward the figure colour. Together these make the nearer bands look closer.
    // The last argument puts a band's sunlit stretch at a random column.
    paintHills(painter, s, base, 30 * (0.6 + t), 110 * (0.6 + t), depth,
               mix(mix(p.far, p.ground, 0.4 + 0.6 * t), p.figure, 0.25 * t), s.between(0, s.width));
  }

  if (s.element == Element::Swamps) {
    // Still water with the light's reflection.
    const double top = s.horizon + 18, bottom = std::min(s.height, top + s.between(40, 130));
    const double left = s.between(-120, 40), right = s.width + s.between(40, 160);
    // The lower half of a wide ellipse: its straight upper edge is the far shore, 18 units below
    // the horizon, and its curve is the near one. The right end lies beyond the picture, while the
    // left end may fall inside it.
    const QPolygonF water = ellipsePolygon(QPointF((left + right) / 2, top), (right - left) / 2, bottom - top, 0, kPi);
    fill(painter, water, falloff(s, s.light.x(), mix(p.skyLow, p.glow, 0.2), p.far, 0.6));
    painter.setBrush(withAlpha(p.glow, 200));
    // The reflection is a column of bars under the light. The factor shrinks them from nearly full
    // width at the top to almost nothing at the near shore and stays above 0.
    for (double y = top + 4; y < bottom; y += 7) {
      const double half = s.between(6, 30) * (1 - (y - top) / (bottom - top + 1));
      painter.drawRect(QRectF(s.light.x() - half + s.between(-6, 6), y, half * 2, 2.5));
    }
  }
}

enum class Thing { Conifer, Leafy, Dead, Rock, Grass, Reeds, Crystal, Column, Tombstone, Yurt, Idol };

// Things scattered on the ground, by their foot's height, farthest first.
std::vector<std::pair<double, Thing>> placeThings(const Scene& s) {
  using enum Thing;
  // Listing a kind several times raises its share: Grass fills four of the nine entries for the
  // Steppes.
  std::vector<Thing> kinds;
  int count = 0;
  switch (s.element) {
    case Element::Mountains: kinds = {Conifer, Conifer, Rock, Rock, Crystal}, count = 14 + s.below(16); break;
    case Element::Forests: kinds = {Conifer, Conifer, Conifer, Leafy, Leafy, Rock}, count = 22 + s.below(24); break;
    case Element::Steppes:
      kinds = {Grass, Grass, Grass, Grass, Rock, Rock, Leafy, Yurt, Idol}, count = 20 + s.below(20);
      break;
    case Element::Swamps: kinds = {Reeds, Reeds, Reeds, Dead, Dead, Rock}, count = 18 + s.below(18); break;
    case Element::Darkness:
      kinds = {Dead, Dead, Tombstone, Tombstone, Crystal, Rock, Conifer}, count = 14 + s.below(16);
      break;
    case Element::Neutral: kinds = {Rock, Rock, Column, Column, Leafy, Conifer, Leafy}, count = 14 + s.below(16); break;
  }
  std::vector<std::pair<double, Thing>> things;
  // Feet may lie up to 20 units below the bottom edge, so the nearest things can be cut off by it.
  for (int i = 0; i < count; ++i) things.emplace_back(s.between(s.horizon + 3, s.height + 20), s.random->pick(kinds));
  // Sorting by the foot's height makes nearer things cover farther ones. paintCardArt depends on
  // this order too, since it splits the list at the first thing beyond a limit.
  std::ranges::sort(things, {}, &std::pair<double, Thing>::first);
  return things;
}

// Scattered things, smaller toward the horizon and paler with distance.
void paintThings(QPainter& painter, const Scene& s, std::span<const std::pair<double, Thing>> things) {
  using enum Thing;
  const Palette& p = s.palette;
  for (const auto& [y, kind] : things) {
    // 0 at the horizon and 1 at the bottom edge; the clamp catches feet below that edge. With the
    // horizon at 100 and a height of 300, a foot at 200 has depth 0.5 and a size of 18 + 42.5 =
    // 60.5 plus the random part.
    const double depth = std::clamp((y - s.horizon) / (s.height - s.horizon), 0.0, 1.0);
    const double size = 18 + 85 * depth + s.between(0, 18);
    const QPointF foot(s.between(-15, s.width + 15), y);
    // Haze by distance: a thing at the horizon takes only 35 % of its own dark tone and the rest
    // from the far colour, while one at the bottom edge takes all of it.
    const QColor colour = mix(p.far, mix(p.near, p.figure, 0.45), 0.35 + 0.65 * depth);
    switch (kind) {
      case Conifer: paintConifer(painter, foot, size * 1.3, colour); break;
      case Leafy: paintLeafyTree(painter, s, foot, size * 1.2, mix(colour, p.ground, 0.2)); break;
      case Dead: paintDeadTree(painter, s, foot, size, colour); break;
      case Rock: paintRock(painter, s, foot, size * 0.35, mix(colour, p.far, 0.3)); break;
      case Grass: paintGrass(painter, s, foot, size * 0.5, mix(p.ground, p.figure, 0.35 + 0.3 * depth)); break;
      case Reeds: paintReeds(painter, s, foot, size * 0.8, colour); break;
      case Crystal: paintCrystal(painter, s, foot, size * 0.6, mix(p.accent, colour, 0.3)); break;
      case Column: paintColumn(painter, s, foot, size * 1.1, mix(p.far, QColor(200, 195, 180), 0.5 * depth)); break;
      case Tombstone: paintTombstone(painter, foot, size * 0.5, colour); break;
      case Yurt: paintYurt(painter, s, foot, size * 0.6, mix(p.accent, colour, 0.5)); break;
      case Idol: paintIdol(painter, s, foot, size * 0.9, mix(p.far, p.figure, 0.3 + 0.4 * depth)); break;
    }
  }
}

// Subjects. Each stands on a foot point with a height, facing `facing` (±1).

QColor rimOf(const Palette& p) {
  return mix(p.glow, p.accent, 0.3);
}

// Fades from a strong centre to fully transparent at the radius, so the ellipse that carries it
// has no visible edge. The gradient stays set as the painter's brush afterwards.
void paintGlow(QPainter& painter, QPointF centre, double radius, const QColor& colour) {
  QRadialGradient glow(centre, radius);
  glow.setColorAt(0, withAlpha(colour, 210));
  glow.setColorAt(0.4, withAlpha(colour, 90));
  glow.setColorAt(1, withAlpha(colour, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(centre, radius, radius);
}

// Builds the whole figure from overlapping parts in one Figure, so that they share a single rim.
// Details with colours of their own, such as the belt, the shield, the orb and the eye, are
// painted after it and would otherwise disappear under the dark silhouette. Multiplying by facing
// mirrors what is not symmetrical: cloak, arms, weapon and banner.
void paintWarrior(QPainter& painter, const Scene& s, QPointF foot, double h, double facing, bool leader) {
  const Palette& p = s.palette;
  const double x = foot.x(), y = foot.y();
  // Build: broad or slight shoulders, a wide or narrow stance, a long or short cloak.
  const double broad = s.between(0.8, 1.3), stance = s.between(0.7, 1.4), flare = s.between(0.6, 1.5);
  // Gives positions relative to the foot in units of the figure's height, with negative dy upward:
  // at(0.1, -0.45) for a height of 200 is 20 to the right and 90 up.
  const auto at = [&](double dx, double dy) { return QPointF(x + dx * h, y + dy * h); };
  Figure body;
  // One shape for both legs. The point at (0, -0.4) cuts the notch between them, and stance moves
  // only the feet.
  body.polygon({at(-0.1, -0.45), at(-0.16 * stance, 0), at(-0.07 * stance, 0), at(0, -0.4), at(0.07 * stance, 0),
                at(0.16 * stance, 0), at(0.1, -0.45)});
  body.polygon({at(-0.15 * broad, -0.78), at(0.15 * broad, -0.78), at(0.11, -0.43), at(-0.11, -0.43)});
  // A cloak flowing behind.
  QPolygonF cloak{at(0.13 * broad * facing, -0.78)};
  // The hem rises as the cloak gets narrower: a flare of 1.5 ends 0.02 of the height above the
  // ground, and one of 0.6 ends 0.2 above it.
  for (const QPointF& point : curve(at(-0.13 * broad * facing, -0.78), at(-0.35 * flare * facing, -0.45),
                                    at(-0.3 * flare * facing, -0.02 - 0.2 * (1.5 - flare)), 8))
    cloak << point;
  cloak << at(0, -0.1);
  body.polygon(cloak);
  const QPointF head = at(0.02 * facing, -0.87);
  body.ellipse(head, 0.075 * h, 0.085 * h);
  // Mountains and Darkness warriors wear horns without a draw; for the others the random chance is
  // drawn last. The number of draws therefore depends on the element.
  if (s.element == Element::Mountains || s.element == Element::Darkness || s.chance(30)) {
    for (double d : {-1.0, 1.0}) {  // a horned helmet
      body.polygon(ribbon(curve(head + QPointF(d * 0.06 * h, -0.03 * h), head + QPointF(d * 0.16 * h, -0.05 * h),
                                head + QPointF(d * 0.13 * h, -0.17 * h), 6),
                          0.04 * h, 0.005 * h));
    }
  }
  if (leader) {  // a crown
    body.polygon({head + QPointF(-0.07 * h, -0.06 * h), head + QPointF(-0.08 * h, -0.16 * h),
                  head + QPointF(-0.035 * h, -0.1 * h), head + QPointF(0, -0.18 * h),
                  head + QPointF(0.035 * h, -0.1 * h), head + QPointF(0.08 * h, -0.16 * h),
                  head + QPointF(0.07 * h, -0.06 * h)});
  }
  // The weapon arm is on the side the figure faces. Its hand lies a fixed way forward at a random
  // height, and the weapons below are placed from that hand.
  const QPointF shoulder = at(0.13 * broad * facing, -0.75);
  const QPointF hand = shoulder + QPointF(facing * 0.17 * h, s.between(-0.25, 0.15) * h);
  body.line(shoulder, hand, 0.06 * h);
  body.line(at(-0.13 * broad * facing, -0.75), at(-0.2 * broad * facing, -0.5), 0.06 * h);
  // Filled only when the figure gets a staff. The glow has to wait until the body is painted, so
  // the position is kept until then.
  std::optional<QPointF> orb;
  switch (s.below(3)) {
    case 0:  // a raised sword
      body.polygon(ribbon(hand, hand + QPointF(facing * 0.12 * h, -0.42 * h), 0.04 * h, 0.01 * h));
      body.line(hand + QPointF(-0.06 * h, 0.01 * h), hand + QPointF(0.06 * h, -0.01 * h), 0.03 * h);
      break;
    case 1: {  // a spear
      const QPointF tip = hand + QPointF(facing * 0.05 * h, -0.6 * h);
      body.line(hand + QPointF(-facing * 0.02 * h, 0.35 * h), tip, 0.025 * h);
      body.polygon({tip + QPointF(-0.03 * h, 0.02 * h), tip + QPointF(0, -0.1 * h), tip + QPointF(0.03 * h, 0.02 * h)});
      break;
    }
    default:  // a staff with a glowing orb
      orb = hand + QPointF(facing * 0.03 * h, -0.4 * h);
      body.line(hand + QPointF(0, 0.4 * h), *orb, 0.03 * h);
      break;
  }
  if (leader && s.chance(50)) {  // a banner behind
    const QPointF pole = at(-0.25 * facing, 0);
    body.line(pole, pole + QPointF(0, -1.05 * h), 0.025 * h);
    body.polygon({pole + QPointF(0, -1.05 * h), pole + QPointF(-facing * 0.3 * h, -0.98 * h),
                  pole + QPointF(-facing * 0.22 * h, -0.88 * h), pole + QPointF(-facing * 0.3 * h, -0.78 * h),
                  pole + QPointF(0, -0.75 * h)});
  }
  // Moves the bodies by 1.8 % of the height away from the light and slightly down, which leaves a
  // rim on the lit side and along the top.
  body.paint(painter, p.figure, rimOf(p), QPointF(-s.side * 0.018 * h, 0.006 * h));
  // A belt and a fold of the cloak catch the light.
  fill(painter, ribbon(at(-0.11, -0.47), at(0.11, -0.47), 0.025 * h, 0.025 * h), mix(p.figure, p.accent, 0.5));
  fill(painter, ribbon(at(-0.1 * facing, -0.7), at(-0.22 * facing, -0.12), 0.012 * h, 0.004 * h),
       mix(p.figure, p.glow, 0.25));
  if (s.chance(55)) {  // a round shield on the other arm
    // Close to the hand of the free arm, which ends at -0.2 * broad and -0.5, so the shield seems
    // to be held.
    const QPointF centre = at(-0.2 * broad * facing, -0.52);
    const double r = h * s.between(0.1, 0.15);
    fill(painter, ellipsePolygon(centre, r, r), mix(p.accent, p.glow, 0.4));
    fill(painter, ellipsePolygon(centre, r * 0.85, r * 0.85), mix(p.figure, p.accent, 0.35));
    fill(painter, ellipsePolygon(centre, r * 0.25, r * 0.25), mix(p.accent, Qt::white, 0.3));
  }
  if (orb) {
    QRadialGradient glow(*orb, 0.12 * h);
    glow.setColorAt(0, Qt::white);
    glow.setColorAt(0.3, p.accent);
    glow.setColorAt(1, withAlpha(p.accent, 0));
    painter.setBrush(glow);
    painter.drawEllipse(*orb, 0.12 * h, 0.12 * h);
  }
  if (p.night) {  // eyes that glow in the dark
    painter.setBrush(p.accent);
    painter.drawEllipse(head + QPointF(facing * 0.035 * h, 0), 0.012 * h, 0.008 * h);
  }
}

void paintBeast(QPainter& painter, const Scene& s, QPointF foot, double h, double facing) {
  const Palette& p = s.palette;
  Figure beast;
  const double length = h * s.between(1.1, 1.6);
  const double bulk = s.between(0.8, 1.25);
  // The middle of the trunk, 0.55 of the height above the foot. Hips, neck and tail are placed
  // from it, lengthwise in units of length and upright in units of h, so a longer beast keeps its
  // height.
  const QPointF body(foot.x(), foot.y() - 0.55 * h);
  beast.ellipse(body, 0.38 * length, 0.22 * h * bulk);
  for (double at : {-0.26, -0.18, 0.2, 0.28}) {  // legs, back and front pairs
    // Legs start inside the trunk and end exactly at the foot's height, so their upper ends are
    // hidden and the beast stands level.
    const QPointF hip = body + QPointF(facing * at * length, 0.05 * h);
    beast.polygon(
        ribbon(hip, QPointF(hip.x() + facing * s.between(-0.06, 0.06) * h, foot.y()), 0.11 * h * bulk, 0.05 * h));
  }
  const QPointF neck = body + QPointF(facing * 0.3 * length, -0.1 * h);
  // The head lies ahead of and above the neck by a random rise, which makes the beast carry it
  // high or low.
  const QPointF head = neck + QPointF(facing * 0.2 * length, -s.between(0.1, 0.3) * h);
  beast.polygon(ribbon(neck, head, 0.24 * h * bulk, 0.14 * h));
  beast.ellipse(head, 0.14 * h, 0.1 * h);
  beast.polygon(ribbon(head, head + QPointF(facing * 0.17 * h, 0.04 * h), 0.12 * h, 0.06 * h));
  switch (s.below(3)) {
    case 0:  // pointed ears
      beast.polygon({head + QPointF(-0.05 * h, -0.05 * h), head + QPointF(-facing * 0.02 * h, -0.2 * h),
                     head + QPointF(0.05 * h, -0.06 * h)});
      break;
    case 1:  // antlers
      for (double d : {-1.0, 1.0}) {
        const QPointF base = head + QPointF(d * 0.03 * h, -0.06 * h);
        // The antlers spread to both sides, and both lean back against the facing direction. Their
        // two side branches start at 40 and 70 % of the main beam.
        const QPointF top = base + QPointF(d * 0.12 * h - facing * 0.08 * h, -0.35 * h);
        beast.polygon(ribbon(base, top, 0.035 * h, 0.012 * h));
        const QPointF low = base + (top - base) * 0.4, high = base + (top - base) * 0.7;
        beast.polygon(ribbon(low, low + QPointF(d * 0.12 * h, -0.08 * h), 0.025 * h, 0.01 * h));
        beast.polygon(ribbon(high, high + QPointF(-facing * 0.1 * h, -0.07 * h), 0.022 * h, 0.008 * h));
      }
      break;
    default:  // curved horns
      beast.polygon(
          ribbon(curve(head + QPointF(0, -0.06 * h), head + QPointF(-facing * 0.2 * h, -0.3 * h),
                       head + QPointF(-facing * 0.35 * h, -0.05 * h), head + QPointF(-facing * 0.2 * h, 0.05 * h), 10),
                 0.07 * h, 0.015 * h));
      break;
  }
  // The offsets are subtracted, which turns both signs around: the tail leaves the rear slightly
  // above the middle, swings out behind, and its end hangs 0.25 of h below the middle.
  beast.polygon(
      ribbon(curve(body - QPointF(facing * 0.36 * length, 0.05 * h), body - QPointF(facing * 0.6 * length, 0.1 * h),
                   body - QPointF(facing * 0.55 * length, -0.25 * h), 8),
             0.07 * h, 0.02 * h));
  beast.paint(painter, p.figure, rimOf(p), QPointF(-s.side * 0.018 * h, 0.006 * h));
  // A paler mane along the neck, and an eye.
  fill(painter,
       ribbon(curve(body + QPointF(facing * 0.15 * length, -0.18 * h * bulk), neck + QPointF(0, -0.12 * h),
                    head + QPointF(-facing * 0.06 * h, -0.07 * h), 6),
              0.05 * h, 0.02 * h),
       mix(p.figure, s.chance(50) ? p.accent : p.glow, 0.3));
  painter.setBrush(p.night ? p.accent : mix(p.figure, Qt::white, 0.4));
  painter.drawEllipse(head + QPointF(facing * 0.05 * h, -0.02 * h), 0.018 * h, 0.012 * h);
}

// Placed by its centre and scaled by its wingspan, unlike the standing subjects, which use a foot
// and a height. The two wings are mirror images, while head and tail follow facing.
void paintWinged(QPainter& painter, const Scene& s, QPointF centre, double span, double facing) {
  const Palette& p = s.palette;
  Figure flyer;
  const double lift = s.between(-0.35, 0.25);  // wings up or down
  for (double d : {-1.0, 1.0}) {
    // A negative lift raises the wings: -0.35 puts the tips 0.47 of the span above the centre, and
    // 0.25 puts them 0.13 below it.
    const QPointF tip = centre + QPointF(d * span * 0.5, span * lift - span * 0.12);
    QPolygonF wing;
    for (const QPointF& point :
         curve(centre, centre + QPointF(d * span * 0.2, -span * 0.25 + span * lift * 0.5), tip, 8))
      wing << point;
    // A scalloped trailing edge.
    const int fingers = 3 + s.below(2);
    const QPointF root = centre + QPointF(d * span * 0.08, span * 0.06);
    for (int i = 1; i <= fingers; ++i) {
      // The edge goes back from the tip to the root in equal steps, one sagging arc for each. The
      // last step ends exactly on the root. The start is copied from the wing's last point before
      // the arc's points are appended.
      const QPointF from = wing.last(), to = tip + (root - tip) * (double(i) / fingers);
      for (const QPointF& point : curve(from, (from + to) / 2 + QPointF(0, span * 0.07), to, 4)) wing << point;
    }
    flyer.polygon(wing);
  }
  flyer.ellipse(centre + QPointF(0, span * 0.03), span * 0.16, span * 0.07);
  const QPointF head = centre + QPointF(facing * span * 0.24, -span * 0.05);
  flyer.polygon(ribbon(centre, head, span * 0.07, span * 0.04));
  flyer.ellipse(head, span * 0.05, span * 0.035);
  flyer.polygon(ribbon(
      curve(centre - QPointF(facing * span * 0.14, -span * 0.02), centre - QPointF(facing * span * 0.3, -span * 0.12),
            centre - QPointF(facing * span * 0.4, -span * 0.02), 8),
      span * 0.04, span * 0.01));
  flyer.paint(painter, p.figure, rimOf(p), QPointF(-s.side * 0.01 * span, 0.004 * span));
  painter.setBrush(p.accent);
  painter.drawEllipse(head + QPointF(facing * span * 0.02, -span * 0.008), span * 0.01, span * 0.008);
}

// The body is a single band along two joined curves. The spine starts at the tail and the band
// widens from 0.06 to 0.14 of the height toward the head, so the order of the points decides which
// end is thick.
void paintSerpent(QPainter& painter, const Scene& s, QPointF foot, double h, double facing) {
  const Palette& p = s.palette;
  const auto at = [&](double dx, double dy) { return foot + QPointF(facing * dx * h, dy * h); };
  Figure serpent;
  std::vector<QPointF> spine = curve(at(-0.5, 0), at(-0.2, -0.4), at(0.3, 0.1), at(0.15, -0.45), 12);
  const std::vector<QPointF> neck = curve(at(0.15, -0.45), at(0.05, -0.75), at(0.35, -0.9), at(0.3, -0.85), 8);
  // Skips the first neck point, which repeats the end of the lower curve.
  spine.insert(spine.end(), neck.begin() + 1, neck.end());
  serpent.polygon(ribbon(spine, 0.06 * h, 0.14 * h));
  const QPointF head = at(0.36, -0.86);
  serpent.ellipse(head, 0.12 * h, 0.075 * h);
  serpent.polygon({head + QPointF(-0.08 * h, -0.04 * h), head + QPointF(-facing * 0.05 * h, -0.2 * h),
                   head + QPointF(0.02 * h, -0.05 * h)});
  serpent.paint(painter, p.figure, rimOf(p), QPointF(-s.side * 0.018 * h, 0.006 * h));
  fill(painter,
       ribbon(head + QPointF(facing * 0.11 * h, 0.02 * h), head + QPointF(facing * 0.2 * h, 0.05 * h), 0.015 * h,
              0.005 * h),
       p.accent);
  // The eye is drawn with the accent brush that fill left behind after the tongue, so a different
  // fill in between would change its colour.
  painter.drawEllipse(head + QPointF(facing * 0.04 * h, -0.02 * h), 0.016 * h, 0.011 * h);
}

void paintSymbol(QPainter& painter, const Scene& s, QPointF foot, double h) {
  const Palette& p = s.palette;
  switch (s.below(3)) {
    case 0: {  // a crystal cluster
      // The glow goes first, so that the crystals stand in front of it.
      paintGlow(painter, foot + QPointF(0, -0.4 * h), 0.4 * h, p.accent);
      const int count = 3 + s.below(4);
      for (int i = 0; i < count; ++i) {
        paintCrystal(painter, s, foot + QPointF(s.between(-0.3, 0.3) * h, s.between(-0.05, 0.05) * h),
                     h * s.between(0.35, 0.95), mix(p.accent, Qt::white, s.between(0, 0.4)));
      }
      return;
    }
    case 1: {  // a standing stone carved with a glowing rune
      const double w = h * s.between(0.3, 0.45);
      QPolygonF stone{foot + QPointF(-w / 2, 0)};
      for (const QPointF& point : curve(foot + QPointF(-w * 0.42, -h * 0.8), foot + QPointF(0, -h * 1.05),
                                        foot + QPointF(w * 0.42, -h * 0.8), 8))
        stone << point;
      stone << foot + QPointF(w / 2, 0);
      fill(painter, stone, mix(p.far, p.figure, 0.5));
      // The lit half: the stone pressed onto its middle line from the shaded side.
      QPolygonF lit = stone;
      // Points on the shaded side are moved onto the middle line and the others stay put, which
      // leaves the outline of the lit half.
      for (QPointF& point : lit) point.setX(s.side > 0 ? std::max(point.x(), foot.x()) : std::min(point.x(), foot.x()));
      fill(painter, lit, mix(p.far, p.figure, 0.2));
      const QPointF c = foot + QPointF(0, -0.5 * h);
      paintGlow(painter, c, 0.35 * h, p.accent);
      painter.setBrush(mix(p.accent, Qt::white, 0.5));
      for (int i = 0; i < 4; ++i) {
        // The rune is four strokes with random ends around the middle of the stone. They stay
        // within 0.14 of the height to either side, inside even the narrowest stone, which is 0.15
        // wide on each side at its foot.
        painter.drawPolygon(ribbon(c + QPointF(s.between(-0.14, 0.14) * h, s.between(-0.3, 0.3) * h),
                                   c + QPointF(s.between(-0.14, 0.14) * h, s.between(-0.3, 0.3) * h), 0.035 * h,
                                   0.035 * h));
      }
      return;
    }
    default: {  // a magic circle on the ground under a beam of light
      const QPointF c = foot + QPointF(0, -0.1 * h);
      const double r = h * s.between(0.45, 0.7);
      QLinearGradient beam(0, c.y() - h * 1.6, 0, c.y());
      beam.setColorAt(0, withAlpha(p.accent, 0));
      beam.setColorAt(1, withAlpha(mix(p.accent, Qt::white, 0.4), 200));
      // The beam ends at the circle's centre, where it is brightest, and fades out upward. It is
      // painted before the rings, which then lie over it.
      painter.fillRect(QRectF(c.x() - r * 0.35, c.y() - h * 1.6, r * 0.7, h * 1.6), beam);
      const QColor line = mix(p.accent, Qt::white, 0.3);
      for (double k : {1.0, 0.75}) {
        QPolygonF ring = ellipsePolygon(c, r * k, r * k * 0.3, 0, 2 * kPi, 32);
        // Runs the other way around from the same starting angle. Joined to the outer ellipse, it
        // leaves only the thin band between the two filled, with a seam of no width at the right.
        QPolygonF inside = ellipsePolygon(c, r * k - 0.03 * h, r * k * 0.3 - 0.03 * h, 2 * kPi, 0, 32);
        fill(painter, ring + inside, line);
      }
      for (int i = 0; i < 8; ++i) {
        // Eight spokes an eighth of a turn apart, each moved on by up to 0.3 radians. They run
        // from the inner to the outer ring: the rings are flattened to 0.3, and 0.22 is close to
        // 0.75 * 0.3.
        const double a = i * kPi / 4 + s.between(0, 0.3);
        fill(painter,
             ribbon(c + QPointF(std::cos(a) * r * 0.75, std::sin(a) * r * 0.22),
                    c + QPointF(std::cos(a) * r, std::sin(a) * r * 0.3), 0.03 * h, 0.03 * h),
             line);
      }
      return;
    }
  }
}

void paintLandmark(QPainter& painter, const Scene& s, QPointF foot, double h) {
  const Palette& p = s.palette;
  switch (s.below(3)) {
    case 0: {  // a tower with lit windows
      const double w = h * s.between(0.18, 0.3);
      // Here dx counts in tower widths and dy in heights, so the tower keeps its proportions
      // whatever width was drawn.
      const auto at = [&](double dx, double dy) { return foot + QPointF(dx * w, dy * h); };
      Figure tower;
      tower.polygon({at(-0.6, 0), at(-0.5, -0.75), at(0.5, -0.75), at(0.6, 0)});
      if (s.chance(50)) {
        tower.polygon({at(-0.65, -0.74), at(0, -1.05), at(0.65, -0.74)});
      } else {
        // Three battlements, each 0.3 wide, start at -0.65, -0.15 and 0.35. The last ends at 0.65,
        // flush with the platform added below.
        for (int i = 0; i < 3; ++i) {
          const double left = -0.65 + i * 0.5;
          tower.polygon({at(left, -0.74), at(left, -0.84), at(left + 0.3, -0.84), at(left + 0.3, -0.74)});
        }
        tower.polygon({at(-0.65, -0.7), at(-0.65, -0.76), at(0.65, -0.76), at(0.65, -0.7)});
      }
      tower.paint(painter, p.figure, rimOf(p), QPointF(-s.side * 0.015 * h, 0));
      painter.fillRect(QRectF(at(-0.1, -0.6), at(0.1, -0.51)), p.accent);
      painter.fillRect(QRectF(at(-0.12, -0.3), at(0.04, -0.23)), p.accent);
      return;
    }
    case 1: {  // a great old tree
      Figure tree;
      tree.polygon({foot + QPointF(-h * 0.12, 0), foot + QPointF(-h * 0.05, -h * 0.55),
                    foot + QPointF(h * 0.05, -h * 0.55), foot + QPointF(h * 0.12, 0)});
      for (int i = 0; i < 5; ++i) {
        const QPointF from = foot + QPointF(0, -h * s.between(0.4, 0.55));
        tree.polygon(
            ribbon(from, from + QPointF(s.between(-0.4, 0.4) * h, -s.between(0.15, 0.35) * h), 0.06 * h, 0.015 * h));
      }
      tree.paint(painter, p.figure, rimOf(p), QPointF(-s.side * 0.015 * h, 0));
      // Trees of the Darkness and the Swamps stay bare. Elsewhere the foliage is painted over the
      // silhouette, so it hides most branch ends, and a brighter clump marks the side of the
      // light.
      if (s.element != Element::Darkness && s.element != Element::Swamps) {
        for (int i = 0; i < 6; ++i) {
          painter.setBrush(mix(p.near, p.figure, s.between(0.2, 0.6)));
          painter.drawEllipse(foot + QPointF(s.between(-0.35, 0.35) * h, -h * s.between(0.65, 0.95)), h * 0.2,
                              h * 0.14);
        }
        painter.setBrush(mix(p.near, p.glow, 0.25));
        painter.drawEllipse(foot + QPointF(s.side * 0.2 * h, -h * 0.88), h * 0.12, h * 0.08);
      }
      return;
    }
    default: {  // standing stones, lit on one side, maybe with a lintel
      const int stones = 2 + s.below(3);
      // Two stones do not get a lintel, and no chance is drawn for them.
      const bool lintel = stones > 2 && s.chance(60);
      double offset = -(stones - 1) * 0.2 * h;
      double left = 0, right = 0;
      for (int i = 0; i < stones; ++i) {
        // Under a lintel all stones are 0.8 of h tall and stand level. Otherwise the slab, which
        // spans 0.79 to 0.9 of h above the foot, would float over some of them. Free stones vary
        // in height and footing.
        const double sh = lintel ? 0.8 * h : h * s.between(0.45, 0.95), w = h * s.between(0.09, 0.18);
        const QPointF f = foot + QPointF(offset, lintel ? 0 : s.between(-0.04, 0.04) * h);
        // Remembers the outer edges of the first and the last stone, from which the lintel gets
        // its position and length.
        if (i == 0) left = f.x() - w;
        right = f.x() + w;
        offset += h * s.between(0.28, 0.55);
        fill(painter,
             QPolygonF{f + QPointF(-w, 0), f + QPointF(-w * 0.8, -sh), f + QPointF(w * 0.8, -sh * 0.95),
                       f + QPointF(w, 0)},
             mix(p.far, p.figure, 0.55));
        fill(painter,
             QPolygonF{f, f + QPointF(0, -sh * 0.97), f + QPointF(s.side * w * 0.8, -sh * 0.96),
                       f + QPointF(s.side * w, 0)},
             mix(p.far, p.figure, 0.15));
      }
      if (lintel)
        painter.fillRect(QRectF(left - 0.05 * h, foot.y() - 0.9 * h, right - left + 0.1 * h, 0.11 * h),
                         mix(p.far, p.figure, 0.45));
      return;
    }
  }
}

// Warriors and leaders are figures, creatures beasts, flyers or serpents, artifacts symbols,
// lands landmarks.
void paintSubject(QPainter& painter, const Scene& s, int type) {
  const double facing = s.sign();
  const double x = s.between(0.12, 0.88) * s.width;
  // Keeps the feet on the ground, at least 20 units below the horizon and in the lower 45 % of the
  // picture. With a height of 400 and the horizon at 220, they fall between 240 and 394.
  const double footY = s.between(std::max(s.horizon + 20, s.height * 0.55), s.height - 6);
  const double h = s.between(0.35, 0.75) * s.height;
  switch (type) {
    case 1: paintWarrior(painter, s, QPointF(x, footY), h, facing, false); return;
    case 5: paintWarrior(painter, s, QPointF(x, footY), h * 1.05, facing, true); return;
    case 2:
      // The larger range for the Swamps is what makes case 3, the serpent, possible there. In the
      // other landscapes a creature flies or walks.
      switch (s.below(s.element == Element::Swamps ? 4 : 3)) {
        case 0:
          // A flyer gets a height of its own in the air and a span taken from the width; footY and
          // h go unused.
          paintWinged(painter, s, QPointF(x, s.between(0.25, 0.6) * s.height), s.between(0.5, 0.95) * s.width, facing);
          return;
        case 3: paintSerpent(painter, s, QPointF(x, footY), h, facing); return;
        default: paintBeast(painter, s, QPointF(x, footY), h * 0.7, facing); return;
      }
    case 3: paintSymbol(painter, s, QPointF(x, footY), h * 0.75); return;
    // Any other type ends here as well, so an unknown one still gets a subject.
    default: paintLandmark(painter, s, QPointF(x, footY), h); return;
  }
}

// Now and then a dark mass at one edge, a crag or a trunk with an overhanging bough, that
// frames the picture.
void paintForeground(QPainter& painter, const Scene& s) {
  if (!s.chance(30)) return;
  const Palette& p = s.palette;
  const double edge = s.chance(50) ? 0 : s.width;
  // Points from the chosen edge into the picture. All x values below are the edge plus a multiple
  // of it, so one set of shapes serves both sides.
  const double inward = edge == 0 ? 1 : -1;
  const double reach = s.between(0.12, 0.35) * s.width;
  // Starts in the bottom corner. Both branches go up along the edge and come back down inside the
  // picture, and closing the polygon follows the bottom.
  QPolygonF mass{QPointF(edge, s.height)};
  if (s.chance(50)) {
    const double top = s.between(0.25, 0.7) * s.height;
    mass << QPointF(edge, top);
    for (const QPointF& point :
         curve(QPointF(edge, top), QPointF(edge + inward * reach * 0.6, top - 20),
               QPointF(edge + inward * reach, top + 40), QPointF(edge + inward * reach * 1.1, s.height), 10))
      mass << point;
  } else {
    // The bough comes from the width at the top: the mass is w + reach wide at y = 0, narrows to w
    // at y = 60, and tapers to 0.8 * w at the bottom.
    const double w = s.between(25, 55);
    mass << QPointF(edge, 0) << QPointF(edge + inward * (w + reach), 0);
    for (const QPointF& point :
         curve(QPointF(edge + inward * (w + reach), 0), QPointF(edge + inward * (w + reach * 0.5), s.between(30, 90)),
               QPointF(edge + inward * w, 60), 8))
      mass << point;
    mass << QPointF(edge + inward * w * 0.8, s.height);
  }
  QLinearGradient shade(edge, 0, edge + inward * reach, 0);
  shade.setColorAt(0, p.figure);
  shade.setColorAt(1, mix(p.figure, p.near, 0.5));
  fill(painter, mass, shade);
}

}  // namespace

// Fills the area from the origin to size in the painter's current coordinates, so the caller
// translates the painter to place the art. The painter's state is saved and restored around the
// drawing, while the random generator stays advanced.
void paintCardArt(QPainter& painter, QSizeF size, int color, int type, Random& random) {
  Scene s;
  s.element = elementOf(color);
  s.random = &random;
  s.palette = paletteOf(s.element, random.chance(45));
  s.width = size.width();
  s.height = size.height();
  // The hashed part of the art is about its upper 72 %: the horizon and the light move over it.
  s.horizon = s.between(0.22, 0.58) * s.height;
  // Depends on the horizon set just before: the light lies between 15 and 80 % of the way down to
  // it, so its centre stays in the sky.
  s.light = QPointF(s.between(0.08, 0.92) * s.width, s.between(0.15, 0.8) * s.horizon);
  s.side = s.light.x() > s.width / 2 ? 1 : -1;

  // Needs the horizon and the height, so it has to follow them. The things are placed before
  // painting starts because the list is shared between the backdrop and the full-size pass.
  const auto things = placeThings(s);
  // The first thing with its foot in the lowest quarter. As the list is sorted, everything from
  // here on is near and gets painted at full size, where its edges stay sharp. If there is none,
  // this is the end and the second pass has nothing to draw.
  const auto near = std::ranges::find_if(things, [&](const auto& thing) { return thing.first > s.height * 0.75; });

  // The backdrop (sky, light, land and the farther things) is painted at half size and scaled
  // up: its shapes are broad or far, and at full size its gradients would take most of a
  // picture's time.
  QImage backdrop(static_cast<int>(std::ceil(s.width / 2)), static_cast<int>(std::ceil(s.height / 2)),
                  QImage::Format_RGB32);
  backdrop.fill(s.palette.skyLow);
  {
    // Ends with the enclosing block, before the backdrop is drawn. The scale lets the paint
    // functions keep using full-size coordinates on the half-size image.
    QPainter half(&backdrop);
    half.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    half.scale(0.5, 0.5);
    paintSky(half, s);
    paintLand(half, s);
    paintThings(half, s, {things.begin(), near});
  }
  // Saved before the render hints and the clip are set, so that restore below removes both for the
  // caller.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Shapes run past the edges on purpose, as do hills, crags and things at the border, so they
  // have to be cut to the art's area.
  painter.setClipRect(QRectF(QPointF(0, 0), size));
  // Rounding up can make the backdrop slightly larger than the art: a width of 301 gives 151
  // pixels, drawn 302 wide. The clip removes the excess.
  painter.drawImage(QRectF(0, 0, backdrop.width() * 2, backdrop.height() * 2), backdrop);
  paintBirds(painter, s);
  paintThings(painter, s, {near, things.end()});
  paintSubject(painter, s, type);
  paintForeground(painter, s);
  painter.restore();
}

}  // namespace zyrk::sampledb
