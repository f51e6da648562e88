// The deck builder's per-change work over the sample database: grouping a list and computing
// every statistic shown beside it, for a 30-card deck and a 1,000-entry list.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "decks/grouping.h"
#include "decks/statistics.h"

using namespace zyrk::core;

namespace {

const CardList& sampleCards() {
  static const CardList cards = [] {
    std::ifstream file(std::string(ZYRK_RESOURCES) + "/data.json");
    std::stringstream buffer;
    buffer << file.rdbuf();
    return CardList(*expandAlts(Json::parse(buffer.str())));
  }();
  return cards;
}

// size ids spread over the whole card list, about three copies of each card.
std::vector<std::string> list(std::size_t size) {
  const auto records = sampleCards().records();
  std::vector<std::string> ids;
  for (std::size_t i = 0; ids.size() < size; ++i) ids.push_back(records[(i / 3 * 7919) % records.size()].id);
  return ids;
}

void GroupInCostOrder(benchmark::State& state) {
  const auto ids = list(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(groupCards(ids, sampleCards(), "cost"));
}
BENCHMARK(GroupInCostOrder)->Arg(30)->Arg(1000)->Repetitions(9)->ReportAggregatesOnly(true);

// Summary, cost and colour charts, detailed totals and the draw odds of every group.
void DeckStatistics(benchmark::State& state) {
  const auto ids = list(static_cast<std::size_t>(state.range(0)));
  const CardList& cards = sampleCards();
  for (auto _ : state) {
    benchmark::DoNotOptimize(deckSummary(ids, {}, cards));
    benchmark::DoNotOptimize(costChart(ids, cards));
    benchmark::DoNotOptimize(colorChart(ids, cards));
    benchmark::DoNotOptimize(deckTotals(ids, cards));
    for (const CardGroup& group : groupCards(ids, cards, "asis"))
      benchmark::DoNotOptimize(drawOddsText(static_cast<int>(ids.size()), group.count));
  }
}
BENCHMARK(DeckStatistics)->Arg(30)->Arg(1000)->Repetitions(9)->ReportAggregatesOnly(true);

void SelectionStatistics(benchmark::State& state) {
  const auto ids = list(static_cast<std::size_t>(state.range(0)));
  std::vector<const CardRecord*> records;
  for (const std::string& id : ids) records.push_back(sampleCards().cardById(id));
  for (auto _ : state) benchmark::DoNotOptimize(selectionStatistics(records));
}
BENCHMARK(SelectionStatistics)->Arg(30)->Arg(1000)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
