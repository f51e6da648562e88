// Reading a large collection file (1,000,000 lines by default) with its ids in ascending,
// descending and non-numeric order. Each read runs in a child process of its own, so that its
// peak resident memory (ru_maxrss) is that read's alone; "peak_MiB" is the peak above what the
// child had on starting (the generated text included).
// Usage: bench_collection_files [benchmark flags] [--lines=N]
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "collection/collection_files.h"

using namespace zyrk::core;

namespace {

int gLines = 1000000;

enum Order { kAscending, kDescending, kNonNumeric };

// "ID 2 t0:1" lines: ids 10000… upwards, downwards, or with a letter that makes them
// non-numeric keys.
std::string collectionFile(Order order, int lines) {
  std::string text;
  text.reserve(static_cast<std::size_t>(lines) * 20);
  for (int i = 0; i < lines; ++i) {
    const int n = order == kDescending ? lines - 1 - i : i;
    text += std::to_string(10000 + n);
    if (order == kNonNumeric) text += 'a';
    text += " 2 t0:1\n";
  }
  return text;
}

struct ChildRun {
  double seconds = 0;
  long peakKiB = 0;
};

// Runs work in a child process; its wall time and peak resident memory.
template <class Work>
ChildRun inChild(Work work) {
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {seconds, -1};
  return {seconds, usage.ru_maxrss};
}

std::map<Order, double> gMedianSeconds;

void ReadCollectionFile(benchmark::State& state) {
  const auto order = static_cast<Order>(state.range(0));
  const std::string text = collectionFile(order, gLines);
  const ChildRun idle = inChild([&] { benchmark::DoNotOptimize(text.data()); });
  std::vector<double> times;
  long peakKiB = 0;
  std::size_t entries = 0;
  for (auto _ : state) {
    const ChildRun run = inChild([&] {
      Json collection = Json::object();
      if (!readCollectionText(text, collection, 1)) _exit(1);
      dropEmptyEntries(collection);
      if (collection.size() != static_cast<std::size_t>(gLines)) _exit(1);
    });
    if (run.peakKiB < 0) {
      state.SkipWithError("the read failed or lost entries");
      return;
    }
    state.SetIterationTime(run.seconds);
    times.push_back(run.seconds);
    peakKiB = std::max(peakKiB, run.peakKiB - idle.peakKiB);
    entries = static_cast<std::size_t>(gLines);
  }
  std::ranges::sort(times);
  gMedianSeconds[order] = times[times.size() / 2];
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
  state.counters["lines"] = static_cast<double>(entries);
  state.SetLabel(order == kAscending ? "ascending" : order == kDescending ? "descending" : "non-numeric");
}
BENCHMARK(ReadCollectionFile)
    ->Arg(kAscending)
    ->Arg(kDescending)
    ->Arg(kNonNumeric)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--lines=")) gLines = std::atoi(argv[i] + 8);
  }
  if (gLines <= 0) gLines = 1000000;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gMedianSeconds.contains(kAscending) && gMedianSeconds[kAscending] > 0) {
    for (const auto& [order, seconds] : gMedianSeconds) {
      if (order == kAscending) continue;
      std::printf("%s / ascending: %.2f\n", order == kDescending ? "descending" : "non-numeric",
                  seconds / gMedianSeconds[kAscending]);
    }
  }
  return 0;
}
