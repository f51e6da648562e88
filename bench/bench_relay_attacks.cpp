// Attacks on the relay, on loopback, each bounded in count and time: guessing a room key, a guest
// flooding its host, and idle connections that use up the descriptors. They run against the
// zyrk-relay built beside this program and, with --compare, against another relay program (an
// older build, say); one table sets the figures side by side.
// Every process it starts ends with it, also when it is stopped or killed.
// Usage: bench_relay_attacks [--compare PROGRAM]
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "online/room_protocol.h"
#include "process_figures.h"
#include "raw_client.h"

using zyrk::testing::cpuSeconds;

namespace {

using zyrk::testing::RawClient;
using Clock = std::chrono::steady_clock;

constexpr double kGuessingMs = 20000;  // the longest walk through the guesses
constexpr int kAllowanceProbes = 200;  // truthful answers in a row taken as "no limit"
constexpr double kFloodMs = 15000;
constexpr double kHostBusyMs = 10000;  // the flooded host reads nothing for this long
constexpr int kIdleConnections = 2000;
constexpr int kIdleAddresses = 99;    // 127.0.0.2 … 127.0.0.100
constexpr double kProbeMs = 16000;    // how long a host or a health check keeps trying
constexpr double kCrowdMs = 17000;    // how long idle connections are held at most
constexpr rlim_t kRelayFiles = 1024;  // the descriptor budget both relays get for idle connections

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void sleepMs(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Sockets a process holds open: its listeners and its connections.
int socketsOf(qint64 pid) {
  namespace fs = std::filesystem;
  std::error_code error;
  int sockets = 0;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    std::error_code gone;
    if (fs::read_symlink(it->path(), gone).string().starts_with("socket:")) ++sockets;
  }
  return sockets;
}

// A relay program on free loopback ports. Its log goes to a file, since the attacks block on
// their sockets instead of running an event loop that would empty a pipe.
struct Relay {
  QProcess process;
  quint16 port = 0, healthPort = 0;

