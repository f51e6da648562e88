// Store writes, the page's awaited edits through the bridge, and the start-up load of the four
// stores.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "bridge.h"
#include "bridge_methods.h"
#include "program_fixture.h"
#include "store_cache.h"

using namespace zyrk;
using core::Json;

namespace {

// A collection of n printings with counts, prices and variants.
Json collection(int n) {
  Json cards = Json::object();
  for (int i = 0; i < n; ++i) {
    Json entry = Json::object();
    // Count runs 1 to 4 and price 10 to 99, so i = 5 gives count 2 and price 15, plus a "sign"
    // entry because 5 divides by 5.
    entry[""] = Json{{"count", i % 4 + 1}, {"price", 10 + i % 90}};
    if (i % 5 == 0) entry["sign"] = Json{{"count", 1}};
    cards[std::to_string(10001 + i) + (i % 7 == 0 ? "alt" : "")] = entry;
  }
  return cards;
}

// n decks of 30 main cards and a side of 5.
Json decks(int n) {
  Json list = Json::array();
  for (int d = 0; d < n; ++d) {
    Json deck = Json::object();
    // The base has 12 digits and d is small, so the last group keeps its width and each id keeps
    // the 8-4-4-4-12 UUID shape.
    deck["id"] = "00000000-0000-4000-8000-" + std::to_string(100000000000LL + d);
    deck["name"] = "Колода " + std::to_string(d);
    deck["cards"] = Json::array();
    // Each deck starts 31 numbers after the one before and wraps at 1500: deck 1 begins at 10032.
    // Thirty consecutive values never repeat within a deck.
    for (int c = 0; c < 30; ++c) deck["cards"].push_back(std::to_string(10001 + (d * 31 + c) % 1500));
    deck["side"] = Json::array({"20001", "20002", "20003", "20004", "20005"});
    deck["date"] = 1700000000000LL + d;
    deck["tags"] = Json::array({"Констрактед"});
    list.push_back(deck);
  }
  return list;
}

void SetStoreRaw1MB(benchmark::State& state) {
  QTemporaryDir temp;
  services::Paths paths;
  paths.UserData = paths.StoresDir = temp.path();
  services::Storage storage(&paths);
  std::string text = Json{{"cards", collection(1)}}.dump();
  // The dump ends with the braces of "cards" and of the root, so two characters from the end is
  // still inside "cards". The leading comma needs a member before it, which collection(1)
  // supplies.
  text.insert(text.size() - 2, ",\"pad\":\"" + std::string(1 << 20, 'x') + "\"");
  const QByteArray document = QByteArray::fromStdString(text);
  for (auto _ : state) {
    if (!storage.SetStoreRaw("cards", document)) state.SkipWithError("write failed");
  }
  state.SetBytesProcessed(state.iterations() * document.size());
}
// Wall-clock time is used because time spent waiting for the disk does not show as CPU time.
BENCHMARK(SetStoreRaw1MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page adding cards to a deck through the bridge, kEdits a run, with `in flight` calls
// outstanding (1: each answer awaited before the next call; more: quick clicks). Counters: answered
// edits per second, the share of answered edits the file held at the last answer, and the
// milliseconds the file then took to hold them all.
void AwaitedDeckEdits(benchmark::State& state) {
  constexpr int kEdits = 200;
  const int inFlight = static_cast<int>(state.range(0));
  host::Bridge bridge;
  fixtures::ProgramFixture fixture(bridge);
  app::Program& program = *fixture.program;
  host::registerBridgeMethods(bridge, program);
  if (!program.settings.load() || !program.decks.createAndSelect()) return state.SkipWithError("no deck");
  // The new deck's own write and any events it queued are finished here, so they do not fall into
  // the first timed run.
  program.stores.waitForWrites();
  QCoreApplication::processEvents();
  int answered = 0;
  QObject::connect(&bridge, &host::Bridge::reply, [&](const QString&, bool ok, const QString&) { answered += ok; });
  const QString decksFile = fixture.paths.StoresDir + "/user_decks.json";
  double onDisk = 0, catchUpMs = 0;
  for (auto _ : state) {
    answered = 0;
    int sent = 0;
    const auto send = [&] {
      // Each edit names a different card, "c0" to "c199", and passes its number as the last
      // argument.
      bridge.call("Decks", "AddCard", QString(R"([0,"c%1"])").arg(sent), QString::number(sent));
      ++sent;
    };
    // The inner loop tops up the calls. With 8 in flight it sends 8 and then waits; one answer
    // makes 8 - 1 = 7, so one more goes out. WaitForMoreEvents sleeps when nothing is pending
    // instead of spinning.
    while (answered < kEdits) {
      while (sent < kEdits && sent - answered < inFlight) send();
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.PauseTiming();
    // The file is read before waitForWrites(), otherwise the share would no longer show what was
    // on disk at the last answer. Holding 150 of 200 cards adds 0.75; a file that cannot be opened
    // adds 0.
    QFile file(decksFile);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("{}");
    onDisk += static_cast<double>(Json::parse(bytes.toStdString())["decks"]["decks"][0]["cards"].size()) / kEdits;
    QElapsedTimer catchUp;
    catchUp.start();
    program.stores.waitForWrites();
    catchUpMs += static_cast<double>(catchUp.nsecsElapsed()) / 1e6;
    // Resets the lists between runs and drains the resulting writes and events while the clock is
    // stopped, so the next run does not pay for them.
    program.decks.replaceLists(0, {}, {});
    program.stores.waitForWrites();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  const auto runs = static_cast<double>(state.iterations());
  // kIsRate divides the total by the elapsed time: 5 runs are 1000 edits, and 2 seconds would give
  // 500 per second. The other two counters are plain averages per run.
  state.counters["edits_per_s"] = benchmark::Counter(kEdits * runs, benchmark::Counter::kIsRate);
  state.counters["on_disk_at_last_answer"] = onDisk / runs;
  state.counters["catch_up_ms"] = catchUpMs / runs;
}
BENCHMARK(AwaitedDeckEdits)
    ->ArgName("in_flight")
    ->Arg(1)
    ->Arg(8)
    ->Arg(32)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void LoadFourStores(benchmark::State& state) {
  QTemporaryDir temp;
  services::Paths paths;
  paths.UserData = paths.StoresDir = temp.path();
  services::Storage storage(&paths);
  const auto write = [&](const char* store, const Json& document) {
    storage.SetStoreRaw(store, QByteArray::fromStdString(document.dump()));
  };
  Json settings = Json::object();
  settings["settings"] = core::defaultSettings();
  settings["__internal__"] = Json{{"migrations", Json{{"version", "8.4.6"}}}};
  write("settings", settings);
  write("cards", Json{{"cards", collection(5000)}});
  Json decksDocument = Json::object();
  decksDocument["decks"] = Json{{"decks", decks(500)}, {"tags", core::defaultDeckTags()}};
  decksDocument["__internal__"] = Json{{"migrations", Json{{"version", "8.4.6"}}}};
  write("decks", decksDocument);
  write("featured", Json{{"featured", Json{{"", Json::array({"10001", "10002"})}}}});
  for (auto _ : state) {
    // A new cache each time keeps one iteration's loaded state from serving the next; the four
    // files are written once, outside the timing.
    app::StoreCache cache(&storage, app::StoreCache::systemMigrationContext());
    auto loaded = cache.load();
    if (!loaded) state.SkipWithError(loaded.error().message.c_str());
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(LoadFourStores)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Written out instead of BENCHMARK_MAIN() because the Qt application object has to exist before a
// benchmark processes events.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
