// One +1 click on a tile with a 5,000-entry collection: host time from the call to the last
// message for the page, and the bytes of the reply and events the page receives.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bridge.h"
#include "bridge_methods.h"
#include "program.h"
#include "program_fixture.h"

using namespace zyrk;

namespace {

// One run's result. main clears it before every click and both signal handlers add to it, so the
// totals never carry over from one run to the next.
struct Figures {
  double micros = 0;
  qint64 bytes = 0;
  int messages = 0;
};

// Past the end of the library the records repeat with the index added to the id, which keeps the
// keys apart: with 3 records, entry 4 is record 1 with "v4" appended. Entry 53 gets count 2 and
// cost 3. The library must hold at least one record, as the index is taken modulo its size.
core::Json collectionOf(const app::CardLibrary& library, std::size_t entries) {
  core::Json collection = core::Json::object();
  const auto& records = library.cards.records();
  for (std::size_t i = 0; i < entries; ++i) {
    const core::CardRecord& card = records[i % records.size()];
    const std::string id = i < records.size() ? card.id : card.id + "v" + std::to_string(i);
    collection[id] = {{"count", {{"", static_cast<int>(i % 4 + 1)}}}, {"costs", {{"", static_cast<int>(i % 50)}}}};
  }
  return collection;
}

}  // namespace

int main(int argc, char** argv) {
  // Has to be set before QGuiApplication is constructed, which is when Qt picks its platform
  // plugin.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  host::Bridge bridge;
  fixtures::ProgramFixture fixture(bridge, ZYRK_RESOURCES);
  app::Program& program = *fixture.program;
  host::registerBridgeMethods(bridge, program);
  app::StoreCache& stores = program.stores;
  program.cardLibrary.current().waitForFinished();
  const auto loaded = program.cardLibrary.loaded();
  // The encyclopedia is on screen: its group follows every change.
  program.filters.watch(std::string("collection_options"), true);
  stores.load();
  stores.set(core::Store::Cards, collectionOf(*loaded, 5000));
  // Drains what the set-up queued before the handlers are connected, so that it is not counted in
  // the first sample.
  QCoreApplication::processEvents();

  Figures current;
  bool replied = false;
  // The size is taken in UTF-8, where a Cyrillic letter is two bytes. The conversion runs inside
  // the timed span.
  QObject::connect(&bridge, &host::Bridge::reply, [&](const QString&, bool, const QString& payload) {
    current.bytes += payload.toUtf8().size();
    ++current.messages;
    replied = true;
  });
  QObject::connect(&bridge, &host::Bridge::event, [&](const QString&, const QString& data) {
    current.bytes += data.toUtf8().size();
    ++current.messages;
  });
  const std::string id = loaded->cards.records()[7].id;
  std::vector<Figures> samples;
  for (int run = 0; run < runs; ++run) {
    current = {};
    replied = false;
    QElapsedTimer timer;
    timer.start();
    // Even runs add and odd runs remove, so the count does not drift upwards over the runs.
    bridge.call("Collection", run % 2 ? "RemoveCopy" : "AddCopy", QString::fromStdString("[\"" + id + "\"]"),
                QString::number(run));
    // Events are posted before the reply; everything queued is handled here.
    while (!replied) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    current.micros = timer.nsecsElapsed() / 1000.0;
    samples.push_back(current);
    // Waits outside the timed span, so that one click's writes do not overlap the next
    // measurement.
    stores.waitForWrites();
  }
  std::ranges::sort(samples, {}, &Figures::micros);
  // Whole samples were sorted by time, so the bytes and messages printed are those of the median
  // run and not medians of their own. With 200 runs this is index 100.
  const Figures& median = samples[samples.size() / 2];
  std::printf("one +1 click, 5000-entry collection, %d runs: median %.0f us, %lld bytes in %d messages\n", runs,
              median.micros, static_cast<long long>(median.bytes), median.messages);
  return 0;
}