  // `files`: the open-file limit, soft and hard, set in the child before the program starts.
  bool start(const QString& program, const QString& logFile, std::optional<rlim_t> files = std::nullopt) {
    process.setChildProcessModifier([files] {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // ends with this program, however that ends
      if (files) {
        const rlimit limit{*files, *files};
        ::setrlimit(RLIMIT_NOFILE, &limit);
      }
    });
    process.setStandardErrorFile(logFile, QIODevice::Append);
    process.start(program, {"--port", "0", "--health-port", "0"});
    for (int line = 0; line < 2; ++line) {
      while (!process.canReadLine())
        if (!process.waitForReadyRead(5000)) return false;
      const QString text = QString::fromUtf8(process.readLine()).trimmed();
      (line == 0 ? port : healthPort) = static_cast<quint16>(text.section(':', -1).toUInt());
    }
    return port != 0 && healthPort != 0;
  }
  qint64 pid() const { return process.processId(); }
  ~Relay() {
    process.terminate();
    if (!process.waitForFinished(5000)) {
      process.kill();
      process.waitForFinished(5000);
    }
  }
};

std::string upgradeRequest() {
  return "GET /zyrk-relay HTTP/1.1\r\nHost: relay\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
}

// The status of an HTTP answer's head; 0 when the connection ended without one.
int statusOf(const std::string& head) {
  return head.size() > 12 && head.starts_with("HTTP/1.") ? std::atoi(head.substr(9, 3).c_str()) : 0;
}

// A WebSocket to the relay from the loopback address `from`; nothing when the relay refused or
// ended the connection, or did not answer within `waitMs`.
std::unique_ptr<RawClient> openWebSocket(std::uint16_t port, const char* from, int waitMs = 5000) {
  auto client = std::make_unique<RawClient>(port, from);
  if (!client->connected) return nullptr;
  client->setWaitLimit(waitMs);
  if (!client->write(upgradeRequest()) || statusOf(client->readHead()) != 101) return nullptr;
  client->setWaitLimit(5000);
  return client;
}

bool say(RawClient& client, const std::string& text) {
  return client.write(zyrk::testing::frameBytes({.payload = text}));
}

// The next frame that is not a heartbeat; nothing when the connection ended first.
std::optional<RawClient::Frame> heard(RawClient& client) {
  for (;;) {
    auto frame = client.readFrame();
    if (!frame || frame->payload != R"({"t":"hb"})") return frame;
  }
}

bool isText(const std::optional<RawClient::Frame>& frame, std::string_view text) {
  return frame && frame->opcode == 0x1 && frame->payload == text;
}

int closeCodeOf(const RawClient::Frame& frame) {
  if (frame.opcode != 0x8 || frame.payload.size() < 2) return 0;
  return (static_cast<unsigned char>(frame.payload[0]) << 8) | static_cast<unsigned char>(frame.payload[1]);
}

// The number after "cid": in a relay frame, or -1.
long cidOf(const std::string& payload) {
  const std::size_t at = payload.find(R"("cid":)");
  return at == std::string::npos ? -1 : std::atol(payload.c_str() + at + 6);
}

std::string joinFrame(const std::string& room) {
  return R"({"t":"join","room":")" + room + R"("})";
}
std::string hostFrame(const std::string& room) {
  return R"({"t":"host","room":")" + room + R"("})";
}

// A time span as a person reads it.
std::string span(double ms) {
  char text[48];
  if (ms < 1000) {
    std::snprintf(text, sizeof text, "%.0f ms", ms);
  } else if (ms < 120'000) {
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000);
  } else if (ms < 7'200'000) {
    std::snprintf(text, sizeof text, "%.0f min", ms / 60'000);
  } else {
    std::snprintf(text, sizeof text, "%.1f h", ms / 3'600'000);
  }
  return text;
}

std::string number(double value, int decimals = 0) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A ratio with three significant digits, also when it is far below one.
std::string ratioText(double times) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3g", times);
  return text;
}

// One line of the table: a figure of an attack and its value for one relay; `amount`, where
// there is one, is what the two relays' ratio is taken of.
struct Row {
  std::string attack, figure, value;
  std::optional<double> amount = std::nullopt;
};

// ---- Guessing a room key ----------------------------------------------------------------------

// Room keys are three words of a list; with 27 words, 19,683 keys.
constexpr std::array<const char*, 27> kWords = {"amber", "basalt", "cinder",  "dune",    "ember",  "fjord",   "glade",
                                                "heath", "islet",  "juniper", "kestrel", "lichen", "moraine", "nettle",
                                                "onyx",  "pebble", "quartz",  "rowan",   "sable",  "thistle", "umber",
                                                "vale",  "willow", "yarrow",  "zephyr",  "alder",  "briar"};

// The room ids of every key, in a fixed shuffled order: the guesser's list.
std::vector<std::string> guessList() {
  std::vector<std::string> keys;
  for (const char* a : kWords)
    for (const char* b : kWords)
      for (const char* c : kWords) keys.push_back(std::string(a) + "-" + b + "-" + c);
  std::mt19937 random(20240611);
  std::shuffle(keys.begin(), keys.end(), random);
  std::vector<std::string> rooms;
  rooms.reserve(keys.size());
  for (const std::string& key : keys) rooms.push_back(zyrk::core::online::relayRoomId(key));
  return rooms;
}

struct Walk {
  long answered = 0, connections = 0, refused = 0;
  double ms = 0;
  std::optional<double> foundMs;
};

