// Start-up and search hot paths over the sample database: parsing and expanding the card file,
// and turning queries into stems.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "cards/card_record.h"
#include "collection/filter_cards.h"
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

const CardList& sampleCards() {
  static const CardList cards(*expandAlts(Json::parse(cardFileText())));
  return cards;
}

// The sample database repeated ten times under new ids, to show how a pass grows.
const CardList& tenfoldCards() {
  static const CardList cards = [] {
    const Json file = Json::parse(cardFileText());
    Json big = Json::array();
    for (int copy = 0; copy < 10; ++copy) {
      for (Json card : file) {
        card["id"] = card["id"].get<std::string>() + std::string(copy, '0');
        big.push_back(std::move(card));
      }
    }
    return CardList(*expandAlts(big));
  }();
  return cards;
}

void FilterPass(benchmark::State& state, const CardList& cards, const Json& options) {
  const CollectionIndex collection;
  const Json favourites = Json::array();
  const FilterInputs inputs{&cards, &collection, &favourites, nullptr};
  for (auto _ : state) benchmark::DoNotOptimize(filterCards(options, inputs));
  state.counters["records"] = static_cast<double>(cards.size());
}

void FilterEmptyQuery(benchmark::State& state) {
  FilterPass(state, sampleCards(), Json::object());
}
void FilterTwoWords(benchmark::State& state) {
  FilterPass(state, sampleCards(), Json{{"searchQuery", "огонь поражает"}});
}
void FilterFiveGroups(benchmark::State& state) {
  FilterPass(state, sampleCards(),
             Json{{"sets", {"10", "40", "50"}},
                  {"colors", {"1", "2"}},
                  {"rarities", {"1", "2", "3"}},
                  {"costs", {"2", "3", "4"}},
                  {"creature_types", {"1", "2"}}});
}
void FilterEmptyQueryTenfold(benchmark::State& state) {
  FilterPass(state, tenfoldCards(), Json::object());
}
BENCHMARK(FilterEmptyQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(FilterTwoWords)->Unit(benchmark::kMicrosecond);
BENCHMARK(FilterFiveGroups)->Unit(benchmark::kMicrosecond);
BENCHMARK(FilterEmptyQueryTenfold)->Unit(benchmark::kMicrosecond);

void StemAQuery(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(searchStems("Разящий удар #огнём по ёжикам, 15"));
}
BENCHMARK(StemAQuery);

}  // namespace

BENCHMARK_MAIN();
