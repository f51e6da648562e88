// The relay under load on loopback: ROOMS rooms of PEOPLE connections (one host, the rest
// guests) exchange picks through a zyrk-relay process. Prints frames forwarded per second, the
// median and 99th-percentile forwarding latency, the relay's memory per connection, and checks
// that no frame was lost or reordered.
// Usage: bench_relay [ROOMS=500] [PEOPLE=8] [PICKS=15]
#include <QCoreApplication>
#include <QElapsedTimer>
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
#include <vector>

namespace {

using Json = nlohmann::json;

std::int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

long rssKb(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
  }
  return 0;
}

struct Totals {
  std::vector<std::int64_t> latencies;
  long frames = 0, lost = 0, reordered = 0;
};

// One room: a host that answers every pick with the next booster, and its guests.
struct Room {
  std::unique_ptr<QWebSocket> host;
  std::vector<std::unique_ptr<QWebSocket>> guests;
  std::map<int, int> hostSeen;  // cid → last pick number seen by the host
  std::vector<int> guestSeen;   // per guest: last booster number seen
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rooms = argc > 1 ? std::atoi(argv[1]) : 500;
  const int people = argc > 2 ? std::atoi(argv[2]) : 8;
  const int picks = argc > 3 ? std::atoi(argv[3]) : 15;
  const QString relayPath = QCoreApplication::applicationDirPath() + "/../zyrk-relay";

  QProcess relay;
  relay.start(relayPath, {"--port", "0"});
  if (!relay.waitForReadyRead(5000)) {
    std::fprintf(stderr, "zyrk-relay did not start\n");
    return 1;
  }
  const QString url =
      QString("ws://127.0.0.1:%1/zyrk-relay").arg(QString::fromUtf8(relay.readLine()).trimmed().section(':', -1));
  const long idleKb = rssKb(relay.processId());

  Totals totals;
  std::vector<Room> all(static_cast<std::size_t>(rooms));
  int ready = 0, finished = 0;
  const int guestsPerRoom = people - 1;
  const int expectedGuestFrames = guestsPerRoom * picks;
  QElapsedTimer clock;

  const auto send = [](QWebSocket* socket, const Json& frame) {
    socket->sendTextMessage(QString::fromStdString(frame.dump()));
  };
  const auto startPicks = [&](Room& room) {
    for (auto& guest : room.guests)
      send(guest.get(), {{"t", "d"}, {"d", {{"v", 2}, {"t", "pick"}, {"n", 0}, {"at", nowUs()}}}});
  };

  for (int r = 0; r < rooms; ++r) {
    Room& room = all[static_cast<std::size_t>(r)];
    room.guestSeen.assign(static_cast<std::size_t>(guestsPerRoom), -1);
    room.host = std::make_unique<QWebSocket>();
    QWebSocket* host = room.host.get();
    const std::string id = "dzyrk-draft-bench-" + std::to_string(r);
    QObject::connect(host, &QWebSocket::connected, [=] { send(host, {{"t", "host"}, {"room", id}}); });
    QObject::connect(host, &QWebSocket::textMessageReceived, [&, host, r, id](const QString& text) {
      Room& room = all[static_cast<std::size_t>(r)];
      const Json frame = Json::parse(text.toStdString());
      const std::string t = frame["t"];
      if (t == "hosting") {
        for (int g = 0; g < guestsPerRoom; ++g) {
          auto guest = std::make_unique<QWebSocket>();
          QWebSocket* socket = guest.get();
          QObject::connect(socket, &QWebSocket::connected, [=] { send(socket, {{"t", "join"}, {"room", id}}); });
          QObject::connect(socket, &QWebSocket::textMessageReceived, [&, socket, r, g](const QString& text) {
            Room& room = all[static_cast<std::size_t>(r)];
            const Json frame = Json::parse(text.toStdString());
            if (frame["t"] == "joined") {
              if (++ready == rooms * guestsPerRoom) {
                clock.start();
                for (Room& each : all) startPicks(each);
              }
              return;
            }
            if (frame["t"] != "d") return;
            const Json& d = frame["d"];
            totals.latencies.push_back(nowUs() - d["at"].get<std::int64_t>());
            ++totals.frames;
            const int n = d["n"];
            int& seen = room.guestSeen[static_cast<std::size_t>(g)];
            if (n != seen + 1) ++(n <= seen ? totals.reordered : totals.lost);
            seen = n;
            if (n + 1 < picks) {
              send(socket, {{"t", "d"}, {"d", {{"v", 2}, {"t", "pick"}, {"n", n + 1}, {"at", nowUs()}}}});
            } else if (std::ranges::all_of(room.guestSeen, [&](int s) { return s == picks - 1; })) {
              if (++finished == rooms) QCoreApplication::quit();
            }
          });
          socket->open(QUrl(url));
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
      auto [it, fresh] = room.hostSeen.try_emplace(cid, -1);
      if (n != it->second + 1) ++(n <= it->second ? totals.reordered : totals.lost);
      it->second = n;
      send(host, {{"t", "d"}, {"cid", cid}, {"d", {{"v", 2}, {"t", "booster"}, {"n", n}, {"at", nowUs()}}}});
    });
    host->open(QUrl(url));
  }

  QTimer::singleShot(120000, &app, [] {
    std::fprintf(stderr, "bench_relay: stopped after 120 s\n");
    QCoreApplication::exit(2);
  });
  const int code = app.exec();
  const double seconds = clock.elapsed() / 1000.0;
  const long busyKb = rssKb(relay.processId());
  relay.terminate();
  relay.waitForFinished(5000);

  std::ranges::sort(totals.latencies);
  const auto at = [&](double q) {
    return totals.latencies.empty() ? 0 : totals.latencies[static_cast<std::size_t>(q * (totals.latencies.size() - 1))];
  };
  const long connections = static_cast<long>(rooms) * people;
  const long expected = static_cast<long>(rooms) * expectedGuestFrames * 2;
  std::printf("rooms %d × %d connections, %d picks each way per guest\n", rooms, people, picks);
  std::printf("frames forwarded: %ld of %ld in %.2f s, %.0f frames/s\n", totals.frames, expected, seconds,
              totals.frames / std::max(seconds, 1e-9));
  std::printf("forwarding latency: p50 %.2f ms, p99 %.2f ms\n", at(0.5) / 1000.0, at(0.99) / 1000.0);
  std::printf("relay memory: %.1f MiB busy, %.1f KiB per connection\n", busyKb / 1024.0,
              static_cast<double>(busyKb - idleKb) / static_cast<double>(connections));
  std::printf("lost %ld, reordered %ld\n", totals.lost + (expected - totals.frames), totals.reordered);
  return code == 0 && totals.frames == expected && totals.lost == 0 && totals.reordered == 0 ? 0 : 1;
}
