/*
 * Reads a deck from a screenshot by finding card stacks against a plain background and matching
 * their art to a table of hashes. Picture estimates the background, findRuns turns masks of filled
 * rows and columns into boxes, and boxes of the prevailing width become cards. Each card is then
 * hashed at its bottom, or at other heights when that match is weak, and its height gives the
 * number of copies. A small label between cards splits main list from side. Nothing is returned
 * when no cards are found or too many stay unmatched.
 */
#include "decks/recognition.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace zyrk::core {

namespace {

struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  // One past the last row, whereas a Run's end is the last position itself.
  int bottom() const { return y + height; }
  bool operator==(const Box&) const = default;
};

struct Run {
  int start = 0, end = 0;  // inclusive
};

// Runs of set positions whose gaps are at most `gap` long, at least `minLength` long.
std::vector<Run> findRuns(const std::vector<bool>& mask, double gap, double minLength) {
  std::vector<Run> runs;
  const int n = static_cast<int>(mask.size());
  for (int i = 0; i < n;) {
    if (!mask[static_cast<std::size_t>(i)]) {
      ++i;
      continue;
    }
    int last = i;
    int j = i + 1;
    for (; j < n; ++j) {
      if (mask[static_cast<std::size_t>(j)]) {
        last = j;
      } else if (j - last > gap) {
        break;
      }
    }
    // The length includes bridged gaps but not the unset positions after the last set one.
    if (last - i + 1 >= minLength) runs.push_back({i, last});
    i = last + 1;
  }
  return runs;
}

// Tells background from content by colour. sampleBackground must run before isBackground, which
// until then compares with black.
class Picture {
 public:
  explicit Picture(const RgbaView& view) : view(view) {}
  const std::uint8_t* at(int x, int y) const {
    return view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride + x * 4;
  }
  // The sum of the three channel differences, 0 to 765; alpha is ignored.
  int distance(int x, int y) const {
    const std::uint8_t* p = at(x, y);
    return std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) + std::abs(p[2] - background[2]);
  }
  bool isBackground(int x, int y) const { return distance(x, y) <= tolerance; }

  // Samples the two outermost pixel lines on each edge. Medians keep the estimate steady when
  // content touches less than half of the samples. The picture must be at least 2 pixels each way,
  // which the caller's size check covers.
  void sampleBackground() {
    const int w = view.width, h = view.height;
    const int step = std::max(2, w / 200);
    std::vector<const std::uint8_t*> samples;
    for (int x = 0; x < w; x += step) {
      for (int y : {0, 1, h - 2, h - 1}) samples.push_back(at(x, y));
    }
    for (int y = 0; y < h; y += step) {
      for (int x : {0, 1, w - 2, w - 1}) samples.push_back(at(x, y));
    }
    for (int c = 0; c < 3; ++c) {
      std::vector<int> channel;
      for (const std::uint8_t* p : samples) channel.push_back(p[c]);
      std::ranges::sort(channel);
      background[c] = channel[channel.size() / 2];
    }
    std::vector<int> distances;
    for (const std::uint8_t* p : samples)
      distances.push_back(std::abs(p[0] - background[0]) + std::abs(p[1] - background[1]) +
                          std::abs(p[2] - background[2]));
    std::ranges::sort(distances);
    // A noisier edge widens the tolerance within 60 to 150: a median distance of 2 gives 48,
    // raised to 60, while 10 gives 80.
    tolerance = std::min(150, std::max(60, 4 * distances[distances.size() / 2] + 40));
  }

  RgbaView view;
  int background[3] = {0, 0, 0};
  int tolerance = 60;
};

struct Match {
  int cardId = 0;
  int distance = INT_MAX;
  int second = INT_MAX;
};

// Finds the closest entry and the runner-up's distance, so the caller can demand a clear lead. A
// tie leaves a lead of 0. An empty table keeps INT_MAX, which the caller's distance limits reject.
Match nearest(const PictureHash& hash, const std::vector<ReferenceHash>& table) {
  Match match;
  for (const ReferenceHash& entry : table) {
    const int d = hammingDistance(hash, entry.hash);
    if (d < match.distance) {
      match.second = match.distance;
      match.distance = d;
      match.cardId = entry.cardId;
    } else if (d < match.second) {
      match.second = d;
    }
  }
  return match;
}

}  // namespace