// Joins walking through the guesses from one address, on one connection after another as the
// relay closes them, until the real room answers "joined", the list ends or the time is up.
Walk walkGuesses(std::uint16_t port, const std::vector<std::string>& rooms, const char* from) {
  Walk walk;
  const auto start = Clock::now();
  std::unique_ptr<RawClient> connection;
  std::size_t next = 0;
  while (next < rooms.size() && msSince(start) < kGuessingMs) {
    if (!connection) {
      connection = openWebSocket(port, from);
      if (!connection) {
        ++walk.refused;
        sleepMs(10);
        continue;
      }
      ++walk.connections;
    }
    const auto answer = say(*connection, joinFrame(rooms[next])) ? heard(*connection) : std::nullopt;
    if (!answer || answer->opcode != 0x1) {
      connection.reset();  // closed before answering: the same guess again on a new connection
      continue;
    }
    ++walk.answered;
    ++next;
    if (answer->payload == R"({"t":"joined"})") {
      walk.foundMs = msSince(start);
      break;
    }
  }
  walk.ms = msSince(start);
  return walk;
}

// Whether a join of `room` from `from` is answered "joined". A join that finds its room takes
// nothing from the address's allowance of failed joins, so it shows whether a guess sent now
// would be told the truth.
bool joins(std::uint16_t port, const char* from, const std::string& room) {
  const auto connection = openWebSocket(port, from);
  return connection && say(*connection, joinFrame(room)) && isText(heard(*connection), R"({"t":"joined"})");
}

void guessWrong(std::uint16_t port, const char* from, int n) {
  if (const auto connection = openWebSocket(port, from))
    if (say(*connection, joinFrame("dzyrk-draft-wrong-" + std::to_string(n)))) heard(*connection);
}

// The per-address allowance of informative answers, as seen from outside: how many wrong guesses
// are answered truthfully in a burst, then how long until the next one is.
struct Allowance {
  std::optional<int> burst;  // nothing: every answer was truthful
  std::optional<double> refillMs;
};

Allowance measureAllowance(std::uint16_t port, const std::string& real, const char* from) {
  Allowance allowance;
  int truthful = 0;
  while (truthful < kAllowanceProbes && joins(port, from, real)) guessWrong(port, from, truthful++);
  if (truthful == kAllowanceProbes) return allowance;
  allowance.burst = truthful;
  const auto untilTruthful = [&] {
    const auto start = Clock::now();
    while (msSince(start) < 8000) {
      if (joins(port, from, real)) return true;
      sleepMs(50);
    }
    return false;
  };
  if (!untilTruthful()) return allowance;
  guessWrong(port, from, truthful);
  const auto spent = Clock::now();
  if (untilTruthful()) allowance.refillMs = msSince(spent);
  return allowance;
}

std::vector<Row> guessingAttack(Relay& relay) {
  const char* attack = "guessing a room key";
  static const std::vector<std::string> rooms = guessList();
  const std::string& real = rooms[999];
  const auto host = openWebSocket(relay.port, "127.0.0.1");
  if (!host || !say(*host, hostFrame(real)) || !isText(heard(*host), R"({"t":"hosting"})"))
    return {{attack, "the host registers its room", "no"}};

  // The allowance is measured from an address of its own, while the walk goes on.
  auto allowance = std::async(std::launch::async, measureAllowance, relay.port, real, "127.0.0.4");
  const Walk walk = walkGuesses(relay.port, rooms, "127.0.0.2");
  const bool guesserJoins = joins(relay.port, "127.0.0.2", real);
  const Allowance measured = allowance.get();
  const auto second = Clock::now();
  const bool secondJoins = joins(relay.port, "127.0.0.3", real);
  const double secondMs = msSince(second);

  const double perSecond = static_cast<double>(walk.answered) / std::max(walk.ms, 1.0) * 1000;
  // A key is found, on average, after half the keys have been tried.
  const double tries = (static_cast<double>(rooms.size()) + 1) / 2;
  std::optional<double> expectedMs;
  if (!measured.burst) {
    expectedMs = tries / std::max(perSecond, 1e-9) * 1000;
  } else if (measured.refillMs) {
    expectedMs = std::max(0.0, tries - *measured.burst) * *measured.refillMs;
  }
  const std::string expected =
      expectedMs ? span(*expectedMs) : "over " + span(std::max(0.0, tries - measured.burst.value_or(0)) * 8000);
  return {
      {attack, "joins answered", number(static_cast<double>(walk.answered)) + " in " + span(walk.ms)},
      {attack, "joins answered a second", number(perSecond), perSecond},
      {attack, "connections the guesser opened",
       number(static_cast<double>(walk.connections)) +
           (walk.refused > 0 ? " (" + number(static_cast<double>(walk.refused)) + " refused)" : "")},
      {attack, "the real room (1,000th guess) found",
       walk.foundMs ? "yes, after " + span(*walk.foundMs) + ", " + number(static_cast<double>(walk.answered)) + " joins"
                    : "no"},
      {attack, "the guessing address joins the real room next", guesserJoins ? "yes" : "no (answered no_room)"},
      {attack, "truthful answers in a burst (own address)",
       measured.burst ? number(*measured.burst) : "all " + number(kAllowanceProbes)},
      {attack, "then one truthful answer every",
       !measured.burst     ? "-"
       : measured.refillMs ? span(*measured.refillMs)
                           : "over 8 s"},
      {attack, "expected time to find one of 19,683 keys", expected, expectedMs},
      {attack, "another address (127.0.0.3) joins the real room", secondJoins ? "yes, in " + span(secondMs) : "no"},
  };
}

