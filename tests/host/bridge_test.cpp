/*
 * Drives the program through its bridge as the page does: a service, a method and JSON arguments
 * go in, and a reply signal with the same call id comes back, while events arrive by a second
 * signal. Most tests build a Host, change its stores, files or rooms through calls, then check
 * both the answers and the state behind them. Environment variables stand in for dialogs. Replies,
 * events and sockets need a running Qt event loop, so the tests wait with signal spies or short
 * polling, inside the application object that main creates.
 */
#include "bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include "bridge_methods.h"
#include "program_fixture.h"
#include "relay_thread.h"
#include "room_service.h"
#include "store_cache.h"

using namespace zyrk;

namespace {

// On success payload is the method's result; on failure it is the error text as a JSON string, or
// "no reply" after a timeout.
struct Answer {
  bool ok = false;
  core::Json payload;
};

// Calls a bridge method as the page does and waits for its reply.
Answer callBridge(host::Bridge& bridge, const QString& service, const QString& method, const QString& args = "[]") {
  // Attached before the call, so a reply emitted while call() is still running is counted too.
  QSignalSpy replies(&bridge, &host::Bridge::reply);
  // Ids go on counting across all tests and bridges, so an answer to another call shows up as a
  // wrong id.
  static int nextId = 0;
  const QString callId = QString::number(++nextId);
  bridge.call(service, method, args, callId);
  while (replies.isEmpty()) {
    // Five seconds without a reply give a failed answer, so a method that never answers fails its
    // test and does not hang the run.
    if (!replies.wait(5000)) return {false, "no reply"};
  }
  // Counts the replies seen up to here; the spy ends with this function, so a later duplicate
  // would go unnoticed.
  EXPECT_EQ(replies.count(), 1);
  EXPECT_EQ(replies.first().at(0).toString(), callId);
  // The signal carries the call id, the success flag and the JSON text, in that order.
  return {replies.first().at(1).toBool(), core::Json::parse(replies.first().at(2).toString().toStdString())};
}

// The program as main() builds it, its bridge methods registered.
struct Host {
  // Must stay the first member: the fixture is built with a reference to it, and members are
  // destroyed in reverse order, so the bridge outlives the program.
  host::Bridge bridge;
  fixtures::ProgramFixture fixture{bridge};
  QTemporaryDir& temp = fixture.temp;
  services::Paths& paths = fixture.paths;
  services::DeepLinks& deepLinks = fixture.deepLinks;
  QStringList& emitted = fixture.links;
  // The fixture owns the program; this is a plain pointer for shorter access.
  app::Program* program = fixture.program.get();

  // Runs after all members are initialised, so program already points at the built program.
  Host() { host::registerBridgeMethods(bridge, *program); }
  app::StoreCache& stores() { return program->stores; }
  app::CardLibrarySource& cardLibrary() { return program->cardLibrary; }
  app::LocalStorage& localStorage() { return program->local; }
};

}  // namespace

// Goes through the ways a call can fail: an unknown method, arguments that do not parse, and a
// method that fails itself. Each must still give exactly one reply, which callBridge checks.
TEST(Bridge, AnswersEveryCallOnceWithTheResultOrTheErrorText) {
  Host host;
  const Answer unknown = callBridge(host.bridge, "Config", "Nope");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.payload, R"(неизвестный метод "Config.Nope")");

  // The method exists here, so the error is about its arguments and names the method.
  const Answer badArgs = callBridge(host.bridge, "Config", "GetBootstrap", "{not json");
  EXPECT_FALSE(badArgs.ok);
  EXPECT_EQ(badArgs.payload, R"(метод "Config.GetBootstrap": аргументы не массив JSON)");

  // No card file has been written to the resources folder, so the error carries the path that
  // could not be opened.
  const Answer missing = callBridge(host.bridge, "Config", "GetCardData");
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(
      missing.payload.get<std::string>().starts_with("open " + host.paths.Resources.toStdString() + "/data.json"));

  const Answer load = callBridge(host.bridge, "Cards", "Load");
  EXPECT_FALSE(load.ok);
}

TEST(Bridge, BootstrapCarriesThePendingDeepLinkOnlyOnce) {
  Host host;
  // Delivered before the page has asked for anything, so the link has to be held until the
  // bootstrap.
  host.deepLinks.Deliver("drakvelzyrk://deck?x");
  const Answer first = callBridge(host.bridge, "Config", "GetBootstrap");
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.payload.dump(),
            core::Json::parse(R"({"version":"8.4.6","userDataDir":")" + host.paths.UserData.toStdString() +
                              R"(","storesDir":")" + host.paths.StoresDir.toStdString() +
                              R"(","initialDeepLink":"drakvelzyrk://deck?x","dev":false})")
                .dump());
  // The first bootstrap took the link, so a page that loads again does not open it twice.
  EXPECT_EQ(callBridge(host.bridge, "Config", "GetBootstrap").payload["initialDeepLink"], "");
  host.deepLinks.Deliver("drakvelzyrk://deck?y");
  // Once the page has its bootstrap, a link is passed on as it arrives. The list holds only the
  // second link, so the first was not also emitted.
  EXPECT_EQ(host.emitted, QStringList{"drakvelzyrk://deck?y"});
}

