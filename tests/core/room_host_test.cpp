/*
 * Drives a room host through whole drafts on a clock the tests move, without a network. The
 * fixture hands the host messages as if they came from numbered links, and `take` files the
 * output: messages by link, links to drop, events, and whether a snapshot was to be saved or
 * deleted. Tests then read the host's state back as JSON. The lobby and draft tests follow the
 * normal course, while the guard tests bring malformed messages, repeated uuids, lost links and
 * edited snapshots and check that the room keeps its state.
 */
#include "online/room_host.h"

#include <gtest/gtest.h>

#include "online/room_guest.h"
#include "online/room_protocol.h"

using namespace zyrk::core;
using namespace zyrk::core::online;

namespace {

// A room on a fake clock with boosters of `size` numbered cards; the computer takes the first.
struct Room {
  std::int64_t now = 1'765'000'000'000;
  Mt19937Real random{7};
  int serial = 0;
  // Cards in a booster and so picks in a round. It is read when a booster is made, so a test sets
  // it after construction but before `startDraft`.
  std::size_t size = 3;
  std::map<LinkId, std::vector<Json>> inbox;
  std::vector<LinkId> dropped;
  std::vector<Json> events;
  // Both stay true once set: they tell whether it has happened at all, not whether the last action
  // did it.
  bool saved = false, deleted = false;
  LinkId nextLink = 1;
  std::unique_ptr<RoomHost> host;

  // The callbacks read the fixture when they are called, so a test that changes `now` or `size`
  // changes what the host gets from then on.
  HostDeps deps() {
    return {.now = [this] { return now; },
            .random = [this] { return random.nextNumber(); },
            .booster =
                [this](int set) {
                  std::vector<std::string> ids;
                  for (std::size_t i = 0; i < size; ++i)
                    ids.push_back(std::to_string(set) + "-" + std::to_string(++serial));
                  return ids;
                },
            .pick = [](const std::vector<std::string>&) { return std::size_t{0}; }};
  }
  explicit Room(RoomConfig config = {}) {
    // Slots 0 and 2 hold sets and slot 1 is empty, so a draft has two rounds.
    if (config.boostersSet.empty()) config.boostersSet = {"40", "", "50", "", "", ""};
    host = std::make_unique<RoomHost>("Ключ Комнаты", config, Identity{"host-uuid", "Хозяин"}, deps());
  }
  // The host only returns what it wants done, so a test that looks at messages or events must pass
  // the output through here. Drops are merely recorded: the link stays open for the host until the
  // test calls `linkClosed`.
  void take(const HostOutput& out) {
    for (const auto& [link, message] : out.sends) inbox[link].push_back(message);
    dropped.insert(dropped.end(), out.drops.begin(), out.drops.end());
    events.insert(events.end(), out.events.begin(), out.events.end());
    saved = saved || out.saveSnapshot;
    deleted = deleted || out.deleteSnapshot;
  }
  // Says hello on a fresh link and returns that link even when the host refuses it, so a test can
  // look up the reject.
  LinkId join(const std::string& uuid, const std::string& name = "Игрок") {
    const LinkId link = nextLink++;
    take(host->received(link, Json{{"v", 2}, {"t", "hello"}, {"uuid", uuid}, {"name", name}}));
    return link;
  }
  // Searches from the newest message back and returns null if the link got none of that type. The
  // lookup adds an empty inbox for an unknown link, so a check that the whole inbox is empty must
  // come before it.
  Json last(LinkId link, const std::string& type) {
    for (auto it = inbox[link].rbegin(); it != inbox[link].rend(); ++it)
      if ((*it)["t"] == type) return *it;
    return Json();
  }
  // The round and pick number come from the host's present state, so the pick is always for the
  // current step. With `card` left empty the index alone decides.
  void pick(LinkId link, std::size_t index, std::string card = "") {
    const Json& room = host->state();
    take(host->received(link, Json{{"v", 2},
                                   {"t", "pick"},
                                   {"round", room["round"]},
                                   {"pickNo", room["pickNo"]},
                                   {"index", index},
                                   {"card_id", card}}));
  }
  // A reference into the live state: copy the result to compare a booster with what follows a
  // pick.
  const Json& queue(std::size_t seat) { return host->state()["queues"][seat]; }
  // Moves in steps of at most a second with a tick after each one: 2500 ms make steps of 1000,
  // 1000 and 500. A single big jump would be taken for sleep and push the deadline back instead of
  // letting it run out.
  void advanceClock(std::int64_t ms) {
    for (std::int64_t left = ms; left > 0; left -= 1000) {
      now += std::min<std::int64_t>(1000, left);
      take(host->tick());
    }
  }
};

RoomConfig config(int bots, const std::string& mode = "", bool referee = false) {
  RoomConfig c;
  c.bots = bots;
  c.showScore = mode;
  c.referee = referee;
  c.boostersSet = {"40", "", "50", "", "", ""};
  return c;
}

}  // namespace