// ---- A flooding guest -------------------------------------------------------------------------

// Reads the frames that have come, waiting at most the client's wait limit for each; says whether
// the server has ended the connection and everything it sent has been read.
bool readWhatCame(RawClient& client, const std::function<void(const RawClient::Frame&)>& onFrame) {
  for (int frames = 0; frames < 1000; ++frames) {
    const auto frame = client.readFrame();
    // A read that found nothing with the server's end already here has reached that end.
    if (!frame) return client.ended();
    onFrame(*frame);
  }
  return false;
}

std::vector<Row> floodAttack(Relay& relay) {
  const char* attack = "a flooding guest";
  const std::string room = "dzyrk-draft-flooded";
  const auto host = openWebSocket(relay.port, "127.0.0.1");
  const auto quiet = openWebSocket(relay.port, "127.0.0.1");
  const auto flooder = openWebSocket(relay.port, "127.0.0.2");
  if (!host || !quiet || !flooder || !say(*host, hostFrame(room)) || !isText(heard(*host), R"({"t":"hosting"})"))
    return {{attack, "the room opens", "no"}};
  long quietCid = -1, flooderCid = -1;
  if (say(*quiet, joinFrame(room)) && isText(heard(*quiet), R"({"t":"joined"})")) {
    if (const auto news = heard(*host)) quietCid = cidOf(news->payload);
  }
  if (say(*flooder, joinFrame(room)) && isText(heard(*flooder), R"({"t":"joined"})")) {
    if (const auto news = heard(*host)) flooderCid = cidOf(news->payload);
  }
  if (quietCid < 0 || flooderCid < 0) return {{attack, "the room opens", "no"}};

  // The flooder writes 60 KB messages without blocking. The host reads nothing for a while: a
  // connection the relay ends behind unread bytes shows its end only once they are read.
  const std::string message =
      zyrk::testing::frameBytes({.payload = R"({"t":"d","d":")" + std::string(60000, 'x') + "\"}"});
  const std::string floodPrefix = R"({"t":"d","cid":)" + std::to_string(flooderCid) + ",";
  const std::string flooderLeft = R"({"t":"left","cid":)" + std::to_string(flooderCid) + "}";
  for (RawClient* client : {host.get(), quiet.get(), flooder.get()}) client->setWaitLimit(20);
  std::size_t offset = 0;
  long framesSent = 0, framesAtHost = 0;
  bool flooding = true, hostEnded = false, quietEnded = false, hostCaughtUp = false;
  std::optional<double> flooderEndedMs, hostEndedMs, quietEndedMs;
  int flooderCloseCode = 0, quietCloseCode = 0;
  const auto start = Clock::now();
  while (msSince(start) < kFloodMs && !(!flooding && (hostEnded || hostCaughtUp))) {
    const bool hostReading = msSince(start) >= kHostBusyMs;
    pollfd watch[3] = {{flooder->descriptor(), static_cast<short>(POLLIN | POLLRDHUP | (flooding ? POLLOUT : 0)), 0},
                       {host->descriptor(), static_cast<short>(POLLRDHUP | (hostReading ? POLLIN : 0)), 0},
                       {quiet->descriptor(), static_cast<short>(quietEnded ? 0 : POLLIN | POLLRDHUP), 0}};
    if (::poll(watch, 3, 10) < 0) break;
    const auto cameOrEnded = [](const pollfd& each) {
      return (each.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) != 0;
    };
    if (flooding && cameOrEnded(watch[0])) {
      const bool ended = readWhatCame(*flooder, [&](const RawClient::Frame& frame) {
        if (frame.opcode == 0x8 && flooderCloseCode == 0) flooderCloseCode = closeCodeOf(frame);
      });
      if (ended || flooderCloseCode != 0) {
        flooding = false;
        flooderEndedMs = msSince(start);
      }
    }
    if (flooding && (watch[0].revents & POLLOUT)) {
      const ssize_t sent =
          ::send(flooder->descriptor(), message.data() + offset, message.size() - offset, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent > 0) {
        offset += static_cast<std::size_t>(sent);
        if (offset == message.size()) {
          offset = 0;
          ++framesSent;
        }
      } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        flooding = false;
        flooderEndedMs = msSince(start);
      }
    }
    if (!quietEnded && cameOrEnded(watch[2])) {
      quietEnded = readWhatCame(*quiet, [&](const RawClient::Frame& frame) {
        if (frame.opcode == 0x8 && quietCloseCode == 0) quietCloseCode = closeCodeOf(frame);
      });
      quietEnded = quietEnded || quietCloseCode != 0;
      if (quietEnded) quietEndedMs = msSince(start);
    }
    if (!hostEnded && (hostReading ? cameOrEnded(watch[1]) : host->ended())) {
      hostEnded = readWhatCame(*host, [&](const RawClient::Frame& frame) {
        if (frame.payload.starts_with(floodPrefix)) ++framesAtHost;
        if (frame.payload == flooderLeft) hostCaughtUp = true;
      });
      if (hostEnded) hostEndedMs = msSince(start);
    }
  }
  if (flooding) ::shutdown(flooder->descriptor(), SHUT_RDWR);  // the flood ends here
  for (RawClient* client : {host.get(), quiet.get()}) client->setWaitLimit(5000);

  // Then the host sends the quiet guest a message, and has one back after what is still queued.
  const auto exchange = Clock::now();
  const std::string booster = R"({"t":"d","cid":)" + std::to_string(quietCid) + R"(,"d":{"v":2,"t":"booster"}})";
  const std::string pick = R"({"t":"d","cid":)" + std::to_string(quietCid) + R"(,"d":{"v":2,"t":"pick"}})";
  bool exchanged = !hostEnded && !quietEnded && say(*host, booster) &&
                   isText(heard(*quiet), R"({"t":"d","d":{"v":2,"t":"booster"}})") &&
                   say(*quiet, R"({"t":"d","d":{"v":2,"t":"pick"}})");
  for (int frames = 0; exchanged; ++frames) {
    const auto frame = heard(*host);
    if (!frame || frame->opcode != 0x1 || frames > 100000) {
      exchanged = false;
    } else if (frame->payload == pick) {
      break;
    } else if (frame->payload.starts_with(floodPrefix)) {
      ++framesAtHost;
    }
  }
  const double exchangeMs = msSince(exchange);

  const auto ending = [](const std::optional<double>& ms, int code) {
    if (!ms) return std::string("no");
    return "after " + span(*ms) + " (" + (code ? "close " + std::to_string(code) : "no close frame") + ")";
  };
  return {
      {attack, "60 KB messages the flooder got out",
       number(static_cast<double>(framesSent)) + " (" + number(static_cast<double>(framesSent) * 0.06, 1) + " MB)",
       static_cast<double>(framesSent)},
      {attack, "flooder cut off", ending(flooderEndedMs, flooderCloseCode)},
      {attack, "quiet guest's connection ended", ending(quietEndedMs, quietCloseCode)},
      {attack, "host's connection (reads nothing for 10 s)",
       hostEndedMs ? "dropped (its end read at " + span(*hostEndedMs) + ")" : "kept"},
      {attack, "flood messages the host read", number(static_cast<double>(framesAtHost)),
       static_cast<double>(framesAtHost)},
      {attack, "host and quiet guest exchange a message after", exchanged ? "yes, in " + span(exchangeMs) : "no"},
  };
}

