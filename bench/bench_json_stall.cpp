// The longest stall of the GUI thread (the largest gap between ticks of a 5 ms timer) while the
// program
// - opens a limited file of one object with 100,000 keys (about 1.1 MB) the way a dropped file
//   is opened: the import until its "start-draft" event 50 ms later, then the page's
//   Draft.Replay call with that content until it is answered; with named keys and with numbers
//   descending;
// - checks for updates against a home page served from loopback: a hostile one of 207,000
//   distinct download addresses (15 MB), and one at the limits (1,000 distinct addresses each
//   repeated, 1.5 MB). The check ends with its "update" event, or after WINDOW_MS.
// Every figure is the median of RUNS.
// Usage: bench_json_stall [RUNS [WINDOW_MS]]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge.h"
#include "bridge_methods.h"
#include "program.h"
#include "program_fixture.h"

using namespace zyrk;

namespace {

// Ticks of a 5 ms timer; the longest gap between them while the work ran.
class StallMeter {
 public:
  StallMeter() {
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [this] { longest = std::max(longest, sinceTick.restart()); });
  }
  void start() {
    longest = 0;
    sinceTick.start();
    ticks.start();
  }
  qint64 stop() {
    longest = std::max(longest, sinceTick.elapsed());
    ticks.stop();
    return longest;
  }

 private:
  QTimer ticks;
  QElapsedTimer sinceTick;
  qint64 longest = 0;
};

// Runs the event loop until done() or limitMs.
void runUntil(const std::function<bool()>& done, qint64 limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// A name of a few letters for a number, so that 100,000 keys stay under the limited file's
// 1 MB bound.
std::string shortName(int n) {
  std::string name = "k";
  do {
    name += static_cast<char>('a' + n % 26);
    n /= 26;
  } while (n > 0);
  return name;
}

// A one-object limited file: {"ka":0,...} or {"99999":0,...,"0":0}.
QByteArray limitedFile(bool numbers, int keys) {
  std::string text = "{";
  for (int i = 0; i < keys; ++i) {
    if (i > 0) text += ',';
    text += '"' + (numbers ? std::to_string(keys - 1 - i) : shortName(i)) + "\":0";
  }
  return QByteArray::fromStdString(text + "}");
}

// Home pages: count distinct addresses of older builds a line each, each repeated, and a newer
// build last.
std::string updatePage(int count, int repeats) {
  const std::string base = "https://updates." + app::UpdateService::siteHost() + "/drakvel-zyrk-";
  std::string page;
  for (int i = 0; i < count; ++i) {
    const std::string line =
        base + "lin-1." + std::to_string(i / 10000) + "." + std::to_string(i % 10000) + "-x64.AppImage\n";
    for (int r = 0; r < repeats; ++r) page += line;
  }
  return page + base + "lin-99.0.0-x64.AppImage";
}

// Serves the current page to every request on loopback, from its own thread.
class PageServer {
 public:
  PageServer() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      std::fprintf(stderr, "no loopback server\n");
      std::exit(1);
    }
    port = ntohs(address.sin_port);
    thread = std::thread([this] { serve(); });
  }
  ~PageServer() {
    stopping = true;
    ::shutdown(listener, SHUT_RDWR);
    ::close(listener);
    thread.join();
  }
  void setPage(std::string text) {
    const std::lock_guard lock(mutex);
    page = std::move(text);
  }
  int port = 0;

 private:
  void serve() {
    while (!stopping) {
      const int client = ::accept(listener, nullptr, nullptr);
      if (client < 0) continue;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const auto got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
      }
      std::string body;
      {
        const std::lock_guard lock(mutex);
        body = page;
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
      for (std::size_t sent = 0; sent < answer.size();) {
        const auto wrote = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) break;
        sent += static_cast<std::size_t>(wrote);
      }
      ::close(client);
    }
  }
  int listener = -1;
  std::atomic<bool> stopping = false;
  std::mutex mutex;
  std::string page;
  std::thread thread;
};

// Hears whether the update check announced a build.
class UpdateEvents : public app::protocol::EventSink {
 public:
  void emitEvent(const char* name, core::Json) override { announced = announced || std::string(name) == "update"; }
  bool announced = false;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const qint64 windowMs = argc > 2 ? std::max(100, std::atoi(argv[2])) : 5000;
  QGuiApplication application(argc, argv);
  host::Bridge bridge;
  fixtures::ProgramFixture fixture(bridge, ZYRK_RESOURCES);
  app::Program& program = *fixture.program;
  host::registerBridgeMethods(bridge, program);
  program.cardLibrary.current().waitForFinished();
  program.stores.load();
  QCoreApplication::processEvents();
  StallMeter meter;

  // The limited screen answers "start-draft" with Draft.Replay and the event's content.
  QString delivered, answeredId;
  QObject::connect(&bridge, &host::Bridge::event, [&](const QString& name, const QString& data) {
    if (name == "start-draft") delivered = data;
  });
  QObject::connect(&bridge, &host::Bridge::reply, [&](const QString& id, bool, const QString&) { answeredId = id; });
  constexpr qint64 kDay = 24LL * 60 * 60 * 1000, kMinute = 60 * 1000;
  for (const bool numbers : {false, true}) {
    const QByteArray file = limitedFile(numbers, 100'000);
    std::vector<double> imports, replays;
    for (int run = 0; run < runs; ++run) {
      delivered.clear();
      meter.start();
      program.imports.file("турнир.vlkl", file);
      runUntil([&] { return !delivered.isEmpty(); }, kMinute);
      if (delivered.isEmpty()) {
        std::fprintf(stderr, "the limited file was not delivered (refused?)\n");
        return 1;
      }
      imports.push_back(static_cast<double>(meter.stop()));
      const QString id = QString::number(run);
      meter.start();
      bridge.call("Draft", "Replay", "[" + delivered + "]", id);
      runUntil([&] { return answeredId == id; }, kDay);
      replays.push_back(static_cast<double>(meter.stop()));
    }
    std::printf(
        "limited file of 100,000 %s keys (%.2f MB): longest GUI stall %.0f ms from the import to \"start-draft\", "
        "%.0f ms in the page's Draft.Replay call\n",
        numbers ? "descending numeric" : "named", static_cast<double>(file.size()) / 1e6, median(imports),
        median(replays));
  }

  PageServer server;
  qputenv("ZYRK_TEST_SITE_URL", QByteArray("http://127.0.0.1:") + QByteArray::number(server.port) + "/");
  struct Page {
    const char* label;
    std::string text;
  };
  const Page pages[] = {{"hostile page, 207,000 distinct addresses", updatePage(207'000, 1)},
                        {"page at the limits, 999 distinct addresses 20 times", updatePage(999, 20)}};
  for (const Page& page : pages) {
    server.setPage(page.text);
    std::vector<double> stalls;
    bool announced = false;
    for (int run = 0; run < runs; ++run) {
      UpdateEvents events;
      app::UpdateService updates(program.local, events);
      updates.start("8.4.6", "Mozilla/5.0 (X11; Linux x86_64)");
      meter.start();
      updates.check();
      runUntil([&] { return events.announced; }, windowMs);
      stalls.push_back(static_cast<double>(meter.stop()));
      announced = events.announced;
    }
    std::printf("update check, %s (%.1f MB): longest GUI stall %.0f ms, newer build %s\n", page.label,
                static_cast<double>(page.text.size()) / 1e6, median(stalls), announced ? "announced" : "not announced");
  }
  return 0;
}
