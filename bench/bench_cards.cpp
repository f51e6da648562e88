// Start-up and search hot paths over the sample database: parsing and expanding the card file,
// and turning queries into stems.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "cards/card_record.h"
#include "collection/search_stems.h"

using namespace zyrk::core;

namespace {

const std::string& cardFileText() {
  static const std::string text = [] {
    std::ifstream file(std::string(ZYRK_RESOURCES) + "/data.json");
    std::stringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
  }();
  return text;
}

void ParseAndExpandCards(benchmark::State& state) {
  for (auto _ : state) {
    const Json file = Json::parse(cardFileText());
    auto records = expandAlts(file);
    CardList list(std::move(*records));
    benchmark::DoNotOptimize(list.size());
  }
}
BENCHMARK(ParseAndExpandCards)->Unit(benchmark::kMillisecond);

void SerialiseRecordsForThePage(benchmark::State& state) {
  const CardList list(*expandAlts(Json::parse(cardFileText())));
  for (auto _ : state) {
    Json out = Json::array();
    for (const CardRecord& record : list.records()) out.push_back(recordToJson(record));
    benchmark::DoNotOptimize(out.dump());
  }
}
BENCHMARK(SerialiseRecordsForThePage)->Unit(benchmark::kMillisecond);

void StemAQuery(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(searchStems("Разящий удар #огнём по ёжикам, 15"));
}
BENCHMARK(StemAQuery);

}  // namespace

BENCHMARK_MAIN();
