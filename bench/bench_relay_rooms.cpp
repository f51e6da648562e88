// The relay's rooms reading one frame: a guest's plain pick, and the largest frame the relay
// takes (64 KB) made of thousands of small members, from a guest and from a connection that has
// not registered yet. A frame costs the relay's one thread this long, for every room it holds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "online/relay_rooms.h"

using namespace zyrk::core::relay;

namespace {

constexpr std::size_t kMaxFrameBytes = 64 * 1024;

// {"t":"d","d":{"k0":0,"k1":1,…}} as large as the limit allows.
std::string manyKeys(const std::string& head) {
  std::string frame = head + R"({"k0":0)";
  for (int i = 1;; ++i) {
    const std::string member = ",\"k" + std::to_string(i) + "\":" + std::to_string(i % 10);
    if (frame.size() + member.size() + 2 > kMaxFrameBytes) break;
    frame += member;
  }
  return frame + "}}";
}

// A room with one host (connection 1) and one guest (connection 2).
struct Room {
  RelayRooms rooms{Limits{.maxFrameBytes = kMaxFrameBytes}};
  Room() {
    rooms.connected(1, 0);
    rooms.connected(2, 0);
    (void)rooms.received(1, R"({"t":"host","room":"dzyrk-draft-bench"})", 0);
    (void)rooms.received(2, R"({"t":"join","room":"dzyrk-draft-bench"})", 0);
  }
};

void GuestFrame(benchmark::State& state, const std::string& frame) {
  Room room;
  std::size_t sent = 0;
  for (auto _ : state) sent += room.rooms.received(2, frame, 1).size();
  if (sent != static_cast<std::size_t>(state.iterations())) state.SkipWithError("the frame was not forwarded");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}

void PlainPick(benchmark::State& state) {
  GuestFrame(state, R"({"t":"d","d":{"v":2,"t":"pick","round":0,"pickNo":1,"index":3,"card_id":"10001"}})");
}
BENCHMARK(PlainPick);

void ManyKeysFromAGuest(benchmark::State& state) {
  const std::string frame = manyKeys(R"({"t":"d","d":)");
  state.counters["keys"] = static_cast<double>(std::count(frame.begin(), frame.end(), ':') - 2);
  GuestFrame(state, frame);
}
BENCHMARK(ManyKeysFromAGuest)->Unit(benchmark::kMillisecond);

// A stranger's first frame: refused, and the connection with it.
void ManyKeysFromAStranger(benchmark::State& state) {
  const std::string frame = manyKeys(R"({"t":"join","room":"dzyrk-draft-bench","d":)");
  Room room;
  ConnId conn = 10;
  for (auto _ : state) {
    room.rooms.connected(++conn, 0);
    benchmark::DoNotOptimize(room.rooms.received(conn, frame, 1));
    (void)room.rooms.closed(conn);
  }
}
BENCHMARK(ManyKeysFromAStranger)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