TEST(RoomLobby, SeatsNamesAndRejects) {
  // Seven bots are asked for, but the host and 14 guests leave room for only one of them in 16
  // seats.
  Room full(config(7));
  for (int i = 1; i <= 14; ++i) full.join("u" + std::to_string(i));
  const auto bots = [&] {
    return std::ranges::count_if(full.host->state()["seats"], [](const Json& s) { return s["kind"] == "bot"; });
  };
  EXPECT_EQ(full.host->state()["seats"].size(), 16u);  // 15 people and 1 bot
  EXPECT_EQ(bots(), 1);
  const LinkId fifteenth = full.join("u15");
  EXPECT_EQ(full.host->state()["seats"].size(), 16u);  // the bot gave way
  EXPECT_EQ(bots(), 0);
  // The newcomer gets the number of the seat the bot had, the last of the 16.
  EXPECT_EQ(full.last(fifteenth, "welcome")["seat"], 15);
  const LinkId seventeenth = full.join("u16");
  EXPECT_EQ(full.last(seventeenth, "reject")["reason"], "full");
  EXPECT_EQ(full.dropped.back(), seventeenth);
  full.take(full.host->linkClosed(fifteenth));  // a human leaves: a bot comes back
  EXPECT_EQ(bots(), 1);
  EXPECT_EQ(full.host->state()["seats"].back()["kind"], "bot");

  Room names(config(0));
  names.join("a", "Аня");
  // Without its spaces and exclamation marks this is the first guest's name again, so a number is
  // added to tell them apart.
  const LinkId second = names.join("b", "  Аня!! ");
  EXPECT_EQ(names.host->state()["seats"][2]["name"], "Аня (2)");
  EXPECT_EQ(names.last(second, "lobby")["total"], 3);
  // The host's own uuid is refused as a guest, so one identity cannot hold two seats.
  EXPECT_EQ(names.last(names.join("host-uuid"), "reject")["reason"], "self");
  // A link number not used so far; the hello is sent by hand because `join` writes version 2.
  const LinkId old = names.nextLink;
  names.take(names.host->received(old, Json{{"v", 1}, {"t", "hello"}, {"uuid", "c"}}));
  EXPECT_EQ(names.last(old, "reject")["reason"], "version");
  EXPECT_EQ(names.last(old, "reject")["hostV"], 2);
  EXPECT_EQ(names.host->state()["seats"].size(), 3u);  // nothing else changed

  // Runs of white space shrink to one space, and signs such as angle brackets go. A value that is
  // not text, or has nothing left, becomes the default name, and a longer name is cut to 24
  // characters.
  EXPECT_EQ(sanitiseName(Json("  Вася\t  Пупкин <script> ёЁ ")), "Вася Пупкин script ёЁ");
  EXPECT_EQ(sanitiseName(Json(42)), "Игрок");
  EXPECT_EQ(sanitiseName(Json("!!!")), "Игрок");
  EXPECT_EQ(sanitiseName(Json(std::string(30, 'x'))), std::string(24, 'x'));
}

TEST(RoomLobby, StartConditionAndReconnection) {
  Room referee(config(3, "", true));
  EXPECT_FALSE(referee.host->canStart());  // a referee with computer seats only
  const LinkId guest = referee.join("g1", "Гость");
  // The referee does not play, so it takes one real guest besides the three bots before the draft
  // can start.
  EXPECT_TRUE(referee.host->canStart());

  const Json seat = referee.last(guest, "welcome")["seat"];
  referee.take(referee.host->startDraft());
  EXPECT_EQ(referee.host->phase(), "drafting");
  EXPECT_EQ(referee.last(guest, "start")["seat"], seat);
  // Once the draft runs, a new uuid is refused, while `g1` gets its old seat back on a new link as
  // soon as the old link is closed.
  EXPECT_EQ(referee.last(referee.join("new"), "reject")["reason"], "started");
  referee.take(referee.host->linkClosed(guest));
  const LinkId back = referee.join("g1", "Гость");
  EXPECT_EQ(referee.last(back, "welcome")["seat"], seat);
  EXPECT_EQ(referee.last(back, "resume")["round"], 0);
  EXPECT_TRUE(referee.host->state()["seats"][seat.get<std::size_t>()]["connected"]);
}

