// A relay that misbehaves on purpose, on loopback, against the program's relay connection and
// room service: a frame or message past the bound ends the connection before its payload is
// buffered, the room says why, and an ordinary large message still goes through.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "local_storage.h"
#include "raw_client.h"
#include "relay_connection.h"
#include "room_service.h"

namespace zyrk::services {
// Failures by name in the messages of failed checks.
void PrintTo(RelayConnection::Failure failure, std::ostream* out) {
  constexpr const char* kNames[] = {"Taken", "NoRoom", "Network", "Timeout", "TooLarge"};
  *out << kNames[static_cast<int>(failure)];
}
}  // namespace zyrk::services

namespace {

using zyrk::services::RelayConnection;
using zyrk::testing::frameBytes;

constexpr std::uint64_t kMiB = 1024 * 1024;
// What the hostile relay streams at most after its first bytes: far more than the bound, so that
// a client that buffers it is seen doing so.
constexpr std::uint64_t kStreamCap = 96 * kMiB;
constexpr qint64 kMemoryLimit = 64 * kMiB;

// The resident memory of this process (VmRSS), in bytes.
qint64 residentBytes() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
  }
  return -1;
}

// Polls the event loop until done() or the limit, keeping the highest resident memory seen.
bool waitFor(const std::function<bool()>& done, qint64& peak, int ms = 20000) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < ms) {
    QTest::qWait(5);
    peak = std::max(peak, residentBytes());
  }
  return done();
}

// What the relay does once the client is connected.
enum class Misbehaviour {
  HugeFrame,         // a text frame whose header states 500 MB, then its payload streamed
  EndlessFragments,  // one text message in 1000-byte fragments that never ends
  EndlessHandshake,  // an upgrade answer whose header lines never end
  LargeMessages,     // nothing wrong: a 3 MiB message in one frame, the same in fragments, a small one
};

std::string serverFrame(int opcode, std::string payload, bool fin = true) {
  return frameBytes({.opcode = opcode, .payload = std::move(payload), .fin = fin, .masked = false});
}

