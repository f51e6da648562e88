/*
 * Plays a draft between one host engine and three guest engines in memory, then feeds single
 * guests hand-made host messages. On the wire, host output goes straight to the guests, while
 * guest output waits in a queue until `flush` hands it to the host, whose answers may queue more.
 * The clock is a plain number that the tests move. The later tests compare the guest's view before
 * and after a message to tell whether it was taken, ignored or ended the guest's stay.
 */
#include "online/room_guest.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "online/room_host.h"

using namespace zyrk::core;
using namespace zyrk::core::online;

namespace {

// A host engine and guest engines joined by an in-memory wire; guests pick the first card of
// every booster they are shown.
struct Wire {
  std::int64_t now = 1'765'000'000'000;
  Mt19937Real random{3};
  int serial = 0;
  std::unique_ptr<RoomHost> host;
  std::vector<std::unique_ptr<RoomGuest>> guests;
  // Current link of each guest, by its index in `guests`; 0 until `link` first gives it a number.
  std::vector<LinkId> linkOf;
  // Guest messages wait here instead of calling the host at once, so the host is not entered again
  // while its last output is still being handed out.
  std::deque<std::pair<LinkId, Json>> toHost;
  std::vector<Json> hostEvents;
  std::map<std::size_t, std::vector<Json>> guestEvents;
  // Guests, by index, that the host's messages no longer reach, as on a dead connection.
  std::set<std::size_t> away;

  Wire() {
    RoomConfig config;
    config.bots = 0;
    // Three sets in the first three slots make three rounds; the empty slots are not played.
    config.boostersSet = {"40", "50", "50", "", "", ""};
    HostDeps deps{.now = [this] { return now; },
                  .random = [this] { return random.nextNumber(); },
                  .booster =
                      [this](int set) {
                        std::vector<std::string> ids;
                        // The serial runs on across boosters, so every card id of a draft is
                        // unique and a lost or doubled card shows in the counts at the end.
                        for (int i = 0; i < 12; ++i)
                          ids.push_back(std::to_string(set) + "-" + std::to_string(++serial));
                        return ids;
                      },
                  .pick = [](const std::vector<std::string>& ids) { return ids.size() - 1; }};
    host = std::make_unique<RoomHost>("Турнир", config, Identity{"h", "Хозяин"}, deps);
  }
  // Sends to a link that no guest holds now are skipped: after a reconnect the old number leads
  // nowhere. Guests answer through `guestDid`, which only queues.
  void hostDid(const HostOutput& out) {
    for (const auto& [link, message] : out.sends) {
      const auto at = std::ranges::find(linkOf, link);
      if (at == linkOf.end()) continue;
      const auto g = static_cast<std::size_t>(at - linkOf.begin());
      if (!away.contains(g)) guestDid(g, guests[g]->received(message));
    }
    hostEvents.insert(hostEvents.end(), out.events.begin(), out.events.end());
  }
  void guestDid(std::size_t g, const GuestOutput& out) {
    for (const Json& message : out.sends) toHost.emplace_back(linkOf[g], message);
    for (const Json& event : out.events) {
      guestEvents[g].push_back(event);
      // The booster arrives under `cards` in a booster event but under `booster` in a resume, and
      // a returning guest has to pick from it just the same.
      const char* cards = event["event"] == "resume" ? "booster" : "cards";
      if ((event["event"] == "booster" || event["event"] == "resume") && !event[cards].empty())
        toHost.emplace_back(linkOf[g], guests[g]->pickMessage(event["round"], event["pickNo"], 0, event[cards][0]));
    }
    // The view is looked at after every output, so one break can queue more than one ready message
    // from the same guest.
    const Json& view = guests[g]->view();
    if (view["onBreak"] == true && view["phase"] == "drafting")
      toHost.emplace_back(linkOf[g], guests[g]->breakReadyMessage());
  }
  void flush() {
    // Each message leaves the queue before the host sees it, since the guests' reactions to the
    // host's answer append new ones. The loop ends when nobody has more to say.
    while (!toHost.empty()) {
      auto [link, message] = toHost.front();
      toHost.pop_front();
      hostDid(host->received(link, message));
    }
  }
  // Gives the guest a new link number and sends its hello, both for the first connection and for a
  // return; `linkOf` must already have an entry for it. The counter is static, so numbers are not
  // reused, even between wires.
  LinkId link(std::size_t g) {
    static LinkId next = 100;
    linkOf[g] = ++next;
    guestDid(g, guests[g]->joined());
    flush();
    return linkOf[g];
  }
  void addGuest(const std::string& uuid) {
    guests.push_back(std::make_unique<RoomGuest>("Турнир", Identity{uuid, "Игрок " + uuid}, [this] { return now; }));
    linkOf.push_back(0);
    link(guests.size() - 1);
  }
  // The host picks the first card whenever it may.
  void hostPicks() {
    const Json& room = host->state();
    // Seat 0 is the host's own. With an empty card id the index alone decides, here the first
    // card.
    if (room["phase"] == "drafting" && room["onBreak"] == false && room["pending"][0] == true)
      hostDid(host->localPick(0, ""));
    if (room["phase"] == "drafting" && room["onBreak"] == true) hostDid(host->localBreakReady());
    flush();
  }
};

}  // namespace