TEST(Bridge, ServesTheCardFilesAndTheLibrarySummary) {
  Host host;
  QDir().mkpath(host.paths.Resources);
  QFile data(host.paths.Resources + "/data.json");
  ASSERT_TRUE(data.open(QIODevice::WriteOnly));
  data.write(R"([{"id":"10001","alts":["alt"]}])");
  data.close();
  QFile consts(host.paths.Resources + "/const.json");
  ASSERT_TRUE(consts.open(QIODevice::WriteOnly));
  consts.write(R"({"sets":{"10":"А"},"sets_rotated":[],"rarities":{},"colors":{},"eliteness":{},"alternatives":{},
    "user_alternatives":[],"creature_types":{},"collection_counts":{},"orders":{},"art_suffix":{},"icons":{},
    "tag_colors":{},"tts_options":{}})");
  // Closing writes out the buffered text, which must be on disk before the library reloads.
  consts.close();
  // The library loads anew now that the files exist.
  host.cardLibrary().reload();
  host::Bridge& bridge = host.bridge;

  const Answer text = callBridge(bridge, "Config", "GetCardData");
  ASSERT_TRUE(text.ok);
  // The file comes back as one string holding its exact text, not as parsed JSON.
  EXPECT_EQ(text.payload, R"([{"id":"10001","alts":["alt"]}])");
  const Answer summary = callBridge(bridge, "Cards", "Load");
  ASSERT_TRUE(summary.ok);
  // One card with one alternate print expands to two records, and "10" is the one set in the
  // constants.
  EXPECT_EQ(summary.payload.dump(), R"({"records":2,"sets":1})");
}

TEST(Bridge, EventsFromAnyThreadReachThePage) {
  host::Bridge bridge;
  QSignalSpy events(&bridge, &host::Bridge::event);
  // The thread has ended before the wait starts, and the spy's wait needs a signal emitted from
  // then on. The test therefore passes only if the event is queued to this thread and delivered by
  // its event loop.
  std::thread([&] { bridge.emitEvent("deeplink", "drakvelzyrk://deck?z"); }).join();
  ASSERT_TRUE(events.wait(5000));
  EXPECT_EQ(events.first().at(0).toString(), "deeplink");
  // The payload is JSON text, so a string arrives with its quotes.
  EXPECT_EQ(events.first().at(1).toString(), R"("drakvelzyrk://deck?z")");
}

// A room's booster raised while the answer of the pick before it waits for the disk must not
// reach the page first: the page would draw the older answer over the newer event.
TEST(Bridge, AnEventNeverOvertakesAnAnswerThatWaitsForTheDisk) {
  Host host;
  ASSERT_TRUE(callBridge(host.bridge, "Stores", "Load").ok);
  // Both handlers append to this one list, which gives the order of replies and events relative to
  // each other.
  QStringList order;
  QObject::connect(&host.bridge, &host::Bridge::reply, [&](const QString& callId) { order << "reply " + callId; });
  // Records only the events this test raises; others the program may emit would upset the exact
  // comparison.
  QObject::connect(&host.bridge, &host::Bridge::event, [&](const QString& name) {
    if (name.startsWith("after-")) order << "event " + name;
  });
  for (int round = 0; round < 5; ++round) {
    const QString id = QString("write-%1").arg(round);
    // The value runs 1, 2, 3, 1, 2 over the five rounds, so each write differs from the one before
    // it.
    host.bridge.call("Settings", "SetGroup", QString(R"(["other_options",{"screenshot_size":%1}])").arg(round % 3 + 1),
                     id);
    // Raised at once, without waiting for the reply to the write, which is the situation the test
    // is about.
    host.bridge.emitEvent("after-" + id, core::Json(round));
  }
  // The last call made; its reply marks the end of the sequence for the loop below.
  host.bridge.call("CardData", "GetTestingMode", "[]", "plain");
  // A lost reply ends the wait after ten seconds, and the comparison below then shows what did
  // arrive.
  const QDateTime until = QDateTime::currentDateTime().addSecs(10);
  while (!order.contains("reply plain") && QDateTime::currentDateTime() < until) QTest::qWait(10);
  // Eleven entries: each of the five writes answered before its own event, then the plain call.
  QStringList expected;
  for (int round = 0; round < 5; ++round)
    expected << QString("reply write-%1").arg(round) << QString("event after-write-%1").arg(round);
  expected << "reply plain";
  EXPECT_EQ(order, expected) << order.join(", ").toStdString();
}

TEST(Bridge, StoresLoadAndWriteThroughTheCache) {
  Host host;
  const Answer loaded = callBridge(host.bridge, "Stores", "Load");
  ASSERT_TRUE(loaded.ok) << loaded.payload.dump();
  EXPECT_EQ(loaded.payload["featured"].dump(), R"({"":[]})");
  EXPECT_EQ(loaded.payload["decks"]["tags"].size(), 9u);

  const Answer set = callBridge(host.bridge, "Stores", "Set", R"(["cards",{"10001":{"":{"count":2}}}])");
  ASSERT_TRUE(set.ok);
  const Answer group = callBridge(host.bridge, "Settings", "SetGroup", R"(["other_options",{"screenshot_size":2}])");
  ASSERT_TRUE(group.ok);
  // Set and SetGroup may answer before the file is written, so the raw text is read only after
  // pending writes are done.
  host.stores().waitForWrites();
  // GetStoreRaw returns the stored text as a string, with the data under the store's own name. The
  // settings below are parsed first because only one group of them is compared.
  EXPECT_EQ(callBridge(host.bridge, "Storage", "GetStoreRaw", R"(["cards"])").payload,
            R"({"cards":{"10001":{"":{"count":2}}}})");
  const auto settings = core::Json::parse(
      callBridge(host.bridge, "Storage", "GetStoreRaw", R"(["settings"])").payload.get<std::string>());
  EXPECT_EQ(settings["settings"]["other_options"].dump(), R"({"screenshot_size":2})");

  // The name lacks its final "s"; an unknown store is refused by name and not created.
  const Answer unknown = callBridge(host.bridge, "Stores", "Set", R"(["deck",{}])");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.payload, R"(неизвестный стор: "deck")");
}

