// Deck pictures over the sample database: painting a 30-card deck at scale 1 and 2, recognising
// it (with the share of time in masks, boxes and the hash search), and computing the reference
// hashes of all sample pictures. Prints medians.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "deck_image_painter.h"
#include "decks/recognition.h"
#include "reference_hashes.h"

using namespace zyrk;

namespace {

// Takes a copy, so the caller's order survives the sort. The list must not be empty; of 7 values
// it returns the fourth smallest.
double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// The steady clock has an arbitrary starting point, so only differences between two readings mean
// anything.
std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString resources = ZYRK_RESOURCES;
  QFile data(resources + "/data.json"), consts(resources + "/const.json");
  if (!data.open(QIODevice::ReadOnly) || !consts.open(QIODevice::ReadOnly)) return 1;
  auto records = core::expandAlts(core::Json::parse(data.readAll().toStdString()));
  auto constants = core::CardConstants::fromJson(core::Json::parse(consts.readAll().toStdString()));
  if (!records || !constants) return 1;
  const core::CardList cards{std::vector<core::CardRecord>(*records)};
  const std::vector<int> setKeys = constants->setIds();

  // The span covers listing the picture files as well as hashing them.
  QElapsedTimer clock;
  clock.start();
  const auto files = services::cardPictureFiles(resources, cards, *constants);
  const auto table = services::computeReferenceTable(resources, files);
  std::printf("reference hashes of %zu pictures: %.0f ms\n", table.size(), static_cast<double>(clock.elapsed()));

  // A 30-card deck of 10 groups of 1 to 6 copies.
  std::vector<core::CodeGroup> main;
  std::vector<QImage> pictures;
  // Since 97 % 6 is 1, the counts run 1 to 6 (21 cards), then 1, 2, 3 (27), and the last group's 4
  // is cut to the 3 left. That makes exactly 30 cards in 10 groups, while the step of 97 spreads
  // the picks over the file list.
  for (std::size_t i = 0, left = 30; left > 0; i += 97) {
    const core::PictureFile& file = files[i % files.size()];
    const int count = static_cast<int>(std::min<std::size_t>(left, 1 + i % 6));
    // The card id packs two numbers: 10002 splits into 10 and 2. One picture is added per group,
    // in the same order as the groups.
    main.push_back({count, file.cardId / 1000, file.cardId % 1000});
    pictures.emplace_back(resources + "/" + QString::fromStdString(file.path));
    left -= static_cast<std::size_t>(count);
  }
  for (int scale : {1, 2}) {
    std::vector<double> paint, recognise, masks, boxes, hashes;
    for (int run = 0; run < 7; ++run) {
      clock.restart();
      // The painting time includes computing the layout, as both calls sit between the restart and
      // the reading.
      const QImage image = services::paintDeckImage(core::layoutDeckImage(main, {}, scale, 496.0 / 700, setKeys),
                                                    "Бенчмарк", pictures, {});
      paint.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
      // Converted before the clock restarts, so the change of format counts towards neither
      // figure. The recogniser gets a raw pointer into this image together with its row stride, so
      // the image has to stay alive during the call.
      const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
      core::RecognitionProfile profile{.nowUs = nowUs};
      clock.restart();
      const auto found = core::recognizeDeckShot(
          {rgba.constBits(), rgba.width(), rgba.height(), static_cast<int>(rgba.bytesPerLine())}, table, nullptr,
          &profile);
      recognise.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
      // A run that does not give 30 entries ends the program with 1, which keeps failed
      // recognitions out of the medians.
      if (!found || found->main.size() != 30) {
        std::fprintf(stderr, "the deck was not recognised\n");
        return 1;
      }
      // The shares are parts of these three stages' sum, not of the whole recognising time: 200,
      // 100 and 700 us give 0.2, 0.1 and 0.7. Each share's median is taken separately later, so
      // the printed percentages need not add up to 100.
      const double total = static_cast<double>(profile.masksUs + profile.boxesUs + profile.hashUs);
      masks.push_back(profile.masksUs / total);
      boxes.push_back(profile.boxesUs / total);
      hashes.push_back(profile.hashUs / total);
    }
    std::printf("scale %d: painting %.1f ms, recognising %.1f ms (masks %.0f %%, boxes %.0f %%, hash search %.0f %%)\n",
                scale, median(paint), median(recognise), 100 * median(masks), 100 * median(boxes),
                100 * median(hashes));
  }
  return 0;
}
