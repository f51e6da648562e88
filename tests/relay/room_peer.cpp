// One seat of an online room as its own process, for the multi-process draft test: a host or a
// guest that joins through the relay and takes the first card of every booster it is shown.
// Prints "picks N" as it goes and, at the finish, one line "finish" + its picks as JSON.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "local_storage.h"
#include "room_service.h"

using namespace zyrk;

// Everything after setup runs as callbacks on the Qt event loop: the room service calls the hooks
// with views and draft events, and the hooks answer through short timers that call back into the
// room. Both roles share the hooks, which are filled in before the room takes them and reach it
// through roomPointer. A guest then only opens the room and waits, while a host also supplies the
// booster source, may resume a snapshot, and polls the lobby to start the draft.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  for (const char* option : {"relay", "key", "role", "uuid", "name", "storage", "players"})
    parser.addOption({option, option, "value"});
  parser.addOption({"restore", "continue from the stored snapshot"});
  parser.process(app);

  app::LocalStorage storage(parser.value("storage"));
  int picks = 0;
  std::string lastBreak;
  app::RoomService* roomPointer = nullptr;
  const auto say = [](const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Output to a pipe is block-buffered, so without the flush a parent process would see these
    // lines late.
    std::fflush(stdout);
  };
  app::RoomService::Hooks hooks;
  hooks.view = [&](const core::Json& view) {
    // Ready for the next round as soon as a break shows.
    if (!roomPointer || view.value("onBreak", false) != true) return;
    const std::string round = std::to_string(view.value("round", 0));
    // The view hook can fire repeatedly during one break; remembering the round keeps it to one
    // breakReady per round.
    if (round == lastBreak) return;
    lastBreak = round;
    // A zero timer runs breakReady from the event loop, after this hook has returned, rather than
    // from inside it.
    QTimer::singleShot(0, [&] { roomPointer->breakReady(); });
  };
  hooks.draft = [&](const core::Json& event) {
    const std::string kind = event.value("event", "");
    if (kind == "finish") {
      say("finish " + event.value("own_cards", core::Json::array()).dump());
      // The loop keeps running for 200 ms after the finish line, so work still queued gets a
      // chance to go out before the process quits.
      QTimer::singleShot(200, &app, &QCoreApplication::quit);
      return;
    }
    const core::Json cards = kind == "booster"  ? event.value("cards", core::Json())
                             : kind == "resume" ? event.value("booster", core::Json())
                             : kind == "start"  ? event.value("booster", core::Json())
                                                : core::Json();
    if (!cards.is_array() || cards.empty()) return;
    const int round = event.value("round", 0);
    const std::string card = cards[0];
    // round and card are copied because the timer fires after this call's locals are gone; the
    // reference captures reach variables of main, which outlive the loop.
    QTimer::singleShot(20, [&, round, card] {
      roomPointer->pick(0, card);
      say("picks " + std::to_string(++picks) + " round " + std::to_string(round));
    });
  };
  app::RoomService::Timing timing;
  timing.maxRetryMs = 1000;
  app::RoomService room(
      &storage, [&] { return QUrl(parser.value("relay")); }, hooks, timing);
  roomPointer = &room;

  const std::string key = parser.value("key").toStdString();
  const core::online::Identity self{parser.value("uuid").toStdString(), parser.value("name").toStdString()};
  if (parser.value("role") == "guest") {
    room.openGuest(key, self);
    return app.exec();
  }
  int serial = 0;
  // Fixed random and pick results keep the host's choices repeatable. serial runs on across
  // boosters and sets, so no card id occurs twice: a first booster of set 40 is 40-1 to 40-12, and
  // a following one of set 50 starts at 50-13.
  core::online::HostDeps deps{.now = [] { return QDateTime::currentMSecsSinceEpoch(); },
                              .random = [] { return 0.5; },
                              .booster =
                                  [&serial](int set) {
                                    std::vector<std::string> ids;
                                    for (int i = 0; i < 12; ++i)
                                      ids.push_back(std::to_string(set) + "-" + std::to_string(++serial));
                                    return ids;
                                  },
                              .pick = [](const std::vector<std::string>&) { return std::size_t{0}; }};
  core::online::RoomConfig config;
  config.bots = 0;
  config.boostersSet = {"40", "50", "50", "", "", ""};
  std::optional<core::Json> restore;
  // restore stays empty when no snapshot is found, and the host then opens a fresh room and waits
  // for players as usual.
  if (parser.isSet("restore")) restore = room.findSnapshot(key);
  room.openHost(key, config, self, deps, restore);
  if (restore) say("restored");
  // The host starts once every player is in the lobby.
  const int players = parser.value("players").toInt();
  QTimer waitForPlayers;
  QObject::connect(&waitForPlayers, &QTimer::timeout, [&] {
    // Polling ends once the room is no longer hosted or has left the lobby, so start is not called
    // on a running draft.
    if (!room.hosting() || room.view().value("phase", "") != "lobby") return waitForPlayers.stop();
    if (static_cast<int>(room.view()["roster"].size()) < players) return;
    waitForPlayers.stop();
    room.start();
    say("started");
  });
  if (!restore) waitForPlayers.start(50);
  return app.exec();
}
