// Reading JSON objects of many keys (20,000 to 200,000) into the JavaScript-ordered object:
// named keys, array-index keys ascending and descending (which the object has to reorder), as
// a limited file or a store of that size would come. "per_key" is the time per key: flat when the
// reading grows linearly. A second family builds the same objects key by key.
#include <benchmark/benchmark.h>

#include <string>

#include "common/json_read.h"

using namespace zyrk::core;

namespace {

enum class Keys { Named, Ascending, Descending };

std::string keyAt(Keys keys, std::int64_t i, std::int64_t count) {
  switch (keys) {
    case Keys::Named: return "card" + std::to_string(i);
    case Keys::Ascending: return std::to_string(i);
    case Keys::Descending: return std::to_string(count - 1 - i);
  }
  return {};
}

// {"key":0,...}: about 11 bytes a key for numbers, as in a hostile limited file.
std::string objectText(Keys keys, std::int64_t count) {
  std::string text = "{";
  for (std::int64_t i = 0; i < count; ++i) {
    if (i > 0) text += ',';
    text += '"' + keyAt(keys, i, count) + "\":0";
  }
  return text + "}";
}

void perKey(benchmark::State& state) {
  state.counters["per_key"] = benchmark::Counter(
      static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Read(benchmark::State& state, Keys keys) {
  const std::string text = objectText(keys, state.range(0));
  for (auto _ : state) {
    auto value = readJson(text);
    if (!value || value->size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("not read");
    benchmark::DoNotOptimize(value);
  }
  perKey(state);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void Build(benchmark::State& state, Keys keys) {
  std::vector<std::string> names;
  for (std::int64_t i = 0; i < state.range(0); ++i) names.push_back(keyAt(keys, i, state.range(0)));
  for (auto _ : state) {
    Json object = Json::object();
    for (const std::string& name : names) object[name] = 0;
    benchmark::DoNotOptimize(object);
  }
  perKey(state);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (const int keys : {20'000, 50'000, 100'000, 200'000}) b->Arg(keys);
  b->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK_CAPTURE(Read, named, Keys::Named)->Apply(sizes);
BENCHMARK_CAPTURE(Read, ascending, Keys::Ascending)->Apply(sizes);
BENCHMARK_CAPTURE(Read, descending, Keys::Descending)->Apply(sizes);
BENCHMARK_CAPTURE(Build, named, Keys::Named)->Apply(sizes);
BENCHMARK_CAPTURE(Build, descending, Keys::Descending)->Apply(sizes);

BENCHMARK_MAIN();
