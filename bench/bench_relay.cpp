// The relay under load on loopback: ROOMS rooms of PEOPLE connections (one host, the rest
// guests) exchange picks, first through one zyrk-relay process directly, then through HAProxy in
// front of three (with the repository's deployment config), in the same run. Prints for each the
// frames forwarded per second, the median and 99th-percentile forwarding latency and the relays'
// memory, checks that no frame was lost or reordered, and the ratio of the two throughputs.
// With --compare, the same load also goes directly through another relay program (an older
// build, say), and the two relays' figures are set side by side.
// Every process it starts ends with it, also when it is stopped or killed.
// Usage: bench_relay [--compare PROGRAM] [ROOMS=500] [PEOPLE=8] [PICKS=15]
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process_figures.h"
#include "relay_farm.h"

using zyrk::testing::cpuSeconds;

namespace {

using Json = nlohmann::json;

// Microseconds on a clock that never goes back. Sender and receiver are both in this process, so
// the difference of two readings is a true delay.
std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Resident memory in KiB, cut out of the status text: "VmRSS:   1234 kB" gives 1234. A process
// that has gone, or a status without that line, gives 0.
long rssKb(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return 0;
}

struct Load {
  // The host is one of the people, so 8 people are one host and 7 guests.
  int rooms = 500, people = 8, picks = 15;
};

// The outcome of one run. The latencies are in microseconds and must be sorted before latencyMs()
// is called; run() does that last.
struct Totals {
  std::vector<std::int64_t> latencies;
  long frames = 0, lost = 0, reordered = 0;
  double seconds = 0;
  bool timedOut = false;
  // Each guest's pick is answered by one booster, hence the 2: 500 rooms × 7 guests × 15 picks × 2
  // = 105,000 frames.
  long expected(const Load& load) const { return static_cast<long>(load.rooms) * (load.people - 1) * load.picks * 2; }
  double perSecond() const { return static_cast<double>(frames) / std::max(seconds, 1e-9); }
  double latencyMs(double q) const {
    // The index is rounded down: of 105,000 sorted samples, q = 0.99 takes index 103,949. Dividing
    // by 1000 turns microseconds into milliseconds.
    return latencies.empty() ? 0 : latencies[static_cast<std::size_t>(q * (latencies.size() - 1))] / 1000.0;
  }
  // All four conditions count: a run can end in time with each frame present and still have had
  // them out of order.
  bool clean(const Load& load) const { return !timedOut && frames == expected(load) && lost == 0 && reordered == 0; }
};

// One room: a host that answers every pick with the next booster, and its guests.
struct Room {
  std::unique_ptr<QWebSocket> host;
  std::vector<std::unique_ptr<QWebSocket>> guests;
  // Each guest numbers its picks from 0 on its own, so the host must follow them per cid and not
  // per room.
  std::map<int, int> hostSeen;  // cid → last pick number seen by the host
  std::vector<int> guestSeen;   // per guest: last booster number seen
};

void send(QWebSocket* socket, const Json& frame) {
  socket->sendTextMessage(QString::fromStdString(frame.dump()));
}

// The whole load through the relay at `url`, within two minutes. The room id also rides in the
// address, where a balancer hashes on it.
Totals run(const QString& url, const Load& load) {
  Totals totals;
  // Sized once and never resized, as handlers look rooms up by index while others are still being
  // filled.
  std::vector<Room> all(static_cast<std::size_t>(load.rooms));
  int ready = 0, finished = 0;
  const int guestsPerRoom = load.people - 1;
  QElapsedTimer clock;
  QEventLoop loop;

  const auto startPicks = [&](Room& room) {
    // Only pick 0 is sent here. Each later pick waits for the booster before it, so a guest has at
    // most one exchange under way.
    for (auto& guest : room.guests)
      send(guest.get(), {{"t", "d"}, {"d", {{"v", 2}, {"t", "pick"}, {"n", 0}, {"at", nowUs()}}}});
  };
  for (int r = 0; r < load.rooms; ++r) {
    Room& room = all[static_cast<std::size_t>(r)];
    // Starting at -1 makes 0 the first number that counts as in order.
    room.guestSeen.assign(static_cast<std::size_t>(guestsPerRoom), -1);
    room.host = std::make_unique<QWebSocket>();
    QWebSocket* host = room.host.get();
    const std::string id = "dzyrk-draft-bench-" + std::to_string(r);
    const QUrl address(url + "?room=" + QString::fromStdString(id));
    QObject::connect(host, &QWebSocket::connected, [=] { send(host, {{"t", "host"}, {"room", id}}); });
    // The handler outlives this pass of the loop, so r, id, address and the socket are captured by
    // value; the counters and rooms are references to locals of run().
    QObject::connect(host, &QWebSocket::textMessageReceived, [&, host, r, id, address](const QString& text) {
      Room& room = all[static_cast<std::size_t>(r)];
      const Json frame = Json::parse(text.toStdString());
      const std::string t = frame["t"];
      // Guests connect only after the relay has confirmed the room, so that no join arrives before
      // its room exists.
      if (t == "hosting") {
        for (int g = 0; g < guestsPerRoom; ++g) {
          auto guest = std::make_unique<QWebSocket>();
          QWebSocket* socket = guest.get();
          QObject::connect(socket, &QWebSocket::connected, [=] { send(socket, {{"t", "join"}, {"room", id}}); });
          QObject::connect(socket, &QWebSocket::textMessageReceived, [&, socket, r, g](const QString& text) {
            Room& room = all[static_cast<std::size_t>(r)];
            const Json frame = Json::parse(text.toStdString());
            if (frame["t"] == "joined") {
              // The clock starts when the last guest of the last room has joined, 3,500 joins with
              // the default load, which keeps connecting out of the throughput.
              if (++ready == load.rooms * guestsPerRoom) {
                clock.start();
                for (Room& each : all) startPicks(each);
              }
              return;
            }
            // Other frames of the relay are not part of the load and are not counted.
            if (frame["t"] != "d") return;
            const Json& d = frame["d"];
            // The sender's timestamp travels in the frame, so this measures one forwarding, from
            // guest to host or back, not the round trip.
            totals.latencies.push_back(nowUs() - d["at"].get<std::int64_t>());
            ++totals.frames;
            const int n = d["n"];
            int& seen = room.guestSeen[static_cast<std::size_t>(g)];
            // After booster 4, number 5 is in order, 7 adds one to lost however wide the gap, and
            // 4 again adds one to reordered.
            if (n != seen + 1) ++(n <= seen ? totals.reordered : totals.lost);
            seen = n;
            if (n + 1 < load.picks) {
              send(socket, {{"t", "d"}, {"d", {{"v", 2}, {"t", "pick"}, {"n", n + 1}, {"at", nowUs()}}}});
            } else if (std::ranges::all_of(room.guestSeen, [&](int s) { return s == load.picks - 1; })) {
              // Reached when the last guest of a room gets its final booster, number 14 for 15
              // picks. The last room to finish ends the run.
              if (++finished == load.rooms) loop.quit();
            }
          });
          socket->open(address);
          room.guests.push_back(std::move(guest));
        }
        return;
      }
      if (t != "d") return;
      const Json& d = frame["d"];
      totals.latencies.push_back(nowUs() - d["at"].get<std::int64_t>());
      ++totals.frames;
      const int cid = frame["cid"];
      const int n = d["n"];
      // A cid heard for the first time starts at -1, like the guests' own counters; a known one
      // keeps its last number.
      auto [it, fresh] = room.hostSeen.try_emplace(cid, -1);
      if (n != it->second + 1) ++(n <= it->second ? totals.reordered : totals.lost);
      it->second = n;
      // The booster repeats the pick's number, which lets the guest check its order the same way,
      // and the cid names the guest it goes to. The timestamp is new, so the host's handling time
      // stays out of the latency.
      send(host, {{"t", "d"}, {"cid", cid}, {"d", {{"v", 2}, {"t", "booster"}, {"n", n}, {"at", nowUs()}}}});
    });
    host->open(address);
  }
  // The loop is the timer's context: when run() returns early the timer goes with it and cannot
  // touch locals that are gone.
  QTimer::singleShot(120000, &loop, [&] {
    totals.timedOut = true;
    loop.quit();
  });
  loop.exec();
  // The clock is not valid when time ran out before every guest had joined. The seconds are then
  // 0, and perSecond() divides by its tiny minimum instead.
  totals.seconds = clock.isValid() ? clock.elapsed() / 1000.0 : 0;
  std::ranges::sort(totals.latencies);
  return totals;
}

void print(const char* name, const Load& load, const Totals& totals, const QString& memory) {
  std::printf("%s:\n", name);
  std::printf("  frames forwarded: %ld of %ld in %.2f s, %.0f frames/s%s\n", totals.frames, totals.expected(load),
              totals.seconds, totals.perSecond(), totals.timedOut ? " (stopped after 120 s)" : "");
  std::printf("  forwarding latency: p50 %.2f ms, p99 %.2f ms\n", totals.latencyMs(0.5), totals.latencyMs(0.99));
  std::printf("  %s\n", qPrintable(memory));
  std::printf("  lost %ld, reordered %ld\n", totals.lost + (totals.expected(load) - totals.frames), totals.reordered);
  // Flushed so that one run's figures show before the next run begins, also when the output goes
  // to a pipe.
  std::fflush(stdout);
}

// The whole text must be a number from `least` to 100,000: "8x", an empty argument and values too
// large for a long, which strtol caps, all give nothing.
std::optional<int> count(const char* text, int least) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < least || value > 100000) return std::nullopt;
  return static_cast<int>(value);
}