TEST(RoomOnAWire, AFullDraftWithAGuestThatDropsOutAndComesBack) {
  Wire wire;
  for (const char* uuid : {"a", "b", "c"}) wire.addGuest(uuid);
  // The host sits in seat 0, so the third guest has seat 3 and the total is 4.
  EXPECT_EQ(wire.guests[2]->view()["mySeat"], 3);
  EXPECT_EQ(wire.guests[0]->view()["total"], 4);
  wire.hostDid(wire.host->startDraft());
  wire.flush();
  EXPECT_EQ(wire.guestEvents[0].front()["event"], "start");

  // The step limit turns a stalled draft into a failed phase check below instead of an endless
  // loop.
  for (int step = 0; step < 200 && wire.host->phase() == "drafting"; ++step) {
    if (step == 5) {
      // Guest b's connection drops in the middle of round 0 …
      wire.away.insert(1);
      // The guest is already marked away, so nothing the host sends about the closing reaches it;
      // it learns of the loss by itself through `hostUnreachable`.
      wire.hostDid(wire.host->linkClosed(wire.linkOf[1]));
      EXPECT_EQ(wire.guests[1]->hostUnreachable(false).events.front()["event"], "host_gone");
    }
    if (step == 7) {
      // … and comes back two steps later to the same seat with its picks.
      wire.away.erase(1);
      // Marks where the new events begin: the first one after the return must be the resume.
      const std::size_t before = wire.guestEvents[1].size();
      wire.link(1);
      EXPECT_EQ(wire.guests[1]->view()["mySeat"], 2);
      EXPECT_EQ(wire.guests[1]->view()["hostGone"], false);
      EXPECT_EQ(wire.guestEvents[1].at(before)["event"], "resume");
    }
    // One second a step, so guest b is away for two seconds of the host's clock.
    wire.now += 1000;
    wire.hostDid(wire.host->tick());
    wire.flush();
    wire.hostPicks();
  }
  ASSERT_EQ(wire.host->phase(), "finished");

  // A multiset keeps duplicates: 4 seats × 36 cards make 144 entries, and the same count in a
  // plain set shows that they are all different.
  std::multiset<std::string> all;
  for (const Json& seat : wire.host->state()["seats"]) {
    std::size_t count = 0;
    for (const Json& round : seat["picks"]) {
      count += round.size();
      for (const Json& id : round) all.insert(id.get<std::string>());
    }
    EXPECT_EQ(count, 36u);  // 12 × 3 rounds
  }
  EXPECT_EQ(all.size(), 144u);
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), 144u);  // none lost, none twice

  for (std::size_t g = 0; g < 3; ++g) {
    const Json& finish = wire.guestEvents[g].back();
    ASSERT_EQ(finish["event"], "finish");
    EXPECT_EQ(finish["own_cards"].size(), 36u);
    EXPECT_EQ(finish["their_cards"].size(), 3u);
    EXPECT_EQ(finish["names"].size(), 3u);
    EXPECT_EQ(finish["draft_key"], wire.hostEvents.back()["draft_key"]);
    EXPECT_EQ(wire.guests[g]->view()["phase"], "finished");
  }
}