// ---- Idle connections -------------------------------------------------------------------------

// Connections that are opened and then say nothing, spread over the source addresses 127.0.0.2
// and on; all are closed when it goes.
class IdleCrowd {
 public:
  IdleCrowd(std::uint16_t port, int count, int addresses) {
    for (int i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      if (fd < 0) break;
      fds.push_back(fd);
      sockaddr_in source{};
      source.sin_family = AF_INET;
      source.sin_addr.s_addr = htonl((127u << 24) | static_cast<std::uint32_t>(2 + i % addresses));
      ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
      sockaddr_in target{};
      target.sin_family = AF_INET;
      target.sin_port = htons(port);
      target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target);
    }
    // Loopback connects complete at once, into the listen queue when the server does not accept.
    std::vector<pollfd> watch;
    for (int fd : fds) watch.push_back({fd, POLLOUT, 0});
    const auto start = Clock::now();
    while (!watch.empty() && msSince(start) < 5000) {
      ::poll(watch.data(), watch.size(), 100);
      std::erase_if(watch, [this](const pollfd& each) {
        if (each.revents == 0) return false;
        int error = 0;
        socklen_t size = sizeof error;
        ::getsockopt(each.fd, SOL_SOCKET, SO_ERROR, &error, &size);
        if (error == 0) ++connected;
        return true;
      });
    }
  }
  ~IdleCrowd() {
    for (int fd : fds) ::close(fd);
  }
  IdleCrowd(const IdleCrowd&) = delete;
  IdleCrowd& operator=(const IdleCrowd&) = delete;

  int connected = 0;

  // How many the server has ended so far.
  int endedByServer() const {
    std::vector<pollfd> watch;
    for (int fd : fds) watch.push_back({fd, POLLRDHUP, 0});
    ::poll(watch.data(), watch.size(), 0);
    return static_cast<int>(std::ranges::count_if(
        watch, [](const pollfd& each) { return (each.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0; }));
  }

 private:
  std::vector<int> fds;
};

