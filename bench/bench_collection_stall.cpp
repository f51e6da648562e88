// Loading a large collection file (1,000,000 lines by default) through the program, as the
// "Загрузить коллекцию" menu entry does: total time from the call to the answer, and the longest
// stall of the GUI thread meanwhile (the largest gap between ticks of a 5 ms timer), each the
// median of RUNS loads into an empty collection.
// Usage: bench_collection_stall [RUNS [LINES]]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bridge.h"
#include "bridge_methods.h"
#include "program.h"
#include "program_fixture.h"

using namespace zyrk;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int lines = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000000;
  QTemporaryDir temp;
  const QString file = temp.filePath("big.vlkc");
  {
    std::string text;
    text.reserve(static_cast<std::size_t>(lines) * 20);
    for (int i = 0; i < lines; ++i) text += std::to_string(10000 + lines - 1 - i) + " 2 t0:1\n";  // descending
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return 1;
    out.write(text.data(), static_cast<qint64>(text.size()));
  }
  qputenv("ZYRK_TEST_OPEN_FILE", file.toUtf8());
  QGuiApplication application(argc, argv);
  host::Bridge bridge;
  fixtures::ProgramFixture fixture(bridge, ZYRK_RESOURCES);
  app::Program& program = *fixture.program;
  host::registerBridgeMethods(bridge, program);
  program.cardLibrary.current().waitForFinished();
  // The encyclopedia is on screen: its group follows every change.
  program.filters.watch(std::string("collection_options"), true);
  program.stores.load();
  QCoreApplication::processEvents();

  std::vector<double> totals, stalls;
  for (int run = 0; run < runs; ++run) {
    program.stores.set(core::Store::Cards, core::Json::object());
    program.stores.waitForWrites();
    QCoreApplication::processEvents();
    QElapsedTimer clock, sinceTick;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
      longest = std::max(longest, sinceTick.restart());
    });
    bool answered = false;
    clock.start();
    sinceTick.start();
    ticks.start();
    program.collection.load([&](const std::expected<bool, core::Error>&) { answered = true; });
    while (!answered) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    longest = std::max(longest, sinceTick.elapsed());
    ticks.stop();
    totals.push_back(static_cast<double>(clock.elapsed()));
    stalls.push_back(static_cast<double>(longest));
    if (program.stores.data(core::Store::Cards).size() != static_cast<std::size_t>(lines)) {
      std::fprintf(stderr, "the load lost entries\n");
      return 1;
    }
    program.stores.waitForWrites();
  }
  std::ranges::sort(totals);
  std::ranges::sort(stalls);
  std::printf("loading a %d-line collection file (descending ids), %d runs: median %.0f ms, longest GUI stall %.0f ms\n",
              lines, runs, totals[totals.size() / 2], stalls[stalls.size() / 2]);
  return 0;
}