std::optional<RecognizedDeck> recognizeDeckShot(const RgbaView& image, const std::vector<ReferenceHash>& table,
                                                std::vector<std::string>* log, RecognitionProfile* profile) {
  const int W = image.width, H = image.height;
  std::int64_t mark = profile && profile->nowUs ? profile->nowUs() : 0;
  // Adds the time since the last mark to one of the profile's parts.
  const auto lap = [&](std::int64_t RecognitionProfile::*part) {
    if (!profile || !profile->nowUs) return;
    const std::int64_t now = profile->nowUs();
    profile->*part += now - mark;
    mark = now;
  };
  if (W < 200 || H < 200 || !image.pixels) return std::nullopt;
  const auto say = [log](std::string line) {
    if (log) log->push_back(std::move(line));
  };
  Picture picture(image);
  picture.sampleBackground();
  say("[recognize] допуск фона: " + std::to_string(picture.tolerance));

  // Bands of rows with something on them, then boxes inside each band.
  std::vector<bool> rows(static_cast<std::size_t>(H));
  for (int y = 0; y < H; ++y) {
    int count = 0;
    // Looks at every second pixel and stops at four hits, enough to call the row filled; a few
    // stray pixels do not.
    for (int x = 0; x < W && count <= 3; x += 2) count += picture.isBackground(x, y) ? 0 : 1;
    rows[static_cast<std::size_t>(y)] = count > 3;
  }
  std::vector<Box> boxes;
  for (const Run& band : findRuns(rows, std::max(4.0, 0.004 * H), 8)) {
    std::vector<bool> columns(static_cast<std::size_t>(W));
    for (int x = 0; x < W; ++x) {
      bool any = false;
      for (int y = band.start; y <= band.end && !any; y += 2) any = !picture.isBackground(x, y);
      columns[static_cast<std::size_t>(x)] = any;
    }
    for (const Run& column : findRuns(columns, std::max(3.0, 0.003 * W), 6)) {
      // Items side by side in one band can differ in height, so each column's rows are scanned
      // again for its own top and bottom.
      std::vector<bool> inner(static_cast<std::size_t>(band.end - band.start + 1));
      for (int y = band.start; y <= band.end; ++y) {
        bool any = false;
        for (int x = column.start; x <= column.end && !any; x += 2) any = !picture.isBackground(x, y);
        inner[static_cast<std::size_t>(y - band.start)] = any;
      }
      for (const Run& run : findRuns(inner, std::max(4.0, std::round(0.004 * H)), 8))
        boxes.push_back({column.start, band.start + run.start, column.end - column.start + 1, run.end - run.start + 1});
    }
  }
  {
    std::string line = "[recognize] боксов: ";
    line += std::to_string(boxes.size());
    for (const Box& b : boxes) {
      line += ' ';
      line += std::to_string(b.width);
      line += 'x';
      line += std::to_string(b.height);
    }
    say(line);
  }
  lap(&RecognitionProfile::masksUs);
  if (boxes.empty()) return std::nullopt;

  // Leaves out flat boxes, those at most half as high as they are wide. They stay in boxes, where
  // the side label is looked for later.
  std::vector<Box> kept;
  for (const Box& b : boxes)
    if (b.height > b.width / 2.0) kept.push_back(b);
  // The card width: the width whose family of similar boxes is tallest altogether.
  int g = 0;
  long best = -1;
  for (const Box& b : kept) {
    // Adding heights rather than counting boxes lets a few tall stacks outweigh many small icons:
    // three boxes 300 high give 900, ten icons 25 high only 250.
    long sum = 0;
    for (const Box& o : kept)
      if (std::abs(o.width - b.width) <= 0.12 * b.width) sum += o.height;
    if (sum > best) {
      best = sum;
      g = b.width;
    }
  }
  std::vector<Box> cards;
  if (g >= 40) {
    for (const Box& b : kept) {
      // A box about n card widths wide is taken as n columns that touch, 8 at most.
      const int n = std::min(8, static_cast<int>(std::lround(static_cast<double>(b.width) / g)));
      if (n >= 2) {
        for (int i = 0; i < n; ++i) {
          // Spreads the columns so that the last one ends at the box's right edge: g = 100 and
          // width 320 give n = 3 and offsets 0, 110 and 220.
          const int x = b.x + static_cast<int>(std::lround(static_cast<double>(i) * (b.width - g) / (n - 1)));
          int top = -1, last = -1;
          for (int y = b.y; y < b.bottom(); ++y) {
            bool any = false;
            // Only the middle 60% of the column is scanned, which keeps a neighbour's edge from
            // stretching this column's height.
            for (int cx = x + static_cast<int>(0.2 * g); cx < x + static_cast<int>(0.8 * g) && cx < W && !any; cx += 2)
              any = !picture.isBackground(cx, y);
            if (any) {
              if (top < 0) top = y;
              last = y;
            }
          }
          cards.push_back(top < 0 ? Box{x, b.y, g, b.height} : Box{x, top, g, last - top + 1});
        }
      } else if (b.width > 0.85 * g && b.width < 1.15 * g) {
        cards.push_back(b);
      }
    }
  }
  say("[recognize] карточных боксов: " + std::to_string(cards.size()) + " медианная ширина: " + std::to_string(g));
  if (cards.empty()) return std::nullopt;

  // Trim each card box to its last tall run of filled rows.
  for (Box& card : cards) {
    std::vector<bool> filled(static_cast<std::size_t>(card.height));
    for (int y = card.y; y < card.bottom(); ++y) {
      int count = 0;
      for (int x = card.x + static_cast<int>(0.15 * card.width);
           x < card.x + static_cast<int>(0.85 * card.width) && x < W && count <= 3; x += 2)
        count += picture.isBackground(x, y) ? 0 : 1;
      filled[static_cast<std::size_t>(y - card.y)] = count > 3;
    }
    // The lowest run is kept because hashing starts from the card's bottom edge. Without a long
    // enough run the box stays as it was.
    const auto runs = findRuns(filled, 3, std::max(8, static_cast<int>(0.4 * g)));
    if (!runs.empty()) {
      card.y += runs.back().start;
      card.height = runs.back().end - runs.back().start + 1;
    }
  }
  double D = 0;
  int smallest = INT_MAX;
  for (const Box& card : cards) {
    D += card.width;
    smallest = std::min(smallest, card.height);
  }
  D /= static_cast<double>(cards.size());
  // The height used for one whole card: at most that of a card with width to height 0.7, and no
  // more than the shortest stack. With D = 140 the limit is 200; a shortest stack of 196 gives
  // 196.
  const double V = std::min(static_cast<double>(smallest), D / 0.7);

  // The side line: a small label with cards above and below it.
  std::optional<int> sideLine;
  std::vector<Box> labels;
  for (const Box& b : boxes) {
    if (std::ranges::find(cards, b) != cards.end()) continue;
    if (b.width <= 0.6 * D && b.height <= 0.4 * V) labels.push_back(b);
  }
  // With as many labels as cards or more, no side line is looked for and everything goes to the
  // main list.
  if (labels.size() < cards.size()) {
    for (const Box& label : labels) {
      // A label with another one within half a card height above or below is not a separator.
      const bool alone =
          std::ranges::none_of(labels, [&](const Box& o) { return !(o == label) && std::abs(o.y - label.y) <= V / 2; });
      const bool above = std::ranges::any_of(cards, [&](const Box& c) { return c.bottom() <= label.y; });
      const bool below = std::ranges::any_of(cards, [&](const Box& c) { return c.y >= label.bottom(); });
      if (alone && above && below) {
        sideLine = label.y;
        break;
      }
    }
  }

  lap(&RecognitionProfile::boxesUs);
  // The hash canvas: D × V, the art region of it hashed.
  const int dw = static_cast<int>(std::lround(D)), vh = static_cast<int>(std::lround(V));
  // Uses the same fractions as artRegion, applied to the canvas size.
  const PixelRect region{static_cast<int>(std::lround(0.08 * dw)), static_cast<int>(std::lround(0.11 * vh)),
                         static_cast<int>(std::lround(0.84 * dw)), static_cast<int>(std::lround(0.41 * vh))};
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(dw) * static_cast<std::size_t>(vh) * 4);
  const auto hashAt = [&](int left, int top) {
    // The canvas is reused, so pixels of the previous call must go; parts outside the screenshot
    // stay zero.
    std::ranges::fill(canvas, 0);
    for (int y = 0; y < vh; ++y) {
      const int sy = top + y;
      if (sy < 0 || sy >= H) continue;
      for (int x = 0; x < dw; ++x) {
        const int sx = left + x;
        if (sx < 0 || sx >= W) continue;
        std::copy_n(picture.at(sx, sy), 4, canvas.data() + (static_cast<std::size_t>(y) * dw + x) * 4);
      }
    }
    return nearest(pictureHash(RgbaView{canvas.data(), dw, vh, dw * 4}, region), table);
  };

  // Sets the order in which ids enter the lists: top to bottom, then left to right.
  std::ranges::sort(cards, [](const Box& a, const Box& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  RecognizedDeck deck;
  int misses = 0;
  const int step = std::max(6, static_cast<int>(std::lround(0.15 * D / 3)));
  for (const Box& card : cards) {
    // In a stack the lowest card is taken to be the one fully visible, so the first try ends at
    // the box's bottom.
    const int bottomTop = card.bottom() - vh;
    const Match atBottom = hashAt(card.x, bottomTop);
    Match match = atBottom;
    int bestTop = bottomTop;
    // A distant match or a narrow lead starts a search down the stack for a card that shows in
    // full higher up. Only a strictly closer match replaces the current one.
    if (match.distance > 40 || match.second - match.distance < 6) {
      for (int top = card.y; top + vh <= card.bottom(); top += step) {
        const Match tried = hashAt(card.x, top);
        if (tried.distance < match.distance) {
          match = tried;
          bestTop = top;
        }
      }
    }
    // Being higher is not enough: the match must also beat the bottom one by at least 9 bits, so a
    // chance improvement does not change how copies are counted.
    const bool raised = bestTop < bottomTop - 2 && match.distance <= atBottom.distance - 9;
    const double covered = raised ? bestTop - card.y : card.height - V;
    // Each hidden copy is taken to show a strip of 0.15 card widths. With D = 140, V = 200 and
    // height 242, the 42 covered pixels make two strips of 21, hence 3 copies; the result stays
    // within 1 to 6.
    const int copies = std::max(1, std::min(6, static_cast<int>(std::lround(covered / (0.15 * D))) + 1));
    // A raised card may match less closely but needs a clearer lead: distance 70 with a runner-up
    // at 90 passes when raised and fails otherwise.
    const bool accepted = match.distance <= (raised ? 85 : 60) && match.second - match.distance >= (raised ? 15 : 6);
    say("[recognize] бокс " + std::to_string(card.width) + "x" + std::to_string(card.height) + " → " +
        std::to_string(match.cardId) + " дист: " + std::to_string(match.distance) +
        " второй: " + std::to_string(match.second) + " копий: " + std::to_string(copies) + (raised ? " (hover)" : ""));
    if (!accepted) {
      ++misses;
      continue;
    }
    // Without a side line every card goes to the main list.
    auto& list = sideLine && card.y > *sideLine ? deck.side : deck.main;
    list.insert(list.end(), static_cast<std::size_t>(copies), std::to_string(match.cardId));
  }
  lap(&RecognitionProfile::hashUs);
  say("[recognize] итог: колода " + std::to_string(deck.main.size()) + " сайд " + std::to_string(deck.side.size()) +
      " промахов " + std::to_string(misses));
  // Misses count boxes, not copies: of 10 boxes, 3 misses still give a deck and 4 do not.
  if ((deck.main.empty() && deck.side.empty()) || misses > 0.3 * static_cast<double>(cards.size())) return std::nullopt;
  return deck;
}

}  // namespace zyrk::core