struct Probe {
  bool ok = false;
  double ms = 0;
  int attempts = 0;
};

// A host from `from` registers `room`, connecting again whenever the relay closes its connection,
// for at most kProbeMs.
Probe registerRoom(std::uint16_t port, const char* from, std::string room) {
  Probe probe;
  const auto start = Clock::now();
  while (msSince(start) < kProbeMs) {
    ++probe.attempts;
    const int left = std::max(1, static_cast<int>(kProbeMs - msSince(start)));
    if (const auto host = openWebSocket(port, from, left)) {
      if (say(*host, hostFrame(room)) && isText(heard(*host), R"({"t":"hosting"})")) {
        probe.ok = true;
        break;
      }
    }
    sleepMs(100);
  }
  probe.ms = msSince(start);
  return probe;
}

// The health check from `from`, asked again whenever the answer is not 200, for at most kProbeMs.
Probe checkHealth(std::uint16_t port, const char* from) {
  Probe probe;
  const auto start = Clock::now();
  while (msSince(start) < kProbeMs) {
    ++probe.attempts;
    RawClient check(port, from);
    check.setWaitLimit(std::max(1, static_cast<int>(kProbeMs - msSince(start))));
    if (check.connected && check.write("GET /health HTTP/1.0\r\n\r\n") &&
        check.readToEnd().starts_with("HTTP/1.0 200 ")) {
      probe.ok = true;
      break;
    }
    sleepMs(100);
  }
  probe.ms = msSince(start);
  return probe;
}