TEST(RoomGuestSide, RejectsAndViewUpdates) {
  std::int64_t now = 1000;
  const auto guest = [&] { return RoomGuest("k", Identity{"u", "Я"}, [&now] { return now; }); };
  // A version reject is read whatever version it carries itself, or the guest could not learn
  // which side is outdated: `hostV` 1 blames the organiser's program, 3 the guest's own.
  const struct {
    Json message;
    const char* error;
    const char* reason;
  } rejects[] = {
      {Json::parse(R"({"v":2,"t":"reject","reason":"full"})"), "Комната заполнена (16 игроков)", "full"},
      {Json::parse(R"({"v":2,"t":"reject","reason":"kicked"})"), "Организатор исключил вас из комнаты", "kicked"},
      {Json::parse(R"({"v":1,"t":"reject","reason":"version","hostV":1})"),
       "У организатора устаревшая версия приложения — ему нужно обновиться", "version"},
      {Json::parse(R"({"v":3,"t":"reject","reason":"version","hostV":3})"),
       "Ваша версия приложения устарела для этой комнаты — обновитесь", "version"},
  };
  for (const auto& r : rejects) {
    RoomGuest g = guest();
    (void)g.joined();
    const GuestOutput out = g.received(r.message);
    EXPECT_TRUE(g.stopped()) << r.reason;
    EXPECT_TRUE(out.deleteGuestKey);
    EXPECT_EQ(g.view()["error"], r.error);
    EXPECT_EQ(out.events.front()["reason"], r.reason);
    // A stopped guest raises no events for what still arrives.
    EXPECT_TRUE(g.received(Json::parse(R"({"v":2,"t":"lobby","total":5})")).events.empty());
  }

  RoomGuest g = guest();
  EXPECT_EQ(g.joined().sends.front()["t"], "hello");
  // True means that the room was not found, which sets the error. With false, as below, a joined
  // guest has lost its link and goes back to connecting without an error.
  g.hostUnreachable(true);
  EXPECT_EQ(g.view()["error"], "Комната не найдена. Проверьте ключ — или организатор ещё не открыл комнату.");
  // Joined again, the error is gone; a link lost in the lobby is a connection under way again.
  (void)g.joined();
  EXPECT_EQ(g.view()["error"], nullptr);
  EXPECT_EQ(g.view()["connecting"], false);
  g.hostUnreachable(false);
  EXPECT_EQ(g.view()["connecting"], true);
  EXPECT_EQ(g.view()["error"], nullptr);
  // The host sends the time left, not a point in time, so the guest adds its own clock: 1000 +
  // 5000 = 6000.
  g.received(Json::parse(R"({"v":2,"t":"status","players":[],"remainMs":5000,"paused":false})"));
  EXPECT_EQ(g.view()["deadline"], 6000);
  // A paused room has no deadline, so that becomes 0 and the time left is kept in a member of its
  // own.
  g.received(Json::parse(R"({"v":2,"t":"status","players":[],"remainMs":4000,"paused":true})"));
  EXPECT_EQ(g.view()["deadline"], 0);
  EXPECT_EQ(g.view()["pausedRemainMs"], 4000);
  g.received(Json::parse(R"({"v":2,"t":"break","round":0,"remainMs":60000,"ready":1,"total":3})"));
  EXPECT_EQ(g.view()["onBreak"], true);
  EXPECT_EQ(g.view()["breakTotal"], 3);
  EXPECT_TRUE(g.received(Json::parse(R"({"v":1,"t":"booster"})")).events.empty());  // other versions are ignored
}