TEST(RoomDraft, PickTimesPassingAndTheFinish) {
  Room tournament(config(3, "2"));
  // Mode 2 starts at 60 s and takes off 5 s a pick, down to 20 s: pick 8 has 60 − 8 × 5 = 20, and
  // later picks stay there.
  const std::int64_t expected[] = {60000, 55000, 50000, 45000, 40000, 35000, 30000, 25000, 20000, 20000, 20000};
  for (int p = 0; p < 11; ++p) EXPECT_EQ(tournament.host->pickTime(p), expected[p]) << p;

  Room four(config(0));
  four.size = 2;
  const LinkId a = four.join("a"), b = four.join("b"), c = four.join("c");
  four.take(four.host->startDraft());
  // Copied, because the picks below change the queues.
  const Json seatTwo = four.queue(2);
  four.pick(a, 0);
  // Guest b sits in seat 2 and takes card 1 of two, so card 0 is the one handed on.
  four.pick(b, 1);
  four.pick(c, 0);
  // The host is the last of the four to pick, and that completes the step: only then do the
  // boosters move on.
  four.take(four.host->localPick(0, ""));
  // Round 0 passes from seat 2 to seat 1.
  EXPECT_EQ(four.queue(1), Json::array({seatTwo[0]}));
  // One card is left in each booster, so this step empties them and ends the round.
  for (LinkId l : {a, b, c}) four.pick(l, 0);
  four.take(four.host->localPick(0, ""));
  EXPECT_TRUE(four.host->state()["onBreak"]);
  for (LinkId l : {a, b, c}) four.take(four.host->received(l, Json{{"v", 2}, {"t", "break_ready"}}));
  EXPECT_TRUE(four.host->state()["onBreak"]);  // the host is not ready yet
  four.take(four.host->localBreakReady());
  EXPECT_FALSE(four.host->state()["onBreak"]);
  EXPECT_EQ(four.host->state()["round"], 1);
  // Copied again before the picks. Guest a takes card 0 of this booster, so card 1 must turn up in
  // seat 2, the opposite way to round 0.
  const Json seatOne = four.queue(1);
  for (LinkId l : {a, b, c}) four.pick(l, 0);
  four.take(four.host->localPick(0, ""));
  // Round 1 passes from seat 1 to seat 2.
  EXPECT_EQ(four.queue(2), Json::array({seatOne[1]}));
  for (LinkId l : {a, b, c}) four.pick(l, 0);
  four.take(four.host->localPick(0, ""));
  EXPECT_EQ(four.host->phase(), "finished");
  EXPECT_TRUE(four.deleted);

  // Every seat has 2 × 2 picks, and no card is lost or doubled.
  std::set<std::string> all;
  for (const Json& seat : four.host->state()["seats"]) {
    std::size_t count = 0;
    for (const Json& round : seat["picks"]) {
      count += round.size();
      for (const Json& id : round) all.insert(id.get<std::string>());
    }
    EXPECT_EQ(count, 4u);
  }
  // 4 seats × 2 rounds × 2 cards make 16 different ids.
  EXPECT_EQ(all.size(), 16u);
  const Json finish = four.last(a, "finish");
  EXPECT_EQ(finish["draft_key"].get<std::string>().size(), 64u);
  EXPECT_EQ(finish["their_cards"].size(), 3u);
  // The entries follow the configured slots: slot 0 holds one booster for each of the four seats,
  // and slot 1 has no set, so it is null.
  EXPECT_EQ(finish["last_boosters"][0].size(), 4u);
  EXPECT_TRUE(finish["last_boosters"][1].is_null());
  EXPECT_EQ(four.events.back()["event"], "finish");
  // A guest saying hello after the finish (on a new link, the old one gone) gets the same key.
  four.take(four.host->linkClosed(a));
  EXPECT_EQ(four.last(four.join("a"), "finish")["draft_key"], finish["draft_key"]);
}

// After a finished draft the same room opens its lobby again, keeps its people and their seats,
// says what blocks a start, and plays a second draft that is a tournament of its own.
TEST(RoomDraft, DraftAfterDraftInOneRoom) {
  Room room(config(0));
  // With one card in a booster each round is a single pick, so a draft is two picks with a break
  // between them.
  room.size = 1;
  EXPECT_EQ(room.host->startBlocker(), "Нужны хотя бы два участника: пригласите друга или добавьте ботов.");
  const LinkId a = room.join("a", "Аня");
  EXPECT_EQ(room.host->startBlocker(), "");
  EXPECT_TRUE(room.host->reopenLobby().sends.empty());  // no draft yet: nothing to reopen
  EXPECT_EQ(room.host->phase(), "lobby");
  // Plays both rounds and returns the key from the guest's newest finish. Only the first round is
  // followed by a break, and both people have to end it; after the second round the draft is
  // finished.
  const auto playDraft = [&] {
    room.take(room.host->startDraft());
    EXPECT_EQ(room.host->startBlocker(), "Турнир уже идёт.");
    EXPECT_TRUE(room.host->reopenLobby().sends.empty());  // not while drafting
    for (int round = 0; round < 2; ++round) {
      room.pick(a, 0);
      room.take(room.host->localPick(0, ""));
      if (room.host->state()["onBreak"]) {
        room.take(room.host->received(a, Json{{"v", 2}, {"t", "break_ready"}}));
        room.take(room.host->localBreakReady());
      }
    }
    EXPECT_EQ(room.host->phase(), "finished");
    return room.last(a, "finish")["draft_key"];
  };
  const Json firstKey = playDraft();
  EXPECT_EQ(room.host->startBlocker(), "Турнир закончен: для следующего выберите «Новый турнир» в меню.");
  EXPECT_FALSE(room.host->canStart());

  // Emptied so that the lobby found below must be the one sent by reopening, not one from the
  // first join.
  room.inbox[a].clear();
  room.take(room.host->reopenLobby());
  EXPECT_EQ(room.host->phase(), "lobby");
  EXPECT_TRUE(room.host->canStart());
  const Json lobby = room.last(a, "lobby");
  ASSERT_TRUE(lobby.is_object());
  EXPECT_EQ(lobby["roster"].size(), 2u);
  EXPECT_EQ(lobby["roster"][1]["name"], "Аня");
  // The names and seats stay, but the picks of the first draft must be gone or they would mix with
  // those of the second.
  for (const Json& seat : room.host->state()["seats"]) EXPECT_EQ(seat["picks"], Json::array());

  const Json secondKey = playDraft();
  EXPECT_NE(secondKey, firstKey);
  EXPECT_EQ(secondKey.get<std::string>().size(), 64u);

  // The guest's side: the lobby after its finish puts it back in the room, to be kept.
  RoomGuest guest("Ключ Комнаты", Identity{"a", "Аня"}, [] { return std::int64_t{0}; });
  guest.joined();
  guest.received(room.last(a, "finish"));
  EXPECT_EQ(guest.view()["phase"], "finished");
  // The second draft has finished the room again, so it can be reopened once more. This time the
  // lobby goes to a real guest engine that has just taken the finish.
  room.take(room.host->reopenLobby());
  const GuestOutput back = guest.received(room.last(a, "lobby"));
  EXPECT_EQ(guest.view()["phase"], "lobby");
  EXPECT_TRUE(back.saveGuestKey);
}

