// Peak memory and time of reading hostile deck inputs as the importer reads them: a 1.1 MB deck
// text of "1000 10002" lines, a 70 KB deep link of such lines and a pasted 300 KB deck code. Each
// read runs in a child process of its own under a 3 GiB address-space limit, so that its peak
// resident memory (ru_maxrss) is that read's alone; "peak_MiB" is the peak above what the child
// had on starting (the input included). "cards" is what the read gave, or -1 when it refused.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "decks/deck_formats.h"
#include "shell/import_route.h"

using namespace zyrk::core;

namespace {

constexpr rlim_t kAddressLimit = rlim_t{3} << 30;

const CardList& cards() {
  static const CardList list(*expandAlts(Json::parse(R"([
    {"id":"10002","name":"Ёж","set_id":10,"number":2,"alts":[]}])")));
  return list;
}

std::string repeated(const std::string& piece, std::size_t bytes) {
  std::string out;
  while (out.size() + piece.size() <= bytes) out += piece;
  return out;
}

enum Input { kDeckText, kDeepLink, kDeckCode };

std::string input(Input which) {
  switch (which) {
    case kDeckText: return repeated("1000 10002\n", 1'100'000);
    case kDeepLink: return "drakvelzyrk://deck?name=X&content=" + repeated("1000 10002:", 70'000);
    case kDeckCode: return "#" + repeated("4AC", 300'000);
  }
  return {};
}

// The cards the importer's reader gives for the input, or -1 when it refuses it.
long cardsRead(Input which, const std::string& text) {
  Result<DeckLists> lists = std::unexpected(Error{});
  if (which == kDeckCode) {
    lists = readDeckCode(text, {10});
  } else {
    const std::string deck = which == kDeepLink ? import_route::linkRoute(text, "").text : text;
    lists = readDeckText(deck, cards());
  }
  return lists ? static_cast<long>(lists->main.size() + lists->side.size()) : -1;
}

struct ChildRun {
  double seconds = 0;
  long peakKiB = -1;  // -1: the child died (out of its address space)
  long cards = 0;
};

ChildRun inChild(Input which, const std::string& text) {
  const auto started = std::chrono::steady_clock::now();
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{kAddressLimit, kAddressLimit};
    setrlimit(RLIMIT_AS, &limit);
    const long cards = text.empty() ? 0 : cardsRead(which, text);
    (void)!write(pipeEnds[1], &cards, sizeof cards);
    _exit(0);
  }
  close(pipeEnds[1]);
  ChildRun run;
  if (read(pipeEnds[0], &run.cards, sizeof run.cards) != sizeof run.cards) run.cards = 0;
  close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) run.peakKiB = usage.ru_maxrss;
  return run;
}

void ReadHostileDeck(benchmark::State& state) {
  const auto which = static_cast<Input>(state.range(0));
  const std::string text = input(which);
  const ChildRun idle = inChild(which, "");
  ChildRun run;
  for (auto _ : state) {
    run = inChild(which, text);
    state.SetIterationTime(run.seconds);
  }
  state.counters["input_KB"] = static_cast<double>(text.size()) / 1000.0;
  state.counters["peak_MiB"] = run.peakKiB < 0 ? -1.0 : static_cast<double>(run.peakKiB - idle.peakKiB) / 1024.0;
  state.counters["cards"] = static_cast<double>(run.cards);
  state.SetLabel(which == kDeckText ? "deck text" : which == kDeepLink ? "deep link" : "deck code");
}
BENCHMARK(ReadHostileDeck)
    ->Arg(kDeckText)
    ->Arg(kDeepLink)
    ->Arg(kDeckCode)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