TEST(RoomGuestSide, AHostMessageWithAWronglyTypedMemberChangesNothing) {
  std::int64_t now = 1000;
  // Each message has a bad member: one of the wrong type, or in one booster a `remainMs` of the
  // largest signed 64-bit number, which would overflow when added to the clock.
  const char* const messages[] = {
      R"({"v":2,"t":"welcome","seat":"1","roster":[],"phase":"lobby"})",
      R"({"v":2,"t":"welcome","seat":1,"roster":[{"seat":0,"name":5}],"phase":"lobby"})",
      R"({"v":2,"t":"lobby","roster":[],"bots":"7","total":8})",
      R"({"v":2,"t":"start","config":[],"players":2,"seat":1})",
      R"({"v":2,"t":"booster","round":0,"pickNo":0,"cards":"abc","own_cards":[],"remainMs":1000})",
      R"({"v":2,"t":"booster","round":0,"pickNo":0,"cards":[],"own_cards":[],"remainMs":9223372036854775807})",
      R"({"v":2,"t":"break","round":0,"remainMs":1000,"ready":true,"total":3})",
      R"({"v":2,"t":"status","players":[],"remainMs":1000,"paused":"yes"})",
      R"({"v":2,"t":"resume","seat":1,"round":0,"pickNo":0,"own_cards":[],"booster":[],"remainMs":5,"phase":7})",
      R"({"v":2,"t":"finish","draft_key":"k","roster":{},"own_cards":[]})",
      R"({"v":2,"t":"reject","reason":["full"]})",
  };
  for (const char* text : messages) {
    SCOPED_TRACE(text);
    RoomGuest guest("k", Identity{"u", "Я"}, [&now] { return now; });
    (void)guest.joined();
    // A copy, not a reference: the comparison needs the view as it was before the message.
    const Json before = guest.view();
    const GuestOutput out = guest.received(Json::parse(text));
    EXPECT_EQ(guest.view(), before);
    EXPECT_TRUE(out.events.empty());
    EXPECT_TRUE(out.sends.empty());
    EXPECT_FALSE(guest.stopped());
  }
}

namespace {
// Takes the message by value, so the shared base message stays as it was and calls can be nested
// to change two members.
Json withMember(Json message, const char* key, Json value) {
  message[key] = std::move(value);
  return message;
}
// The ids are all equal, which is enough to test the bounds on their count and their length.
Json ids(std::size_t count, std::size_t length = 5) {
  return Json(std::vector<std::string>(count, std::string(length, '1')));
}
// Seats are numbered from 0 without gaps, so a roster of 16 ends at seat 15, the last one a room
// can have.
Json roster(std::size_t seats) {
  std::vector<RosterEntry> entries;
  for (std::size_t seat = 0; seat < seats; ++seat)
    entries.push_back({.seat = static_cast<std::int64_t>(seat), .name = "Игрок"});
  Json out = Json::array();
  for (const RosterEntry& entry : entries) out.push_back(entry.toJson());
  return out;
}
}  // namespace

