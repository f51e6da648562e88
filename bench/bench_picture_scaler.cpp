// Card pictures scaled for the grids: the first screenfuls of the sample pictures at the common
// widths, made on an empty cache and then read back from it. Prints medians per picture.
#include <QDir>
#include <QDirIterator>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "picture_scaler.h"

namespace {

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

double nowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList sources;
  for (QDirIterator it(QString(ZYRK_RESOURCES) + "/cards", {"*.jpg"}, QDir::Files, QDirIterator::Subdirectories);
       it.hasNext() && sources.size() < 120;) {
    sources << it.next();
  }
  if (sources.isEmpty()) return 1;
  for (const int width : {160, 200, 240, 320}) {
    QTemporaryDir cache;
    std::vector<double> made, cached;
    for (const QString& source : sources) {
      const double start = nowMs();
      if (!zyrk::services::scaledCardPicture(source, width, cache.path())) return 1;
      made.push_back(nowMs() - start);
    }
    for (const QString& source : sources) {
      const double start = nowMs();
      if (!zyrk::services::scaledCardPicture(source, width, cache.path())) return 1;
      cached.push_back(nowMs() - start);
    }
    std::printf("width %3d: made %.2f ms, read from the cache %.3f ms (median of %lld pictures)\n", width, median(made),
                median(cached), static_cast<long long>(sources.size()));
  }
  return 0;
}