// The load directly through one relay program, printed under `name`.
struct Direct {
  Totals totals;
  double relayCpu = 0;
};
std::optional<Direct> runDirect(const QString& program, const char* name, const Load& load,
                                const QStringList& settings = {}) {
  zyrk::testing::RelayProcess relay;
  if (!relay.start(program, settings)) {
    std::fprintf(stderr, "%s did not start\n", qPrintable(program));
    return std::nullopt;
  }
  // Taken before any connection, so the growth can be divided among them: 40,000 KiB more over 500
  // × 8 connections prints as 10.0 KiB each.
  const long idleKb = rssKb(relay.process.processId());
  // This process's CPU time adds up over all runs, so its earlier use is subtracted below. The
  // relay is started anew for each run and needs no such baseline.
  const double benchCpu = cpuSeconds(QCoreApplication::applicationPid());
  Direct direct{run(QString("ws://127.0.0.1:%1/zyrk-relay").arg(relay.port), load)};
  const long busyKb = rssKb(relay.process.processId());
  direct.relayCpu = cpuSeconds(relay.process.processId());
  print(name, load, direct.totals,
        QString("relay memory: %1 MiB busy, %2 KiB per connection\n  CPU seconds: relay %3, this load generator %4")
            .arg(busyKb / 1024.0, 0, 'f', 1)
            .arg(static_cast<double>(busyKb - idleKb) / (load.rooms * load.people), 0, 'f', 1)
            .arg(direct.relayCpu, 0, 'f', 1)
            .arg(cpuSeconds(QCoreApplication::applicationPid()) - benchCpu, 0, 'f', 1));
  return direct;
}

}  // namespace