TEST(RoomGuestSide, AHostMessagePastTheRoomsBoundsBuildsNothing) {
  // This is the largest start that is accepted: 16 players, with the guest in the last seat, 15.
  // The cases below alter copies of it and of the other base messages.
  const Json start = Start{.config = {.variant = "draft", .showScore = "0", .method = "motd", .boostersSet = {"40"}},
                           .players = 16,
                           .seat = 15}
                         .toJson();
  const Json booster = Booster{.round = 0, .pickNo = 0, .cards = {"1"}, .ownCards = {}, .remainMs = 5000}.toJson();
  const Json resume = Resume{.seat = 1, .round = 0, .pickNo = 0, .remainMs = 5000, .phase = "drafting"}.toJson();
  const Json finish = Finish{.draftKey = "k", .roster = {}, .ownCards = {"1"}}.toJson();
  const Json welcome = Welcome{.seat = 1, .roster = {}, .phase = "lobby"}.toJson();
  const Json lobby = Lobby{.roster = {}, .bots = 1, .total = 2}.toJson();
  Json config = start["config"];
  config["boosters_set"] = ids(17, 2);
  Json slots = Json::array({nullptr, nullptr, nullptr, nullptr, nullptr});
  // Taken changes the view. Dropped leaves the view as it was and the guest goes on. Stopped ends
  // the guest with the invalid-room error. In the table a bad welcome, lobby or start stops the
  // guest, while a bad booster, resume, finish, status or break is dropped.
  enum Outcome { Taken, Dropped, Stopped };
  const struct {
    const char* label;
    Json message;
    Outcome outcome;
  } cases[] = {
      {"a start of 16 seats", start, Taken},
      {"a start of 2147483647 seats", withMember(start, "players", 2147483647), Stopped},
      {"a start of ten million seats", withMember(start, "players", 10'000'000), Stopped},
      {"a start of 17 seats", withMember(start, "players", 17), Stopped},
      {"a start of no seats", withMember(withMember(start, "players", 0), "seat", 0), Stopped},
      {"a start for a seat past the seats", withMember(start, "seat", 16), Stopped},
      {"a start of 17 set slots", withMember(start, "config", config), Stopped},
      {"a welcome to seat 16", withMember(welcome, "seat", 16), Stopped},
      {"a welcome of 17 seats", withMember(welcome, "roster", roster(17)), Stopped},
      {"a lobby of 16 seats", withMember(lobby, "roster", roster(16)), Taken},
      {"a lobby of a thousand", withMember(lobby, "total", 1000), Stopped},
      {"a booster", booster, Taken},
      {"a booster of round 5", withMember(booster, "round", 5), Dropped},
      {"a booster at pick 64", withMember(booster, "pickNo", 64), Dropped},
      {"a booster of 65 cards", withMember(booster, "cards", ids(65)), Dropped},
      {"a booster of 64 cards", withMember(booster, "cards", ids(64)), Taken},
      {"a booster with a card id of 65 characters", withMember(booster, "cards", ids(1, 65)), Dropped},
      {"a booster with 257 picks", withMember(booster, "own_cards", ids(257)), Dropped},
      {"a booster with its log",
       withMember(booster, "log", Json::array({PickRecord{.booster = {"1"}, .taken = "1"}.toJson()})), Taken},
      {"a booster with a log of 257 picks",
       withMember(booster, "log", Json(std::vector<Json>(257, PickRecord{.booster = {"1"}, .taken = "1"}.toJson()))),
       Dropped},
      {"a resume", resume, Taken},
      {"a resume of seat 2^53", withMember(resume, "seat", kMaxWireNumber), Dropped},
      {"a resume of a booster of 100000 cards", withMember(resume, "booster", ids(100'000, 1)), Dropped},
      {"a finish", finish, Taken},
      {"a finish of 17 other seats", withMember(finish, "their_cards", Json(std::vector<Json>(17, ids(1)))), Dropped},
      {"a finish of 5 slots", withMember(finish, "last_boosters", slots), Dropped},
      {"a finish with a slot of 17 boosters",
       withMember(finish, "last_boosters", Json::array({Json(std::vector<Json>(17, ids(1))), nullptr})), Dropped},
      {"a status of 17 players", Status{.players = std::vector<PlayerEntry>(17), .remainMs = 1000}.toJson(), Dropped},
      {"a break of 17 ready", Break{.round = 0, .remainMs = 1000, .ready = 17, .total = 3}.toJson(), Dropped},
  };
  std::int64_t now = 1000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RoomGuest guest("k", Identity{"u", "Я"}, [&now] { return now; });
    (void)guest.joined();
    const Json before = guest.view();
    const GuestOutput out = guest.received(c.message);
    EXPECT_EQ(guest.stopped(), c.outcome == Stopped);
    if (c.outcome == Taken) {
      EXPECT_NE(guest.view(), before);
      continue;
    }
    for (const Json& event : out.events) EXPECT_EQ(event["event"], "rejected");
    if (c.outcome == Dropped) {
      EXPECT_EQ(guest.view(), before);
      EXPECT_TRUE(out.events.empty());
      // The guest goes on: the host's next message is taken.
      guest.received(booster);
      // The unaltered booster has 5000 ms left at clock 1000, hence 6000.
      EXPECT_EQ(guest.view()["deadline"], 6000);
    } else {
      EXPECT_EQ(guest.view()["error"], std::string(kInvalidRoomText));
      // Still the lobby: nothing of the refused message was applied before the guest stopped.
      EXPECT_EQ(guest.view()["phase"], "lobby");
      EXPECT_TRUE(out.deleteGuestKey);
      ASSERT_EQ(out.events.size(), 1u);
      EXPECT_EQ(out.events[0]["reason"], "invalid");
    }
  }
}

// A program started again learns its round from the host's "resume": its next pick is for that
// round, not for the first (the host ignores a pick for another round).
TEST(RoomGuestSide, AResumeSetsTheRoundOfTheNextPick) {
  std::int64_t now = 1000;
  RoomGuest guest("k", Identity{"u", "Я"}, [&now] { return now; });
  (void)guest.joined();
  // This guest has heard no start, so round 2 can come only from this message.
  const GuestOutput out = guest.received(
      Resume{.seat = 1, .round = 2, .pickNo = 3, .booster = {"1"}, .remainMs = 5000, .phase = "drafting"}.toJson());
  ASSERT_EQ(out.events.size(), 1u);
  EXPECT_EQ(guest.view()["round"], 2);
}