TEST(RoomDraft, RefereeNeverPicksAndSeesEverything) {
  Room room(config(2, "2", true));
  room.size = 2;
  const LinkId guest = room.join("g");
  room.take(room.host->startDraft());
  EXPECT_TRUE(room.queue(0).empty());
  EXPECT_FALSE(room.host->state()["pending"][0]);
  // Two rounds of two picks and one break make five steps; the limit of eight keeps a stalled room
  // from looping for ever.
  for (int step = 0; step < 8 && room.host->phase() == "drafting"; ++step) {
    if (room.host->state()["onBreak"]) {
      // The guest's ready is the only one sent, and the draft goes on: the referee is not waited
      // for.
      room.take(room.host->received(guest, Json{{"v", 2}, {"t", "break_ready"}}));
      continue;
    }
    room.pick(guest, 0);
    if (room.host->phase() == "drafting") {
      EXPECT_TRUE(room.queue(0).empty());
    }
  }
  EXPECT_EQ(room.host->phase(), "finished");
  for (const Json& round : room.host->state()["seats"][0]["picks"]) EXPECT_TRUE(round.empty());
  const Json& event = room.events.back();
  EXPECT_EQ(event["their_cards"].size(), 3u);  // the referee sees every playing seat
  EXPECT_TRUE(event["own_cards"].empty());
  EXPECT_FALSE(room.last(guest, "finish").contains("their_cards"));  // mode "2" keeps it back
}

TEST(RoomDraft, GracesBreaksByTimeStaleIndexAndRestore) {
  Room room(config(0));
  const LinkId a = room.join("a");
  room.take(room.host->startDraft());
  // A stale index still takes the named card.
  const Json named = room.queue(1)[2];
  // Index 0 and the id of card 2 disagree, and the id wins. This matters when the guest's list is
  // in another order than the host's.
  room.pick(a, 0, named);
  EXPECT_EQ(room.host->state()["seats"][1]["picks"][0], Json::array({named}));

  room.take(room.host->localPick(0, ""));  // next step
  room.take(room.host->linkClosed(a));
  // Ten seconds, then six more: the computer steps in between the two checks. The host has not
  // picked yet, so the step itself stays open all the while.
  room.advanceClock(10000);
  EXPECT_TRUE(room.host->state()["pending"][1]);  // within the grace
  room.advanceClock(6000);
  EXPECT_FALSE(room.host->state()["pending"][1]);  // grace over: the computer picked

  // The computer keeps picking for the absent player; the last pick of the round starts a
  // break, whose time runs out with nobody ready.
  room.take(room.host->localPick(0, ""));
  // The clock has not moved since the last step: with the grace already over, the computer picks
  // for the absent player as soon as a new step begins.
  EXPECT_FALSE(room.host->state()["pending"][1]);
  room.take(room.host->localPick(0, ""));
  EXPECT_TRUE(room.host->state()["onBreak"]);
  EXPECT_EQ(room.host->state()["seats"][1]["picks"][0].size(), 3u);
  // Taken before the break's time runs out below, so the restored room is still on its break.
  const std::string snapshot = room.host->state().dump();
  room.advanceClock(room.host->breakTime() + 1000);
  EXPECT_FALSE(room.host->state()["onBreak"]);
  EXPECT_EQ(room.host->state()["round"], 1);

  // A restore from the break starts a whole new break time.
  const auto restored = RoomHost::readSnapshot(snapshot);
  ASSERT_TRUE(restored);
  EXPECT_FALSE((*restored)["seats"][1]["connected"]);
  Room again(config(0));
  // This second room lends its clock and callbacks; the host under test is built from the
  // snapshot, not the one inside the fixture.
  again.now = room.now;
  RoomHost host("Ключ Комнаты", Identity{"host-uuid", "Хозяин"}, again.deps(), *restored);
  again.take(host.resumeRestored());
  EXPECT_TRUE(host.state()["onBreak"]);
  // The deadline is counted anew from the present clock, so time that passed while the room was
  // closed costs the players nothing.
  EXPECT_EQ(host.state()["deadlineAt"], again.now + host.breakTime());
  EXPECT_EQ(again.events.back()["event"], "resume");
  // A snapshot without seats and one that is not complete JSON are both refused, with no room
  // built from them.
  EXPECT_FALSE(RoomHost::readSnapshot(R"({"v":2,"seats":[],"all_boosters":[]})"));
  EXPECT_FALSE(RoomHost::readSnapshot("{"));
}