std::optional<double> probeMs(const Probe& probe) {
  return probe.ok ? std::optional<double>(probe.ms) : std::nullopt;
}

std::string probeText(const Probe& probe) {
  const std::string attempts = probe.attempts == 1 ? "1 attempt" : std::to_string(probe.attempts) + " attempts";
  return (probe.ok ? "yes, after " : "no, in ") + span(probe.ms) + " (" + attempts + ")";
}

// 2,000 idle connections to `target`, then a host registering a room and a health check from
// `healthFrom` at the same time.
std::vector<Row> crowdPhase(Relay& relay, std::uint16_t target, const char* healthFrom, const std::string& attack,
                            const std::string& room) {
  const int baseline = socketsOf(relay.pid());
  const double cpu = cpuSeconds(relay.pid());
  const auto start = Clock::now();
  std::vector<Row> rows;
  {
    IdleCrowd crowd(target, kIdleConnections, kIdleAddresses);
    sleepMs(1000);  // the relay takes in, or closes, what it can
    const int held = socketsOf(relay.pid()) - baseline;
    const int closed = crowd.endedByServer();
    auto host = std::async(std::launch::async, registerRoom, relay.port, "127.0.0.1", room);
    auto health = std::async(std::launch::async, checkHealth, relay.healthPort, healthFrom);
    const Probe hosted = host.get(), checked = health.get();
    const double relayCpu = cpuSeconds(relay.pid()) - cpu;
    // Then how many the relay lets go by itself (a handshake or a request line that never comes).
    int closedByEnd = crowd.endedByServer();
    while (closedByEnd < crowd.connected && msSince(start) < kCrowdMs) {
      sleepMs(100);
      closedByEnd = crowd.endedByServer();
    }
    const double phaseMs = msSince(start);
    rows = {
        {attack, "idle connections opened", number(crowd.connected)},
        {attack, "held by the relay after 1 s", number(held), held},
        {attack, "closed by the relay at once", number(closed), closed},
        {attack, "left waiting, not accepted", number(std::max(0, crowd.connected - held - closed))},
        {attack, "a host from 127.0.0.1 registers a room", probeText(hosted), probeMs(hosted)},
        {attack, std::string("health check from ") + healthFrom + " answers 200", probeText(checked), probeMs(checked)},
        {attack, "closed by the relay within " + span(kCrowdMs),
         (closedByEnd == crowd.connected ? "all" : number(closedByEnd)) + ", by " + span(phaseMs)},
        {attack, "relay CPU seconds, crowd in to last answer", number(relayCpu, 1), relayCpu},
    };
  }
  // The relay sees the crowd leave before the next phase.
  const auto leaving = Clock::now();
  while (socketsOf(relay.pid()) > baseline + 2 && msSince(leaving) < 5000) sleepMs(100);
  return rows;
}

std::vector<Row> idleAttack(const QString& program, const QString& logFile) {
  Relay relay;
  if (!relay.start(program, logFile, kRelayFiles)) return {{"idle connections", "the relay starts", "no"}};
  std::vector<Row> rows =
      crowdPhase(relay, relay.port, "127.0.0.1", "idle connections, relay port", "dzyrk-draft-crowded");
  std::vector<Row> health =
      crowdPhase(relay, relay.healthPort, "127.0.0.200", "idle connections, health port", "dzyrk-draft-checked");
  rows.insert(rows.end(), health.begin(), health.end());
  return rows;
}

// ---- The run ----------------------------------------------------------------------------------

