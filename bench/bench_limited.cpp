// Boosters per second in each composition, and a whole local draft of 8 seats and 3 rounds
// played to the end by the computer seats' model, over the sample database.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "limited/boosters.h"
#include "limited/draft_flow.h"
#include "stores/store_documents.h"

using namespace zyrk::core;

namespace {

// The sample database, with set 50 copied as set 1050 for the testing composition.
const CardList& sampleCards() {
  // Built on the first call and then shared by the benchmarks, so the file is read and parsed once
  // per process.
  static const CardList cards = [] {
    std::ifstream file(std::string(ZYRK_RESOURCES) + "/data.json");
    std::stringstream buffer;
    buffer << file.rdbuf();
    Json all = Json::parse(buffer.str());
    // The count is taken before the loop because push_back grows the array; the copies appended at
    // the end are not visited.
    const std::size_t count = all.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (all[i].value("set_id", 0) != 50) continue;
      // A full copy, not a reference: push_back may move the array's elements while it grows.
      Json copy = all[i];
      copy["id"] = "1" + copy["id"].get<std::string>();
      copy["set_id"] = 1050;
      all.push_back(std::move(copy));
    }
    return CardList(*expandAlts(all));
  }();
  return cards;
}

void Booster(benchmark::State& state, int setId, bool testing) {
  // The fixed seed starts each run of the benchmark on the same random sequence.
  Mt19937Real source(1);
  const RandomReal random = [&source] { return source.nextNumber(); };
  std::size_t cards = 0;
  // Summing the sizes uses each booster's result and gives the average for the "cards" counter.
  for (auto _ : state) cards += getBooster(sampleCards(), setId, random, testing, {}).size();
  state.counters["boosters/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["cards"] = static_cast<double>(cards) / static_cast<double>(state.iterations());
}
BENCHMARK_CAPTURE(Booster, classic, 40, false)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(Booster, modern, 50, false)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(Booster, testing, 1050, true)->Repetitions(5)->ReportAggregatesOnly(true);

void WholeDraft(benchmark::State& state) {
  Mt19937Real source(2), platform(3);
  int uuids = 0;
  draft::Deps deps;
  deps.cards = &sampleCards();
  // Boosters and the platform draw from separate generators, so draws from one do not shift the
  // other's sequence.
  deps.boosterRandom = [&source] { return source.nextNumber(); };
  deps.platformRandom = [&platform] { return platform.nextNumber(); };
  deps.newUuid = [&uuids] { return std::to_string(++uuids); };
  std::int64_t picks = 0;
  for (auto _ : state) {
    // Each iteration starts from fresh options, since the draft keeps its progress in them.
    Json options = defaultSettings()["draft_options"];
    options["boosters_set"] = {"40", "50", "50", "", "", ""};
    draft::beginDraft(options, deps);
    while (options["step"] == 4) {
      // A pending break is ended before the pick; the loop itself stops once the step is no longer
      // 4.
      if (options.value("on_break", false)) draft::continueAfterBreak(options, deps);
      draft::pick(options, 0, deps);
      // Counted, not observed: one pass adds 8 whatever the seats did.
      picks += 8;  // the local pick and seven computer picks
    }
  }
  state.counters["picks/s"] = benchmark::Counter(static_cast<double>(picks), benchmark::Counter::kIsRate);
}
BENCHMARK(WholeDraft)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
