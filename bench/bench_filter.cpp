// The encyclopedia's filter pass over the sample database with its default options, once with an
// empty collection and once with a 5,000-entry collection (counts, variants, prices, alternates),
// and the index of that collection which a change of the collection builds. Prints the ratio of
// the two passes' medians at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "cards/card_constants.h"
#include "cards/card_record.h"
#include "collection/filter_cards.h"
#include "stores/store_documents.h"

using namespace zyrk::core;

namespace {

Json resourceFile(const char* name) {
  std::ifstream file(std::string(ZYRK_RESOURCES) + "/" + name);
  std::stringstream buffer;
  buffer << file.rdbuf();
  return Json::parse(buffer.str());
}

const CardList& sampleCards() {
  static const CardList cards(*expandAlts(resourceFile("data.json")));
  return cards;
}

const CardConstants& sampleConstants() {
  static const CardConstants constants = *CardConstants::fromJson(resourceFile("const.json"));
  return constants;
}

// A collection of 5,000 entries: most printings of the database (alternates included) with
// totals, print-run and user variants and some prices, topped up with entries of printings
// the database does not hold, as a collection file from a fuller database has them.
const Json& bigCollection() {
  static const Json collection = [] {
    const auto records = sampleCards().records();
    const std::vector<std::string>& userAlternatives = sampleConstants().userAlternatives();
    Json cards = Json::object();
    const auto entry = [&](std::size_t i) {
      Json count = Json::object();
      count[""] = static_cast<std::int64_t>(i % 7);
      if (i % 3 == 0) count["t0"] = static_cast<std::int64_t>(i % 4);
      if (i % 5 == 0 && !userAlternatives.empty()) count[userAlternatives[i % userAlternatives.size()]] = 1;
      Json e = Json::object();
      e["count"] = std::move(count);
      if (i % 4 == 0) e["costs"] = Json{{"", static_cast<std::int64_t>(10 + i % 300)}};
      return e;
    };
    std::size_t i = 0;
    for (; i < records.size() && cards.size() < 5000; ++i) {
      if (i % 10 != 9) cards[records[i].id] = entry(i);
    }
    for (std::size_t extra = 0; cards.size() < 5000; ++extra, ++i) {
      const std::string id = std::to_string(90001 + extra / 2) + (extra % 2 ? "alt" : "");
      cards[id] = entry(i);
    }
    return cards;
  }();
  return collection;
}

const Json& defaultOptions() {
  static const Json options = defaultSettings()["collection_options"];
  return options;
}

void FilterPass(benchmark::State& state, const Json& collection) {
  const CollectionIndex index(collection, sampleCards());
  const Json favourites = Json::array();
  const FilterInputs inputs{&sampleCards(), &index, &favourites, nullptr};
  for (auto _ : state) benchmark::DoNotOptimize(filterCards(defaultOptions(), inputs));
  state.counters["records"] = static_cast<double>(sampleCards().size());
  state.counters["entries"] = static_cast<double>(collection.size());
}

void FilterWithEmptyCollection(benchmark::State& state) {
  FilterPass(state, Json::object());
}
void FilterWith5000Entries(benchmark::State& state) {
  FilterPass(state, bigCollection());
}
// The work of a change of the collection before the pass runs.
void IndexOf5000Entries(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(CollectionIndex(bigCollection(), sampleCards()));
}
BENCHMARK(FilterWithEmptyCollection)->Unit(benchmark::kMicrosecond);
BENCHMARK(FilterWith5000Entries)->Unit(benchmark::kMicrosecond);
BENCHMARK(IndexOf5000Entries)->Unit(benchmark::kMicrosecond);

// Prints as usual and keeps each benchmark's CPU time: the median when repetitions give one.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        medians[name] = run.GetAdjustedCPUTime();
        fromMedian.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !fromMedian.contains(name)) {
        medians[name] = run.GetAdjustedCPUTime();
      }
    }
  }
  std::map<std::string, double> medians;

 private:
  std::set<std::string> fromMedian;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto& m = reporter.medians;
  if (m.contains("FilterWithEmptyCollection") && m.contains("FilterWith5000Entries")) {
    std::printf("5,000-entry collection against an empty one: %.2fx (CPU medians %.0f us, %.0f us)\n",
                m.at("FilterWith5000Entries") / m.at("FilterWithEmptyCollection"), m.at("FilterWith5000Entries"),
                m.at("FilterWithEmptyCollection"));
  }
  return 0;
}