TEST(RoomDraft, SleepDoesNotCountAndPauseFreezes) {
  Room room(config(1));
  room.take(room.host->startDraft());
  const std::int64_t deadline = room.host->state()["deadlineAt"];
  room.now += 60000;  // the machine slept for a minute
  // A single tick finds the clock 60 s further on and moves the deadline by the same 60 s, so the
  // player keeps the time that was left.
  room.take(room.host->tick());
  EXPECT_EQ(room.host->state()["deadlineAt"], deadline + 60000);
  // The time left when the pause begins; it must come back unchanged however long the pause lasts.
  const std::int64_t frozen = deadline + 60000 - room.now;
  room.take(room.host->pauseTimer());
  EXPECT_TRUE(room.host->paused());
  EXPECT_EQ(room.host->state()["deadlineAt"], 0);
  // Twice the pick time would have ended the pick if the clock still counted.
  room.advanceClock(room.host->pickTime(0) * 2);
  EXPECT_TRUE(room.host->state()["pending"][0]);   // no time runs out while paused
  EXPECT_EQ(room.host->pausedRemainMs(), frozen);  // what the referee's own clock shows
  room.take(room.host->resumeTimer());
  EXPECT_EQ(room.host->state()["deadlineAt"], room.now + frozen);  // the same time left as at the pause
  EXPECT_EQ(room.host->pausedRemainMs(), 0);
}

namespace {

// A draft under way with guest "a" in seat 1 on link 1; boosters of five cards.
Room draftWithGuest() {
  Room room(config(1));
  room.size = 5;
  room.join("a", "Аня");
  room.take(room.host->startDraft());
  return room;
}

// Counts the host as well, so a room with one guest gives 2.
int humans(const Room& room) {
  return static_cast<int>(
      std::ranges::count_if(room.host->state()["seats"], [](const Json& s) { return s["kind"] == "human"; }));
}

}  // namespace