TEST(Bridge, DeckOperationsWriteTheDecksStoreAndUndo) {
  Host host;
  ASSERT_TRUE(callBridge(host.bridge, "Stores", "Load").ok);
  ASSERT_TRUE(callBridge(host.bridge, "Decks", "Create").ok);
  ASSERT_TRUE(callBridge(host.bridge, "Decks", "AddCard", R"([0,"10001"])").ok);
  ASSERT_TRUE(callBridge(host.bridge, "Decks", "AddCard", R"([0,"10002"])").ok);
  // Takes back only the last step: the second card goes, while the first card and the new deck
  // stay.
  ASSERT_TRUE(callBridge(host.bridge, "Decks", "Undo").ok);
  host.stores().waitForWrites();
  const auto decks =
      core::Json::parse(callBridge(host.bridge, "Storage", "GetStoreRaw", R"(["decks"])").payload.get<std::string>());
  ASSERT_EQ(decks["decks"]["decks"].size(), 1u);
  EXPECT_EQ(decks["decks"]["decks"][0]["cards"].dump(), R"(["10001"])");
  EXPECT_EQ(decks["decks"]["decks"][0]["name"], "Новая колода");
  // The length of a UUID in text form: 32 hexadecimal digits and 4 hyphens.
  EXPECT_EQ(decks["decks"]["decks"][0]["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(callBridge(host.bridge, "Decks", "ToggleDetailed").payload, true);
}

// Plays a whole draft against one bot through the bridge, then saves it as a deck and as a
// tournament file, loads that file back, and tries broken input.
TEST(Bridge, DraftFlowRunsOnTheStoredOptionsAndItsFiles) {
  Host host;
  ASSERT_TRUE(fixtures::writeSmallCardDatabase(host.paths.Resources));
  host.cardLibrary().reload();
  ASSERT_TRUE(callBridge(host.bridge, "Stores", "Load").ok);
  // A copy of the whole group: it is changed here and sent back complete, so the other draft
  // options keep their values.
  core::Json options = host.stores().data(core::Store::Settings)["draft_options"];
  // Only the first of six slots names a set, so the draft has a single round of boosters.
  options["boosters_set"] = {"10", "", "", "", "", ""};
  options["bots"] = 1;
  ASSERT_TRUE(callBridge(host.bridge, "Settings", "SetGroup",
                         QString::fromStdString(core::Json::array({"draft_options", options}).dump()))
                  .ok);
  // Returns a fresh copy on each call, so values kept in first and before do not change as the
  // draft goes on.
  const auto stored = [&host] { return host.stores().data(core::Store::Settings)["draft_options"]; };

  const Answer begun = callBridge(host.bridge, "Draft", "Begin");
  ASSERT_TRUE(begun.ok) << begun.payload.dump();
  EXPECT_EQ(begun.payload["view"]["menu"]["desktop"], core::Json::array({"Прервать турнир"}));
  EXPECT_TRUE(begun.payload["view"]["title"].get<std::string>().starts_with("Драфт от "));
  // Step 4 is the picking stage: the loop below picks for as long as the step keeps this value.
  EXPECT_EQ(stored()["step"], 4);
  // The player's booster before any pick; the checks on the picks and on the reloaded file refer
  // back to it.
  const core::Json first = stored()["boosters"][0];
  ASSERT_FALSE(first.empty());
  // A pick names the card shown first and how many picks the screen showed.
  const auto pickFirst = [&] {
    const core::Json o = stored();
    // The arguments are read from the current options on every pick, since the booster and the
    // number of own cards change each time.
    const core::Json args = {0, o["boosters"][0][0], o["own_cards"].size()};
    return callBridge(host.bridge, "Draft", "Pick", QString::fromStdString(args.dump())).ok;
  };
  while (stored()["step"] == 4) ASSERT_TRUE(pickFirst());
  // Two seats pass two boosters between them and each takes one card a turn, so the player ends
  // with as many cards as one booster held at the start.
  EXPECT_EQ(stored()["side"].size(), first.size());
  EXPECT_EQ(stored()["side"][0], first[0]);

  EXPECT_EQ(callBridge(host.bridge, "Draft", "SaveDeck").payload, true);
  // A second save of the same draft is refused, so the store below still has one deck.
  EXPECT_EQ(callBridge(host.bridge, "Draft", "SaveDeck").payload, false);
  EXPECT_EQ(host.stores().data(core::Store::Decks)["decks"].size(), 1u);
  EXPECT_EQ(host.program->decks.selected(), 0);

  const QString path = host.temp.filePath("турнир.vlkl");
  // Gives the save a path in place of the file dialog. It is unset afterwards, so later saves in
  // this process do not inherit it.
  qputenv("ZYRK_TEST_SAVE_FILE", path.toUtf8());
  EXPECT_EQ(callBridge(host.bridge, "Draft", "SaveTournament").payload, true);
  qunsetenv("ZYRK_TEST_SAVE_FILE");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  // The tournament file is the kept boosters and nothing else.
  EXPECT_EQ(core::Json::parse(text.toStdString()), stored()["last_boosters"]);

  qputenv("ZYRK_TEST_OPEN_FILE", path.toUtf8());
  const Answer loaded = callBridge(host.bridge, "Draft", "LoadFile");
  EXPECT_EQ(loaded.payload["view"]["menu"]["desktop"], core::Json::array({"Прервать турнир"}));
  EXPECT_EQ(stored()["step"], 4);
  // Loading deals the first booster again in full, so the file holds the boosters as they were
  // opened, not what the picks left.
  EXPECT_EQ(stored()["boosters"][0], first);
  const QString broken = host.temp.filePath("broken.vlkl");
  QFile bad(broken);
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("[[[");
  bad.close();
  qputenv("ZYRK_TEST_OPEN_FILE", broken.toUtf8());
  // Taken just before the failing load, to show that an unreadable file leaves the running draft
  // as it was.
  const core::Json before = stored();
  const Answer unread = callBridge(host.bridge, "Draft", "LoadFile");
  EXPECT_FALSE(unread.ok);
  EXPECT_EQ(unread.payload, "Файл драфта не прочитан: в нём не JSON.");
  EXPECT_EQ(stored(), before);
  qunsetenv("ZYRK_TEST_OPEN_FILE");

  QSignalSpy events(&host.bridge, &host::Bridge::event);
  // Broken text is turned down without an event: the first event the spy sees is the one from the
  // good text delivered next.
  EXPECT_FALSE(host.program->draft.deliverFile("{"));
  EXPECT_TRUE(host.program->draft.deliverFile(text));
  ASSERT_TRUE(events.wait(2000));
  EXPECT_EQ(events.first().at(0).toString(), "start-draft");
  // Both sides are parsed, so a difference in spacing between the file and the event does not
  // matter.
  EXPECT_EQ(core::Json::parse(events.first().at(1).toString().toStdString()), core::Json::parse(text.toStdString()));
}

// Runs a host program and a guest service against a real relay on this computer, from connecting
// through one pick to leaving, restoring and stopping the room.
TEST(Bridge, AnOnlineRoomDrivesTheDraftOptions) {
  Host host;
  ASSERT_TRUE(fixtures::writeSmallCardDatabase(host.paths.Resources));
  host.cardLibrary().reload();
  ASSERT_TRUE(callBridge(host.bridge, "Stores", "Load").ok);
  zyrk::relay::RelayThread relay;
  // Port 0 lets the system choose a free port, so the address below is built only after the relay
  // has started.
  ASSERT_TRUE(relay.start("127.0.0.1", 0).has_value());
  const std::string url = "ws://127.0.0.1:" + std::to_string(relay.port()) + "/zyrk-relay";
  // Must be stored before Connect, which takes the relay's address from the settings kept here.
  ASSERT_TRUE(host.localStorage().set("dzyrk_relay_url", url).has_value());
  core::Json options = host.stores().data(core::Store::Settings)["draft_options"];
  options["boosters_set"] = {"10", "", "", "", "", ""};
  options["bots"] = 0;
  // Spaces and punctuation are there to be removed: after connecting, the stored name is just
  // "Хозяин".
  options["name"] = "  Хозяин!! ";
  ASSERT_TRUE(callBridge(host.bridge, "Settings", "SetGroup",
                         QString::fromStdString(core::Json::array({"draft_options", options}).dump()))
                  .ok);
  const auto stored = [&host] { return host.stores().data(core::Store::Settings)["draft_options"]; };
  // Polls for up to 500 times 10 ms, about five seconds, and runs the event loop in between so
  // that sockets and signals progress. The last call decides, so a condition met during the final
  // wait still counts.
  const auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
    return done();
  };

  const Answer connected = callBridge(host.bridge, "Room", "Connect", R"(["Тестовая Комната"])");
  ASSERT_TRUE(connected.ok) << connected.payload.dump();
  EXPECT_EQ(connected.payload["role"], "host");
  EXPECT_EQ(stored()["name"], "Хозяин");
  EXPECT_TRUE(stored()["user_uuid"].is_string());
  ASSERT_TRUE(waitFor([&] { return callBridge(host.bridge, "Room", "View").payload["connecting"] == false; }));

  // The guest has a storage file of its own, so its saved session stays apart from the host's.
  app::LocalStorage guestStorage(host.temp.filePath("guest.json"));
  std::vector<core::Json> guestEvents;
  // The guest is a bare room service without a bridge or page. Its draft events are collected in a
  // vector declared before it, which therefore outlives it.
  app::RoomService guest(&guestStorage, [url] { return QUrl(QString::fromStdString(url)); },
                         {.view = nullptr, .draft = [&](const core::Json& e) { guestEvents.push_back(e); }}, {});
  // Written in lower case and with two spaces, yet it reaches the room opened as "Тестовая
  // Комната": keys are compared in a normalised form.
  guest.openGuest("тестовая  комната", {"guest-uuid", "Гость"});
  ASSERT_TRUE(waitFor([&] { return callBridge(host.bridge, "Room", "View").payload["roster"].size() == 2; }));
  EXPECT_TRUE(guestStorage.get("dzyrk_online_guest").has_value());

  QSignalSpy events(&host.bridge, &host::Bridge::event);
  ASSERT_TRUE(callBridge(host.bridge, "Room", "Start").ok);
  EXPECT_EQ(stored()["step"], 4);
  // The host and one guest, as the options ask for no bots.
  EXPECT_EQ(stored()["players"], 2);
  const core::Json booster = stored()["boosters"][0];
  ASSERT_FALSE(booster.empty());
  EXPECT_TRUE(
      std::ranges::any_of(events, [](const QList<QVariant>& e) { return e.at(0).toString() == "draft:effects"; }));
  ASSERT_TRUE(waitFor([&] { return !guestEvents.empty() && guestEvents.front()["event"] == "start"; }));
  EXPECT_TRUE(host.localStorage().get("dzyrk_online_session").has_value());  // the snapshot of the start
  // The host's clock counts down the whole first pick, as the guests' do (an epoch deadline once
  // read as a 32-bit number showed a red "0:00").
  const std::int64_t deadline = callBridge(host.bridge, "Room", "View").payload["deadline"];
  // The deadline is in milliseconds since the epoch, so more than 19 seconds of the first pick
  // must still be left.
  EXPECT_GT(deadline, QDateTime::currentMSecsSinceEpoch() + 19000);
  const Answer clock = callBridge(host.bridge, "Room", "Clock");
  EXPECT_EQ(clock.payload["style"], "normal");
  EXPECT_NE(clock.payload["text"], "0:00");

  // The last argument is the number of picks already shown, which is 0 for the first pick.
  ASSERT_TRUE(
      callBridge(host.bridge, "Draft", "Pick", QString::fromStdString(core::Json::array({0, booster[0], 0}).dump()))
          .ok);
  EXPECT_EQ(stored()["own_cards"], core::Json::array({booster[0]}));
  // The options change with the call itself, but the room's view is waited for, so leaving below
  // cannot come before the pick is recorded.
  ASSERT_TRUE(waitFor([&] {
    return callBridge(host.bridge, "Room", "View").payload["players"][0]["picked"] == true;
  }));  // the room took the pick

  const Answer left = callBridge(host.bridge, "Room", "Leave");
  EXPECT_EQ(left.payload["active"], false);
  EXPECT_TRUE(host.localStorage().get("dzyrk_online_session").has_value());  // kept for a restore
  EXPECT_EQ(callBridge(host.bridge, "Room", "Banners").payload["snapshotKey"], "Тестовая Комната");
  // Opening the limited screen with a stored room and none current goes back to the setup.
  EXPECT_EQ(stored()["step"], 4);
  ASSERT_TRUE(callBridge(host.bridge, "Draft", "Open").ok);
  // The options still said step 4 after leaving; opening the screen resets them because no room is
  // current.
  EXPECT_EQ(stored()["step"], 0);

  // "Восстановить", then leaving the game: the host forgets its snapshot.
  EXPECT_EQ(callBridge(host.bridge, "Room", "Connect", R"(["Тестовая Комната", true])").payload["active"], true);
  // Unlike Leave above, which keeps the stored session for a restore, Stop ends the room for good
  // and deletes it.
  ASSERT_TRUE(callBridge(host.bridge, "Draft", "Stop").ok);
  EXPECT_EQ(callBridge(host.bridge, "Room", "View").payload["active"], false);
  EXPECT_FALSE(host.localStorage().get("dzyrk_online_session").has_value());
}

// Two complete programs in one process: one opens a room on a relay inside itself, the other joins
// by the invitation link.
TEST(Bridge, ARoomOnThisComputerIsJoinedByItsInvitationAndEndsWithTheRoom) {
  // Fixes the address put into the invitation, which would otherwise depend on the computer's
  // network. It is set before either program is built.
  qputenv("ZYRK_TEST_ROOM_ADDRESS", "127.0.0.1");
  Host host, friendHost;
  for (Host* h : {&host, &friendHost}) {
    ASSERT_TRUE(fixtures::writeSmallCardDatabase(h->paths.Resources));
    h->cardLibrary().reload();
    ASSERT_TRUE(callBridge(h->bridge, "Stores", "Load").ok);
  }
  const auto waitFor = [](const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) QTest::qWait(10);
    return done();
  };
  EXPECT_EQ(callBridge(host.bridge, "Room", "SetServer", R"(["local"])").payload["server"], "local");
  // A server choice that is not known is an error.
  EXPECT_FALSE(callBridge(host.bridge, "Room", "SetServer", R"(["moon"])").ok);
  const Answer opened = callBridge(host.bridge, "Room", "Connect", R"(["Комната у меня"])");
  ASSERT_TRUE(opened.ok) << opened.payload.dump();
  ASSERT_TRUE(waitFor([&] { return callBridge(host.bridge, "Room", "View").payload["connection"] == "connected"; }));
  const core::Json view = callBridge(host.bridge, "Room", "View").payload;
  // Copied now because the view gives null once the room is left, and the port is needed after
  // that.
  const std::string address = view["inviteAddress"];
  // The address friends are given carries the room's secret.
  EXPECT_TRUE(QString::fromStdString(address).contains(
      QRegularExpression(R"(^ws://127\.0\.0\.1:\d+/zyrk-relay/[A-Za-z0-9_-]{22}$)")))
      << address;
  EXPECT_EQ(view["roster"][0]["connected"], true);
  const std::string link = view["inviteLink"];

  // The friend's program opens the invitation as any link: it becomes a player of that room.
  QSignalSpy events(&friendHost.bridge, &host::Bridge::event);
  // The link travels as a JSON array built by the library, so any characters in it are escaped
  // correctly.
  ASSERT_TRUE(
      callBridge(friendHost.bridge, "Import", "Link", QString::fromStdString(core::Json::array({link}).dump())).ok);
  // Bots also have seats in the roster, so people are counted by the flag and not by the roster's
  // size.
  const auto people = [](const core::Json& roster) {
    return std::ranges::count_if(roster, [](const core::Json& seat) { return seat["bot"] == false; });
  };
  ASSERT_TRUE(waitFor([&] { return people(callBridge(host.bridge, "Room", "View").payload["roster"]) == 2; }));
  EXPECT_EQ(friendHost.stores().data(core::Store::Settings)["draft_options"]["online_mode"], "join");
  const core::Json joined = callBridge(friendHost.bridge, "Room", "View").payload;
  EXPECT_EQ(joined["role"], "guest");
  EXPECT_EQ(joined["roomKey"], "Комната у меня");
  EXPECT_EQ(joined["connection"], "connected");
  // The friend's program keeps the full address, including its secret part, as it needs that to
  // connect again.
  EXPECT_EQ(callBridge(friendHost.bridge, "Room", "Server").payload["friendAddress"], address);
  EXPECT_TRUE(std::ranges::any_of(events, [](const QList<QVariant>& e) {
    return e.at(0).toString() == "import:open" && e.at(1).toString() == R"("/app/draft")";
  }));

  // A hostile invitation is told and joins nothing.
  QSignalSpy notices(&friendHost.bridge, &host::Bridge::event);
  // The link names a relay but no room. The call still succeeds, and the refusal reaches the page
  // as a notice event.
  ASSERT_TRUE(
      callBridge(friendHost.bridge, "Import", "Link", R"(["drakvelzyrk://room?relay=ws%3A%2F%2F127.0.0.1%3A1"])").ok);
  ASSERT_TRUE(waitFor([&] {
    return std::ranges::any_of(notices, [](const QList<QVariant>& e) {
      return e.at(0).toString() == "notice" && e.at(1).toString() == R"("В приглашении нет ключа комнаты")";
    });
  }));
  // The bad link must not have pulled the friend out of the room already joined.
  EXPECT_EQ(callBridge(friendHost.bridge, "Room", "View").payload["roomKey"], "Комната у меня");

  // Leaving the room stops the relay inside the program: its port takes no connection.
  const quint16 port = static_cast<quint16>(QUrl(QString::fromStdString(address)).port());
  ASSERT_TRUE(callBridge(host.bridge, "Room", "Leave").ok);
  EXPECT_EQ(callBridge(host.bridge, "Room", "View").payload["inviteAddress"], nullptr);
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, port);
  // False when the connection is refused or nothing answers within a second; either way the port
  // no longer accepts.
  EXPECT_FALSE(probe.waitForConnected(1000));
  qunsetenv("ZYRK_TEST_ROOM_ADDRESS");
}

TEST(Bridge, TheRelayAddressIsCheckedBeforeItIsKept) {
  Host host;
  EXPECT_EQ(callBridge(host.bridge, "Room", "RelayAddress").payload["address"], "");
  // The scheme must be a WebSocket one. The reason comes back in the payload's error member, and
  // nothing is stored.
  const Answer refused = callBridge(host.bridge, "Room", "SetRelayAddress", R"(["http://relay.example"])");
  EXPECT_EQ(refused.payload["error"], "Адрес сервера должен начинаться с ws:// или wss://");
  EXPECT_FALSE(host.localStorage().get("dzyrk_relay_url").has_value());
  // The spaces around the address are trimmed before it is checked and stored.
  const Answer kept = callBridge(host.bridge, "Room", "SetRelayAddress", R"([" wss://relay.example/zyrk-relay "])");
  EXPECT_EQ(kept.payload["address"], "wss://relay.example/zyrk-relay");
  EXPECT_EQ(kept.payload["error"], nullptr);
  EXPECT_EQ(host.localStorage().get("dzyrk_relay_url"), "wss://relay.example/zyrk-relay");
  // An empty address clears the setting: the stored key is removed, not kept with an empty value.
  EXPECT_EQ(callBridge(host.bridge, "Room", "SetRelayAddress", R"([""])").payload["address"], "");
  EXPECT_FALSE(host.localStorage().get("dzyrk_relay_url").has_value());
}

// Saves a deck as a picture and reads the deck back out of it, which needs the real card images in
// place of the small test database.
TEST(Bridge, ADeckPictureSavedAndLoadedBackIsTheSameDeck) {
  Host host;
  // The paths are changed before the reload, so the library reads the real resources.
  host.paths.Resources = ZYRK_RESOURCES;
  host.paths.ShippedCards = ZYRK_RESOURCES "/cards";
  host.cardLibrary().reload();
  ASSERT_TRUE(callBridge(host.bridge, "Stores", "Load").ok);
  ASSERT_TRUE(callBridge(host.bridge, "Decks", "Create").ok);
  // Fourteen cards, some in two, three or four copies, so the reader must get the counts right as
  // well as the cards.
  const std::vector<std::string> cards = {"10001", "10001", "10001", "20005", "30010", "30010", "40020",
                                          "50030", "50030", "50030", "50030", "60040", "70050", "80060"};
  for (const std::string& id : cards)
    ASSERT_TRUE(callBridge(host.bridge, "Decks", "AddCard", QString::fromStdString(R"([0,")" + id + "\"]")).ok);
  ASSERT_TRUE(callBridge(host.bridge, "Decks", "AddSideCard", R"([0,"20011"])").ok);
  ASSERT_TRUE(callBridge(host.bridge, "Decks", "Rename", R"([0,"Декшот"])").ok);

  const QString picture = host.temp.filePath("Декшот.jpg");
  // The main menu's picture is made at scale 1 whatever the screenshot size; the deck builder's
  // follows the setting.
  ASSERT_TRUE(callBridge(host.bridge, "Settings", "SetGroup", R"(["other_options",{"screenshot_size":2}])").ok);
  qputenv("ZYRK_TEST_SAVE_FILE", picture.toUtf8());
  const Answer fromMenu = callBridge(host.bridge, "Decks", "SaveImage", R"([0,false,"asis",1])");
  EXPECT_EQ(fromMenu.payload, true) << fromMenu.payload.dump();
  // Measured now, because the next save writes to the same path.
  const int menuWidth = QImage(picture).width();
  // Given no scale, this save follows the setting of 2, so its picture is twice as wide as the
  // menu's.
  EXPECT_EQ(callBridge(host.bridge, "Decks", "SaveImage", "[0]").payload, true);
  qunsetenv("ZYRK_TEST_SAVE_FILE");
  ASSERT_FALSE(QImage(picture).isNull());
  EXPECT_EQ(QImage(picture).width(), 2 * menuWidth);

  qputenv("ZYRK_TEST_OPEN_FILE", picture.toUtf8());
  const Answer loaded = callBridge(host.bridge, "Decks", "LoadFile");
  qunsetenv("ZYRK_TEST_OPEN_FILE");
  EXPECT_EQ(loaded.payload, true);
  const core::Json& decks = host.stores().data(core::Store::Decks)["decks"];
  // The loaded deck is added next to the original and does not replace it. It stands first, with
  // the import tag.
  ASSERT_EQ(decks.size(), 2u);
  std::vector<std::string> main = decks[0]["cards"];
  std::vector<std::string> expected = cards;
  // Both lists are sorted, so only the cards and their counts are compared, not the order in which
  // they were read.
  std::ranges::sort(main);
  std::ranges::sort(expected);
  EXPECT_EQ(main, expected);
  EXPECT_EQ(decks[0]["side"], core::Json::array({"20011"}));
  // The file and the original deck share this name, so the check holds whichever of them the
  // loaded name comes from.
  EXPECT_EQ(decks[0]["name"], "Декшот");
  EXPECT_EQ(decks[0]["tags"], core::Json::array({"Импорт"}));
  // The picture hashes may be kept in the user's folder or come with the resources; one of the two
  // files must exist.
  EXPECT_TRUE(QFile::exists(host.paths.UserData + "/picture_hashes.json") ||
              QFile::exists(QString(ZYRK_RESOURCES) + "/picture_hashes.json"));
}

TEST(Bridge, ConfirmAnswersThroughTheTestHook) {
  Host host;
  // The variable answers in place of a person: its value is the index of the chosen button, here 1
  // for "Да".
  qputenv("ZYRK_TEST_CONFIRM", "1");
  EXPECT_EQ(callBridge(host.bridge, "Dialogs", "Confirm", R"(["Заголовок","Текст",["Нет","Да"]])").payload, 1);
  qputenv("ZYRK_TEST_CONFIRM", "0");
  EXPECT_EQ(callBridge(host.bridge, "Dialogs", "Confirm", R"(["Заголовок","Текст",null])").payload, 0);
  // A declined reset writes nothing and does not restart.
  EXPECT_EQ(callBridge(host.bridge, "Settings", "Reset").payload, false);
  qunsetenv("ZYRK_TEST_CONFIRM");
  EXPECT_EQ(callBridge(host.bridge, "Storage", "GetStoreRaw", R"(["settings"])").payload, "");
}

// The page's protocol file and the host's dispatch table name the same methods.
TEST(Bridge, RegistersExactlyTheMethodsThePageProtocolNames) {
  QFile protocol(ZYRK_PROTOCOL_TS);
  ASSERT_TRUE(protocol.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(protocol.readAll());
  const int start = text.indexOf("export const hostMethodNames");
  ASSERT_GE(start, 0);
  // Only the text from the declaration to its closing bracket is searched, so method names
  // elsewhere in the file do not count.
  const QString list = text.mid(start, text.indexOf("];", start) - start);
  QStringList named;
  for (const auto& match : QRegularExpression(R"re("(\w+\.\w+)")re").globalMatch(list)) named << match.captured(1);
  // Sorted because the comparison below is by position, and the order in the page's file carries
  // no meaning.
  named.sort();
  // If the page's file changes its layout and the pattern finds nothing, the test stops here with
  // a clear cause.
  ASSERT_FALSE(named.isEmpty());

  Host host;
  EXPECT_EQ(host.bridge.methods(), named);
}

// The host's dispatch table and events as TypeScript: every method's arguments and result and
// every event's payload, each compared with the page's protocol file for exact equality.
QString hostShapesScript(const host::Bridge& bridge, const QString& protocolImport) {
  QString out = "// Written by the host's tests from its dispatch table and event list.\n";
  out += "import type { HostEvents, HostMethods } from \"" + protocolImport + "\";\n";
  // Compares two types for identity and not mere compatibility, so an optional member or an "any"
  // on one side counts as a difference.
  out += "type Equal<A, B> = (<T>() => T extends A ? 1 : 2) extends <T>() => T extends B ? 1 : 2 ? true : false;\n";
  // On a mismatch the type becomes an object holding both shapes. The constant true cannot be
  // assigned to it, and the compiler's error then shows the page's and the host's version side by
  // side.
  out += "type Same<A, B> = Equal<A, B> extends true ? true : { page: A; host: B };\n";
  QStringList names;
  for (const auto& [name, shape] : bridge.shapes()) names << "\"" + QString::fromStdString(name) + "\"";
  // Compares the whole set of method names as a union, so a method present on one side only fails
  // even though it gets no line of its own below.
  out += "export const methods: Same<keyof HostMethods, " + names.join(" | ") + "> = true;\n";
  int n = 0;
  for (const auto& [name, shape] : bridge.shapes()) {
    const QString key = QString::fromStdString(name);
    // The number is filled in first and the two texts together in a second call, which replaces
    // them in one pass: a percent sign inside a shape is not taken for a marker.
    out += QString("export const args%1: Same<HostMethods[\"%2\"][\"args\"], %3> = true;\n")
               .arg(n)
               .arg(key, QString::fromStdString(shape.args));
    // The counter goes up only here, so a method's args and result constants share one number.
    out += QString("export const result%1: Same<HostMethods[\"%2\"][\"result\"], %3> = true;\n")
               .arg(n++)
               .arg(key, QString::fromStdString(shape.result));
  }
  QStringList events;
  QString payloads;
  // The visitor is called with a different event type each time, hence the generic lambda: the
  // payload's type is turned into TypeScript text at compile time.
  app::protocol::visitEvents([&](const auto& event) {
    using Payload = typename std::decay_t<decltype(event)>::Payload;
    events << QString("\"%1\"").arg(event.name);
    // The size is read after the name was added, so the event constants are numbered from 1.
    payloads += QString("export const event%1: Same<HostEvents[\"%2\"], %3> = true;\n")
                    .arg(events.size())
                    .arg(event.name, QString::fromStdString(app::protocol::tsType<Payload>()));
  });
  out += "export const events: Same<keyof HostEvents, " + events.join(" | ") + "> = true;\n" + payloads;
  return out;
}

// The page's protocol file declares exactly the host's methods and events with the same shapes:
// a member renamed, added or retyped on one side only fails here.
TEST(Bridge, ThePageProtocolHasTheHostsShapes) {
  Host host;
  const QFileInfo protocol(ZYRK_PROTOCOL_TS);
  const QDir frontend(protocol.absolutePath() + "/../..");
  const QString node = QStandardPaths::findExecutable("node");
  const QString tsc = frontend.filePath("node_modules/typescript/bin/tsc");
  // Skipped, not failed, where the page's tools are not installed, so the host can be tested
  // alone.
  if (node.isEmpty() || !QFile::exists(tsc)) GTEST_SKIP() << "node or the page's TypeScript is not installed";
  const QDir out(host.temp.filePath("shapes"));
  ASSERT_TRUE(out.mkpath("."));
  // The import path is relative to the folder of the generated script, which lies in the temporary
  // directory.
  QString import = out.relativeFilePath(protocol.absoluteFilePath());
  import.chop(3);  // ".ts"
  QFile script(out.filePath("host_shapes.ts"));
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(hostShapesScript(host.bridge, import).toUtf8());
  // Closed before the compiler starts, so it reads the complete script.
  script.close();
  QProcess check;
  // Joins both output streams, so the failure message below holds everything the compiler wrote.
  check.setProcessChannelMode(QProcess::MergedChannels);
  // Nothing is generated: the type check is the whole test, and its exit code the result.
  check.start(node, {tsc, "--noEmit", "--strict", "--target", "ES2021", "--module", "ESNext", "--moduleResolution",
                     "bundler", "--skipLibCheck", script.fileName()});
  ASSERT_TRUE(check.waitForFinished(120000));
  EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

int main(int argc, char** argv) {
  // Deck pictures are painted with fonts: a (headless) GUI application.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Built after the platform variable is set, since it is read during construction, and a platform
  // chosen by the caller is kept. No exec() follows: the waits inside the tests run the event
  // loop.
  QGuiApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