// A WebSocket relay on 127.0.0.1 that answers the upgrade by hand, answers the first frame with
// "hosting" or "joined" (when asked to) and then misbehaves. One connection at a time, on a
// thread of its own with blocking sockets: it streams until the client hangs up or kStreamCap.
class HostileRelay {
 public:
  HostileRelay(Misbehaviour what, bool answerFirst) : what(what), answerFirst(answerFirst) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 8) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      ADD_FAILURE() << "the hostile relay does not listen";
    }
    port = ntohs(address.sin_port);
    thread = std::thread([this] { serve(); });
  }
  ~HostileRelay() {
    stopping = true;
    // A connection still open is ended, so that the thread does not wait out its read.
    if (const int peer = current; peer >= 0) ::shutdown(peer, SHUT_RDWR);
    thread.join();
    ::close(listener);
  }

  QUrl url() const { return QUrl(QString("ws://127.0.0.1:%1/zyrk-relay").arg(port)); }
  std::uint16_t port = 0;
  std::atomic<int> connections = 0;
  std::atomic<std::uint64_t> streamed = 0;  // on the last connection, after its first bytes

 private:
  void serve() {
    while (!stopping) {
      pollfd ready{listener, POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      const int peer = ::accept(listener, nullptr, nullptr);
      if (peer < 0) continue;
      ++connections;
      current = peer;
      const timeval limit{10, 0};
      ::setsockopt(peer, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      misbehave(peer);
      // Held open until the client hangs up: a client that does not is still reading.
      char scratch[4096];
      while (!stopping && ::recv(peer, scratch, sizeof scratch, 0) > 0) {
      }
      current = -1;
      ::close(peer);
    }
  }

  void misbehave(int peer) {
    std::string request;
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      if (!receive(peer, request)) return;
    }
    streamed = 0;
    if (what == Misbehaviour::EndlessHandshake) {
      if (!send(peer, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n")) return;
      const std::string filler = std::string(8000, 'x');
      while (streamed < kStreamCap && send(peer, "X-Filler: " + filler + "\r\n")) streamed += filler.size() + 12;
      return;
    }
    const std::size_t at = request.find("Sec-WebSocket-Key: ") + 19;
    const QByteArray key = QByteArray::fromStdString(request.substr(at, request.find("\r\n", at) - at));
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    if (!send(peer,
              "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Accept: " +
                  accept.toStdString() + "\r\n\r\n")) {
      return;
    }
    // The client's first frame, masked, under 126 bytes: "host" or "join".
    std::string first;
    while (first.size() < 2 || first.size() < 6u + (static_cast<unsigned char>(first[1]) & 0x7f)) {
      if (!receive(peer, first)) return;
    }
    if (answerFirst) {
      std::string payload = first.substr(6, static_cast<unsigned char>(first[1]) & 0x7f);
      for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(payload[i] ^ first[2 + i % 4]);
      const bool host = payload.find(R"("t":"host")") != std::string::npos;
      if (!send(peer, serverFrame(0x1, host ? R"({"t":"hosting"})" : R"({"t":"joined"})"))) return;
    }
    const std::string chunk(64 * 1024, 'x');
    switch (what) {
      case Misbehaviour::HugeFrame:
        if (!send(peer, frameBytes({.masked = false, .length = 500'000'000}))) return;
        while (streamed < kStreamCap && send(peer, chunk)) streamed += chunk.size();
        return;
      case Misbehaviour::EndlessFragments: {
        if (!send(peer, serverFrame(0x1, std::string(1000, 'x'), false))) return;
        const std::string fragment = serverFrame(0x0, std::string(1000, 'y'), false);
        while (streamed < kStreamCap && send(peer, fragment)) streamed += fragment.size();
        return;
      }
      case Misbehaviour::LargeMessages: {
        const std::string large = R"({"t":"d","d":")" + std::string(3 * kMiB, 'x') + R"("})";
        if (!send(peer, serverFrame(0x1, large))) return;
        for (std::size_t at = 0; at < large.size(); at += chunk.size()) {
          const bool last = at + chunk.size() >= large.size();
          if (!send(peer, serverFrame(at == 0 ? 0x1 : 0x0, large.substr(at, chunk.size()), last))) return;
        }
        send(peer, serverFrame(0x1, R"({"t":"d","d":"after"})"));
        return;
      }
      case Misbehaviour::EndlessHandshake: return;
    }
  }

  bool send(int peer, const std::string& bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
      if (stopping) return false;
      const ssize_t sent = ::send(peer, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      at += static_cast<std::size_t>(sent);
    }
    return true;
  }
  bool receive(int peer, std::string& into) {
    char buffer[4096];
    const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  Misbehaviour what;
  bool answerFirst;
  int listener = -1;
  std::atomic<bool> stopping = false;
  std::atomic<int> current = -1;
  std::thread thread;
};

// A relay connection with what its handlers heard.
struct Peer {
  std::vector<std::size_t> fromHost;  // sizes of the messages' "d"
  int downs = 0;
  std::optional<std::optional<RelayConnection::Failure>> result;
  std::unique_ptr<RelayConnection> connection;
  explicit Peer(const QUrl& url) {
    connection = std::make_unique<RelayConnection>(
        url,
        RelayConnection::Handlers{.data = [this](const zyrk::core::Json& d) { fromHost.push_back(d.dump().size()); },
                                  .down = [this] { ++downs; }});
  }
};

}  // namespace

TEST(HostileRelay, WhatPassesTheBoundEndsTheConnectionWithoutBeingBuffered) {
  using Failure = RelayConnection::Failure;
  const struct Case {
    const char* name;
    Misbehaviour what;
    bool answerFirst;
    RelayConnection::Role role;
    std::optional<Failure> setUp;  // the set-up's result
    bool down;                     // the connection then goes down, for having been sent too much
  } cases[] = {
      {"a 500 MB frame to a guest", Misbehaviour::HugeFrame, true, RelayConnection::Role::Guest, std::nullopt, true},
      {"endless fragments to a host", Misbehaviour::EndlessFragments, true, RelayConnection::Role::Host, std::nullopt,
       true},
      {"a 500 MB frame before the set-up's answer", Misbehaviour::HugeFrame, false, RelayConnection::Role::Host,
       Failure::TooLarge, false},
      {"an upgrade answer that never ends", Misbehaviour::EndlessHandshake, false, RelayConnection::Role::Guest,
       Failure::Network, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostileRelay relay(c.what, c.answerFirst);
    const qint64 before = residentBytes();
    qint64 peak = before;
    Peer peer(relay.url());
    peer.connection->open(c.role, "dzyrk-draft-h", [&](std::optional<Failure> failure) { peer.result = failure; });
    ASSERT_TRUE(waitFor([&] { return peer.result.has_value(); }, peak));
    EXPECT_EQ(*peer.result, c.setUp);
    if (c.down) {
      EXPECT_TRUE(waitFor([&] { return peer.downs > 0; }, peak));
      EXPECT_TRUE(peer.connection->endedTooLarge());
    }
    EXPECT_LT(peak - before, kMemoryLimit) << "grew from " << before / kMiB << " MiB to " << peak / kMiB << " MiB";
    // The client hung up long before the relay was through.
    EXPECT_LT(relay.streamed, kStreamCap);
    QTest::qWait(50);
    EXPECT_EQ(peer.downs, c.down ? 1 : 0);
  }

  // Messages of a few MiB, whole or in fragments, go through; the connection stays.
  HostileRelay fine(Misbehaviour::LargeMessages, true);
  Peer guest(fine.url());
  qint64 peak = 0;
  guest.connection->open(RelayConnection::Role::Guest, "dzyrk-draft-h",
                         [&](std::optional<Failure> failure) { guest.result = failure; });
  ASSERT_TRUE(waitFor([&] { return guest.fromHost.size() == 3; }, peak));
  const std::size_t large = 3 * kMiB + 2;  // with the quotes of the JSON string
  EXPECT_EQ(guest.fromHost, (std::vector<std::size_t>{large, large, 7}));
  EXPECT_EQ(guest.downs, 0);
  EXPECT_TRUE(guest.connection->isOpen());
}

TEST(HostileRelay, AHostWhoseRelaySendsTooMuchSaysSoOnceAndRegistersAgain) {
  HostileRelay relay(Misbehaviour::HugeFrame, true);
  QTemporaryDir folder;
  zyrk::app::LocalStorage storage(folder.filePath("local_storage.json"));
  zyrk::core::Json shown;
  zyrk::app::RoomService::Timing timing;
  timing.firstRetryMs = 50;
  timing.maxRetryMs = 200;
  zyrk::app::RoomService room(
      &storage, [&] { return relay.url(); }, {.view = [&](const zyrk::core::Json& view) { shown = view; }}, timing);
  zyrk::core::online::HostDeps deps{.now = [] { return QDateTime::currentMSecsSinceEpoch(); },
                                    .random = [] { return 0.5; },
                                    .booster = [](int) { return std::vector<std::string>(12, "40-1"); },
                                    .pick = [](const std::vector<std::string>&) { return std::size_t{0}; }};
  const std::string message = "Сервер комнат прислал слишком большое сообщение (больше 4 МБ); соединение закрыто";
  const qint64 before = residentBytes();
  qint64 peak = before;
  ::testing::internal::CaptureStderr();
  room.openHost("ключ", zyrk::core::online::RoomConfig{}, {"uuid-host", "Хозяин"}, deps);
  const bool said = waitFor([&] { return shown.value("error", zyrk::core::Json()) == message; }, peak);
  // It keeps registering, and says it again each time.
  const bool again = waitFor([&] { return relay.connections >= 4; }, peak);
  const bool saidAgain = waitFor([&] { return shown.value("error", zyrk::core::Json()) == message; }, peak);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(said);
  EXPECT_TRUE(again);
  EXPECT_TRUE(saidAgain);
  EXPECT_TRUE(room.hosting());
  EXPECT_EQ(shown.value("connecting", true), false);  // failed, with its reason, not both
  std::size_t logged = 0;
  for (std::size_t at = log.find(message); at != std::string::npos; at = log.find(message, at + 1)) ++logged;
  EXPECT_EQ(logged, 1u) << log;
  EXPECT_NE(log.find("Подключение прервано: " + message), std::string::npos) << log;
  EXPECT_LT(peak - before, kMemoryLimit);
  room.destroy();
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