// The messages come on link 1, which holds a seat, so the refusals are not those given to a
// stranger. A malformed pick is ignored in silence, a whole number past the end of the booster
// gets the booster sent again, and a malformed hello is answered with a reject and a drop.
TEST(RoomHostGuards, AMalformedGuestMessageIsDroppedOrRefusedWithoutChangingTheRoom) {
  const struct {
    const char* behaviour;
    const char* message;
    const char* reply;  // what link 1 gets back: nothing, its booster again, or a reject
  } cases[] = {
      {"a card id that is a number", R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":0,"card_id":40001})", ""},
      {"a card id that is null", R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":0,"card_id":null})", ""},
      {"a card id that is an object", R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":0,"card_id":{}})", ""},
      {"a round written as text", R"({"v":2,"t":"pick","round":"0","pickNo":0,"index":0,"card_id":""})", ""},
      {"a pick number with a fraction", R"({"v":2,"t":"pick","round":0,"pickNo":0.5,"index":0,"card_id":""})", ""},
      {"an index written as text", R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":"0","card_id":""})", ""},
      {"an index that is a boolean", R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":true,"card_id":""})", ""},
      {"a pick without its round", R"({"v":2,"t":"pick","pickNo":0,"index":0,"card_id":""})", ""},
      {"a round of 2^32, which is 0 in 32 bits",
       R"({"v":2,"t":"pick","round":4294967296,"pickNo":0,"index":0,"card_id":""})", ""},
      {"a pick number of 2^64 - 1", R"({"v":2,"t":"pick","round":0,"pickNo":18446744073709551615,"index":0})", ""},
      {"an index of 2^32 + 3, which is 3 in 32 bits",
       R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":4294967299,"card_id":""})", "booster"},
      {"a negative index", R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":-1,"card_id":""})", ""},
      {"an index of 1e300", R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":1e300,"card_id":""})", ""},
      {"a hello whose uuid is a number", R"({"v":2,"t":"hello","uuid":7,"name":"Аня"})", "reject"},
      {"a hello whose name is an array", R"({"v":2,"t":"hello","uuid":"a","name":["Аня"]})", "reject"},
      {"a hello whose uuid is 65 characters long",
       R"({"v":2,"t":"hello","uuid":"ёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёё","name":"Аня"})",
       "reject"},
      {"a message of an unknown type", R"({"v":2,"t":"shout","text":"всем привет"})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    Room room = draftWithGuest();
    // The whole state is compared as text, so a change in any part of it shows, not only one in
    // the picks.
    const std::string before = room.host->state().dump();
    // Without this the messages from the join and the start would count as replies.
    room.inbox.clear();
    const std::size_t dropped = room.dropped.size();
    room.take(room.host->received(1, Json::parse(c.message)));
    EXPECT_EQ(room.host->state().dump(), before);
    if (std::string_view(c.reply).empty()) {
      EXPECT_TRUE(room.inbox.empty());
    } else {
      ASSERT_EQ(room.inbox[1].size(), 1u);
      EXPECT_EQ(room.inbox[1][0]["t"], c.reply);
    }
    if (std::string_view(c.reply) == "reject") {
      // A hello that cannot be read gets the same reason as one of another version.
      EXPECT_EQ(room.inbox[1][0]["reason"], "version");
      EXPECT_EQ(room.dropped.size(), dropped + 1);
    } else {
      EXPECT_EQ(room.dropped.size(), dropped);
    }
  }
}

TEST(RoomHostGuards, ASeatHeldByALiveLinkIsNotTakenOverByAnotherLink) {
  for (const bool drafting : {false, true}) {
    SCOPED_TRACE(drafting ? "drafting" : "lobby");
    Room room(config(0));
    const LinkId owner = room.join("a", "Аня");
    if (drafting) room.take(room.host->startDraft());
    const std::string before = room.host->state().dump();
    // The same uuid on a second link while the first is still open: the room must stay as it was,
    // and the new link alone is dropped.
    const LinkId thief = room.join("a", "Вор");
    EXPECT_EQ(room.host->state().dump(), before);
    EXPECT_EQ(room.dropped, std::vector<LinkId>{thief});
    EXPECT_TRUE(room.last(thief, "welcome").is_null());
    EXPECT_TRUE(room.last(thief, "resume").is_null());
    if (drafting) {
      ASSERT_TRUE(room.host->state()["pending"][1]);
      room.pick(owner, 0);  // the seat still answers to its own link
      EXPECT_FALSE(room.host->state()["pending"][1]);
    } else {
      room.inbox.clear();
      // A newcomer makes the host send the lobby round, which shows whom it counts as present: the
      // owner's link but not the refused one.
      room.join("b");
      EXPECT_FALSE(room.last(owner, "lobby").is_null());
      EXPECT_TRUE(room.inbox[thief].empty());
    }
  }

  // Once the link has gone, the player comes back to the same seat.
  Room room(config(0));
  const LinkId first = room.join("a", "Аня");
  room.take(room.host->startDraft());
  // Closing the link is what frees the seat for a return; the draft keeps the seat itself, marked
  // as not connected.
  room.take(room.host->linkClosed(first));
  EXPECT_FALSE(room.host->state()["seats"][1]["connected"]);
  const LinkId back = room.join("a", "Аня");
  EXPECT_EQ(room.last(back, "welcome")["seat"], 1);
  EXPECT_FALSE(room.last(back, "resume").is_null());
  EXPECT_TRUE(room.host->state()["seats"][1]["connected"]);
}

TEST(RoomHostGuards, OneLinkHoldsOneSeatAndLeavingTakesItOffline) {
  Room room(config(0));
  // One link for all the hellos below, unlike `join`, which takes a fresh one each time. Each
  // hello brings another uuid, and only the first may get a seat.
  const LinkId flood = room.nextLink++;
  for (int i = 0; i < 20; ++i) {
    const Json hello{{"v", 2}, {"t", "hello"}, {"uuid", "p" + std::to_string(i)}, {"name", "Фантом"}};
    room.take(room.host->received(flood, hello));
  }
  EXPECT_EQ(humans(room), 2);  // the host and the first hello's seat
  room.take(room.host->received(flood, Json{{"v", 2}, {"t", "hello"}, {"uuid", "p0"}, {"name", "Фантом"}}));
  EXPECT_EQ(room.last(flood, "welcome")["seat"], 1);  // a repeated hello of its own uuid is welcomed again
  const LinkId real = room.join("real", "Боря");
  EXPECT_EQ(humans(room), 3);
  // In the lobby a closed link gives up its seat, so the draft below starts with two people
  // instead of waiting for a third.
  room.take(room.host->linkClosed(flood));
  EXPECT_EQ(humans(room), 2);
  for (const Json& seat : room.host->state()["seats"]) EXPECT_NE(seat["name"], "Фантом");

  // Nobody is left to stall the draft: two picks make a step.
  room.take(room.host->startDraft());
  room.take(room.host->localPick(0, ""));
  room.pick(real, 0);
  EXPECT_EQ(room.host->state()["pickNo"], 1);
}

TEST(RoomHostGuards, ARelayDropClosesEveryLinkAndPlayersComeBackOnNewLinks) {
  for (const bool drafting : {false, true}) {
    SCOPED_TRACE(drafting ? "drafting" : "lobby");
    Room room(config(0));
    const LinkId a = room.join("a", "Аня"), b = room.join("b", "Боря");
    if (drafting) room.take(room.host->startDraft());
    // All links are gone at once, so there is nobody left to send to and the output must hold no
    // messages.
    const HostOutput out = room.host->relayDown();
    EXPECT_TRUE(out.sends.empty());
    for (std::size_t seat = 0; seat < room.host->state()["seats"].size(); ++seat)
      EXPECT_FALSE(room.host->linkOfSeat(seat)) << seat;
    // A running draft keeps the seats for their players to come back to, while the lobby removes
    // them and is left with the host alone.
    if (drafting) {
      EXPECT_FALSE(room.host->state()["seats"][1]["connected"]);
      EXPECT_FALSE(room.host->state()["seats"][2]["connected"]);
    } else {
      EXPECT_EQ(humans(room), 1);
    }
    // A relay that came back may number the links anew, even with numbers seen before.
    room.take(room.host->received(a, Json{{"v", 2}, {"t", "hello"}, {"uuid", "b"}, {"name", "Боря"}}));
    room.take(room.host->received(b, Json{{"v", 2}, {"t", "hello"}, {"uuid", "a"}, {"name", "Аня"}}));
    // The numbers are swapped: b now speaks on a's old link. The seat must follow the uuid, not
    // the number. The inboxes still hold the welcomes from the first joins, so `last` has to pick
    // the newest.
    const std::size_t seatOfB = room.last(a, "welcome")["seat"], seatOfA = room.last(b, "welcome")["seat"];
    EXPECT_EQ(room.host->linkOfSeat(seatOfB), a);
    EXPECT_EQ(room.host->linkOfSeat(seatOfA), b);
    EXPECT_EQ(room.host->state()["seats"][seatOfA]["uuid"], "a");
    if (drafting) {
      // Seats are fixed once the draft runs, so a is back in seat 1 and b in seat 2 although b
      // said hello first.
      EXPECT_EQ(std::pair(seatOfA, seatOfB), std::pair(std::size_t{1}, std::size_t{2}));
    }
  }
}

TEST(RoomHostGuards, AHandEditedSnapshotIsRestoredOnlyWhenEveryMemberHasItsType) {
  // A state the host itself produced, copied before the temporary room is gone. Each case below
  // alters one place in it.
  const Json drafting = draftWithGuest().host->state();
  const struct {
    const char* behaviour;
    const char* pointer;
    Json value;
  } broken[] = {
      {"a phase that is a number", "/phase", 5},
      {"an unknown phase", "/phase", "voting"},
      {"a round written as text", "/round", "0"},
      {"a round of 2^32", "/round", 4294967296LL},
      {"a negative pick number", "/pickNo", -1},
      {"a deadline that is a fraction", "/deadlineAt", 0.5},
      {"a seat that is text", "/seats/1", "Аня"},
      {"a seat of an unknown kind", "/seats/1/kind", "alien"},
      {"a human seat without a uuid", "/seats/2/uuid", nullptr},
      {"a name that is a number", "/seats/1/name", 7},
      {"picks that are text", "/seats/1/picks", "40-1"},
      {"a picked card that is a number", "/seats/1/picks/0", Json::array({40001})},
      {"a booster card that is a number", "/all_boosters/0/1/0", 40001},
      {"a round slot written as text", "/round_slots/0", "0"},
      {"a queue card that is a number", "/queues/1/0", 40001},
      {"a queue missing for a seat", "/queues", Json::array({Json::array()})},
      {"a grace time written as text", "/graceUntil/1", "скоро"},
      {"a config that is a list", "/config", Json::array()},
      {"no seats", "/seats", Json::array()},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.behaviour);
    Json edited = drafting;
    // The pointer reaches into nested lists: `/all_boosters/0/1/0` goes down three levels to a
    // single card, so even one bad card must make the whole snapshot unreadable.
    edited[Json::json_pointer(c.pointer)] = c.value;
    EXPECT_FALSE(RoomHost::readSnapshot(edited.dump()));
  }

  // Wrongly typed room options fall back to their defaults; the draft goes on from the snapshot.
  Json edited = drafting;
  edited["config"]["show_score"] = 2;
  edited["config"]["referee"] = "да";
  edited["config"]["bots"] = "семь";
  const auto restored = RoomHost::readSnapshot(edited.dump());
  ASSERT_TRUE(restored);
  Json expected = RoomConfig{}.toJson();
  // The list of sets has its proper type and is kept. The three spoiled options count as defaults,
  // so `bots` is no longer the 1 this draft was set up with.
  expected["boosters_set"] = drafting["config"]["boosters_set"];
  EXPECT_EQ((*restored)["config"], expected);
  Room again;
  RoomHost host("Ключ Комнаты", Identity{"host-uuid", "Хозяин"}, again.deps(), *restored);
  again.take(host.resumeRestored());
  // The host had not picked before the snapshot, so this first pick leaves exactly one card in its
  // first round.
  again.take(host.localPick(0, ""));
  EXPECT_EQ(host.state()["seats"][0]["picks"][0].size(), 1u);
}