std::vector<Row> runAttacks(const QString& program, const QString& logs) {
  std::vector<Row> rows;
  const auto add = [&rows](std::vector<Row> more) { rows.insert(rows.end(), more.begin(), more.end()); };
  std::fprintf(stderr, "%s: guessing a room key\n", qPrintable(program));
  {
    Relay relay;
    if (!relay.start(program, logs + "/guessing.log")) return {{"the relay", "starts", "no"}};
    add(guessingAttack(relay));
  }
  std::fprintf(stderr, "%s: a flooding guest\n", qPrintable(program));
  {
    Relay relay;
    if (!relay.start(program, logs + "/flood.log")) return {{"the relay", "starts", "no"}};
    add(floodAttack(relay));
  }
  std::fprintf(stderr, "%s: idle connections\n", qPrintable(program));
  add(idleAttack(program, logs + "/idle.log"));
  return rows;
}

// Columns are padded by characters, not bytes.
std::size_t widthOf(const std::string& text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xc0) != 0x80; }));
}

void printTable(const std::vector<std::vector<std::string>>& lines) {
  std::vector<std::size_t> widths;
  for (const auto& line : lines) {
    widths.resize(std::max(widths.size(), line.size()));
    for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], widthOf(line[i]));
  }
  for (const auto& line : lines) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
      out += line[i];
      if (i + 1 < line.size()) out += std::string(widths[i] - widthOf(line[i]) + 2, ' ');
    }
    std::printf("%s\n", out.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString compared;
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--compare" && i + 1 < argc && compared.isEmpty()) {
      compared = QString::fromLocal8Bit(argv[++i]);
      continue;
    }
    std::fprintf(stderr, "usage: bench_relay_attacks [--compare PROGRAM]\n");
    return 2;
  }
  // Thousands of idle connections are held here at once.
  if (rlimit files{}; getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  const QString relayPath = QCoreApplication::applicationDirPath() + "/../zyrk-relay";
  QTemporaryDir logs;
  if (!logs.isValid() || !QDir().mkpath(logs.path() + "/this") || !QDir().mkpath(logs.path() + "/compared")) {
    std::fprintf(stderr, "no temporary folder for the relays' logs\n");
    return 1;
  }

  const std::vector<Row> mine = runAttacks(relayPath, logs.path() + "/this");
  std::vector<Row> theirs;
  if (!compared.isEmpty()) theirs = runAttacks(compared, logs.path() + "/compared");

  std::map<std::pair<std::string, std::string>, const Row*> other;
  for (const Row& row : theirs) other[{row.attack, row.figure}] = &row;
  std::vector<std::vector<std::string>> lines;
  lines.push_back({"attack", "figure", "this relay"});
  if (!compared.isEmpty()) lines.front().insert(lines.front().end(), {"compared relay", "this / compared"});
  std::string previous;
  for (const Row& row : mine) {
    lines.push_back({row.attack == previous ? "" : row.attack, row.figure, row.value});
    previous = row.attack;
    if (compared.isEmpty()) continue;
    const auto it = other.find({row.attack, row.figure});
    const Row* theirsRow = it == other.end() ? nullptr : it->second;
    lines.back().push_back(theirsRow ? theirsRow->value : "-");
    const bool ratio = theirsRow && row.amount && theirsRow->amount && *theirsRow->amount > 0;
    const double times = ratio ? *row.amount / *theirsRow->amount : 0;
    lines.back().push_back(!ratio ? "" : times >= 100 ? number(times) : ratioText(times));
  }
  std::printf("this relay: %s\n", qPrintable(relayPath));
  if (!compared.isEmpty()) std::printf("compared relay: %s\n", qPrintable(compared));
  std::printf("relays in the idle-connection attack: open-file limit %d; %d connections from %d addresses\n\n",
              static_cast<int>(kRelayFiles), kIdleConnections, kIdleAddresses);
  printTable(lines);
  std::printf(
      "\nexpected time to find a key: half of the 19,683 keys tried, at the rate of truthful answers seen from one\n"
      "address (the burst, then one every so often; with no limit seen, the joins answered a second)\n");
  return 0;
}