// Runs the load directly, through the compared relay if one is named, and then through HAProxy.
// Returns 2 for bad arguments, 1 when a program does not start or a run was not clean, and 0
// otherwise.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Load load;
  // The positional numbers fill these in order, each with the minimum at the same index in
  // `least`. A room needs 2 people, since a host alone would exchange nothing.
  int* fields[] = {&load.rooms, &load.people, &load.picks};
  const int least[] = {1, 2, 1};
  QString compared;
  int counts = 0;
  for (int i = 1; i < argc; ++i) {
    // A second --compare, or one without a program after it, falls through to count(), which
    // rejects it and prints the usage.
    if (std::string_view(argv[i]) == "--compare" && i + 1 < argc && compared.isEmpty()) {
      compared = QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    // A fourth number is refused here, before it could index past the arrays.
    const auto value = counts < 3 ? count(argv[i], least[counts]) : std::nullopt;
    if (!value) {
      std::fprintf(stderr, "usage: bench_relay [--compare PROGRAM] [ROOMS>=1] [PEOPLE>=2] [PICKS>=1]\n");
      return 2;
    }
    *fields[counts++] = *value;
  }
  // Found relative to this executable, so the working directory does not matter.
  const QString relayPath = QCoreApplication::applicationDirPath() + "/../zyrk-relay";
  std::printf("rooms %d × %d connections, %d picks each way per guest\n", load.rooms, load.people, load.picks);

  // Every connection of the load comes from this machine's one address, where real players come
  // from many: the per-address share is lifted, every other limit stays as shipped.
  const QStringList oneAddress = {"--max-per-address", "10000000"};
  const std::optional<Direct> direct = runDirect(relayPath, "one relay, directly", load, oneAddress);
  if (!direct) return 1;
  std::optional<Direct> other;
  if (!compared.isEmpty()) {
    const std::string name = "one relay, directly: " + compared.toStdString();
    other = runDirect(compared, name.c_str(), load);
    if (!other) return 1;
  }

  zyrk::testing::RelayFarm farm;
  if (!farm.start(relayPath, ZYRK_HAPROXY, ZYRK_HAPROXY_CONFIG, oneAddress)) {
    std::fprintf(stderr, "three relays behind HAProxy: %s\n", qPrintable(farm.error));
    return 1;
  }
  const double benchCpu = cpuSeconds(QCoreApplication::applicationPid());
  const Totals balanced = run(farm.url(), load);
  long relaysKb = 0;
  double relaysCpu = 0;
  QStringList rooms;
  for (const auto& relay : farm.relays) {
    relaysKb += rssKb(relay->process.processId());
    relaysCpu += cpuSeconds(relay->process.processId());
    // Printed with the figures to show how the balancer spread the rooms over the three relays.
    rooms << QString::number(relay->roomsOpened());
  }
  print("three relays behind HAProxy", load, balanced,
        QString("memory: relays %1 MiB, HAProxy %2 MiB; rooms per relay %3\n"
                "  CPU seconds: relays %4, HAProxy %5, this load generator %6")
            .arg(relaysKb / 1024.0, 0, 'f', 1)
            .arg(rssKb(farm.haproxy.processId()) / 1024.0, 0, 'f', 1)
            .arg(rooms.join(" "))
            .arg(relaysCpu, 0, 'f', 1)
            .arg(cpuSeconds(farm.haproxy.processId()), 0, 'f', 1)
            .arg(cpuSeconds(QCoreApplication::applicationPid()) - benchCpu, 0, 'f', 1));
  const Totals& one = direct->totals;
  // Above 1 means more throughput behind HAProxy but also more latency: 80,000 against 100,000
  // frames/s prints 0.80. The small minimums keep a run without frames from dividing by zero.
  std::printf("throughput behind HAProxy / directly: %.2f; p99 latency: %.2f\n",
              balanced.perSecond() / std::max(one.perSecond(), 1e-9),
              balanced.latencyMs(0.99) / std::max(one.latencyMs(0.99), 1e-9));
  if (other) {
    std::printf("this relay / the compared one, directly: throughput %.2f, p99 latency %.2f, relay CPU seconds %.2f\n",
                one.perSecond() / std::max(other->totals.perSecond(), 1e-9),
                one.latencyMs(0.99) / std::max(other->totals.latencyMs(0.99), 1e-9),
                direct->relayCpu / std::max(other->relayCpu, 1e-9));
  }
  // Only completeness and order decide the exit status; the speeds and ratios do not.
  const bool clean = one.clean(load) && balanced.clean(load) && (!other || other->totals.clean(load));
  return clean ? 0 : 1;
}