TEST(RoomHost, NoConfigurationNorGuestTakesTheRoomPastItsCapacity) {
  // As many bots as the room has seats, the largest int, to which the people cannot be added
  // without overflow, and a negative number.
  for (const int bots : {kCapacity, 2147483647, -5}) {
    SCOPED_TRACE(bots);
    Room room(config(bots));
    const LinkId guest = room.join("g");
    EXPECT_LE(room.host->state()["seats"].size(), static_cast<std::size_t>(kCapacity));
    // With the host and the first guest this makes 22 people for 16 seats, so the later ones find
    // the room full.
    for (int i = 0; i < 20; ++i) room.join("more" + std::to_string(i));
    EXPECT_LE(room.host->state()["seats"].size(), static_cast<std::size_t>(kCapacity));
    // A new configuration can change the number of bots too, so the same number is sent through
    // this path before the start.
    room.take(room.host->updateConfig(config(bots)));
    room.take(room.host->startDraft());
    const Json start = room.last(guest, "start");
    ASSERT_TRUE(start.is_object());
    EXPECT_EQ(start["players"], room.host->state()["seats"].size());
    // What the host sends, a guest takes.
    RoomGuest reader("Ключ Комнаты", Identity{"g", "Игрок"}, [&room] { return room.now; });
    (void)reader.joined();
    // The guest checks a start against its own bounds, so one with too many seats would stop it
    // here.
    EXPECT_EQ(reader.received(start).events.at(0)["event"], "start");
    EXPECT_FALSE(reader.stopped());
  }
}

// The host logs every pick of a person with the booster it came from, the computer's picks for
// an absent player marked, and a player who comes back gets the whole log.
TEST(RoomDraft, AGuestsLogComesBackWholeAfterADisconnect) {
  Room room(config(0));
  const LinkId a = room.join("a", "Аня");
  room.take(room.host->startDraft());
  std::vector<Json> offered;
  const auto guestPicks = [&](std::size_t index) {
    // Stored before the pick, because the log has to show the booster as the player saw it, with
    // the taken card still in it.
    offered.push_back(room.queue(1));
    room.pick(a, index);
    // The host's pick completes the step, so that the next call finds a new booster in seat 1.
    room.take(room.host->localPick(0, ""));
  };
  guestPicks(1);
  guestPicks(0);
  guestPicks(0);
  ASSERT_TRUE(room.host->state()["onBreak"]);
  room.take(room.host->received(a, Json{{"v", 2}, {"t", "break_ready"}}));
  room.take(room.host->localBreakReady());
  ASSERT_EQ(room.host->state()["round"], 1);
  guestPicks(2);
  // Gone in round 2: after the grace the computer picks for the player.
  offered.push_back(room.queue(1));
  room.take(room.host->linkClosed(a));
  // The host has not picked in this step, so the draft cannot run on: the computer makes exactly
  // one pick for the player, the fifth entry of the log.
  room.advanceClock(kGraceMs + 1000);
  ASSERT_FALSE(room.host->state()["pending"][1]);

  const LinkId back = room.join("a", "Аня");
  const Json resume = room.last(back, "resume");
  ASSERT_TRUE(resume.contains("log"));
  const Json& log = resume["log"];
  ASSERT_EQ(log.size(), offered.size());
  // The log counts rounds and picks from 1, while the state counts rounds from 0: round 1 of the
  // state is logged as 2.
  const int rounds[] = {1, 1, 1, 2, 2}, picks[] = {1, 2, 3, 1, 2};
  // The indexes given to `guestPicks` above, then 0 for the computer, which takes the first card
  // in this fixture.
  const std::size_t taken[] = {1, 0, 0, 2, 0};
  for (std::size_t at = 0; at < log.size(); ++at) {
    SCOPED_TRACE(at);
    EXPECT_EQ(log[at]["round"], rounds[at]);
    EXPECT_EQ(log[at]["pick"], picks[at]);
    EXPECT_EQ(log[at]["booster"], offered[at]);
    EXPECT_EQ(log[at]["taken"], offered[at][taken[at]]);
    EXPECT_EQ(log[at]["by"], at == 4 ? "bot" : "player");
  }
  // The same log is what the draft screens hear, read back through the message catalogue.
  const auto read = Resume::fromJson(resume);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->log);
  EXPECT_EQ(read->log->size(), 5u);
  EXPECT_TRUE(read->log->back().byBot);

  // Completes the step in which the computer picked for the guest; one card is left for each seat
  // in the last one.
  room.take(room.host->localPick(0, ""));
  room.pick(back, 0);
  room.take(room.host->localPick(0, ""));
  ASSERT_EQ(room.host->phase(), "finished");
  // Two rounds of three picks: the five entries from before and the last pick on the new link.
  EXPECT_EQ(room.last(back, "finish")["log"].size(), 6u);
  EXPECT_EQ(room.events.back()["event"], "finish");
  EXPECT_EQ(room.events.back()["log"].size(), 6u);  // the host's own seat
}
