// The relay's rooms reading frames: what routes a frame, what is forwarded exactly as it came,
// and what is refused before it is read.
#include "online/relay_rooms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace zyrk::core::relay;

namespace {

// A room with a host (connection 1) and a guest (connection 2, cid 1), and what they were sent.
struct Room {
  RelayRooms rooms{Limits{.maxFrameBytes = 4096}};
  std::map<ConnId, std::vector<std::string>> sent;
  std::vector<std::pair<ConnId, std::uint16_t>> closed;
  // Hosting and joining go through say() like any later frame, so their answers land in sent;
  // clearing it lets a test compare the whole map with what its own frame caused. closed is kept,
  // so a refusal during this set-up still fails a test that expects it empty.
  Room() {
    rooms.connected(1, 0);
    rooms.connected(2, 0);
    say(1, R"({"t":"host","room":"dzyrk-draft-q"})");
    say(2, R"({"t":"join","room":"dzyrk-draft-q"})");
    sent.clear();
  }
  void say(ConnId conn, std::string_view text) {
    for (const Output& out : rooms.received(conn, text, 0)) {
      if (out.kind == Output::Kind::Send) sent[out.conn].push_back(out.text);
      if (out.kind == Output::Kind::Close) closed.emplace_back(out.conn, out.closeCode);
    }
  }
};

}  // namespace

TEST(RelayRooms, MessagesTravelAsTheyCameAndOnlyTheRoutingMembersAreRead) {
  // The two large cids probe integer conversion. 18446744073709551617 is 2^64 + 1, which cut to 64
  // bits would be 1, the guest's own cid, and 2^64 - 1 read as signed would be -1; neither may
  // reach the guest.
  const struct {
    const char* name;
    ConnId from;
    const char* frame;
    const char* forwarded;  // to the other side, or nothing
  } cases[] = {
      {"spaces, number forms, escapes and key order kept", 2,
       R"({ "t" : "d", "d" : {"z":1.0,"a":1e2,"s":"\u0436\n","n":null, "l":[ 1 , 2 ]} })",
       R"({"t":"d","cid":1,"d":{"z":1.0,"a":1e2,"s":"\u0436\n","n":null, "l":[ 1 , 2 ]}})"},
      {"a string as the message", 2, R"({"t":"d","d":"x"})", R"({"t":"d","cid":1,"d":"x"})"},
      {"members in another order, braces inside strings", 2, R"({"d":{"q":"}{\"]"},"x":[{}],"t":"d"})",
       R"({"t":"d","cid":1,"d":{"q":"}{\"]"}})"},
      {"member names written with escapes", 2, R"({"\u0074":"d","\u0064":[3]})", R"({"t":"d","cid":1,"d":[3]})"},
      {"the last of a repeated member counts", 2, R"({"t":"x","d":1,"t":"d","d":2})", R"({"t":"d","cid":1,"d":2})"},
      {"a repeated \"t\" whose last is not text", 2, R"({"t":"d","d":1,"t":5})", nullptr},
      {"\"d\" nested deeper is not the message", 2, R"({"t":"d","x":{"d":1}})", nullptr},
      {"host to guest", 1, R"({"cid":1,"t":"d","d":{"v":2,"t":"welcome"}})", R"({"t":"d","d":{"v":2,"t":"welcome"}})"},
      {"a cid in floating point", 1, R"({"t":"d","cid":1.0,"d":1})", nullptr},
      {"a cid as text", 1, R"({"t":"d","cid":"1","d":1})", nullptr},
      {"a cid past 64 bits", 1, R"({"t":"d","cid":18446744073709551617,"d":1})", nullptr},
      {"a cid of 2^64 - 1", 1, R"({"t":"d","cid":18446744073709551615,"d":1})", nullptr},
      {"text after the object", 2, R"({"t":"d","d":1} {})", nullptr},
      {"an array", 2, R"([{"t":"d","d":1}])", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Room room;
    room.say(c.from, c.frame);
    const ConnId to = c.from == 1 ? 2 : 1;
    if (c.forwarded) {
      EXPECT_EQ(room.sent[to], std::vector<std::string>{c.forwarded});
    } else {
      // The map itself has to be empty, so neither side may be sent anything, not even an error.
      // This works because sent[to] has not been evaluated on this path: operator[] would insert
      // an empty entry.
      EXPECT_TRUE(room.sent.empty());
    }
    EXPECT_TRUE(room.closed.empty());
  }
}

TEST(RelayRooms, StrangersAreMeasuredBeforeTheyAreReadAndClosedWithACode) {
  const struct {
    const char* name;
    std::string first;
    std::uint16_t code;  // 0: accepted
  } cases[] = {
      {"a host frame", R"({"t":"host","room":"dzyrk-draft-s"})", 0},
      {"a first frame over 1 KiB", R"({"t":"join","room":"dzyrk-draft-q","pad":")" + std::string(1100, ' ') + "\"}",
       kCloseTooBig},
      {"not a frame", "hello", kClosePolicy},
      {"a room id with a line break", R"({"t":"host","room":"a\nкомната открыта: b"})", kClosePolicy},
      {"a room id with a control character", R"({"t":"host","room":"a\u0001"})", kClosePolicy},
      {"a room id as a number", R"({"t":"host","room":7})", kClosePolicy},
      {"neither host nor join", R"({"t":"drop","room":"dzyrk-draft-q"})", kClosePolicy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Room room;
    // Connection 3 has neither hosted nor joined, so the rules for a first frame apply to it. The
    // 1100 spaces push its frame past 1 KiB yet leave it far below this room's 4096, so only the
    // smaller limit can refuse it.
    room.rooms.connected(3, 0);
    room.say(3, c.first);
    if (c.code == 0) {
      EXPECT_TRUE(room.closed.empty());
      EXPECT_EQ(room.sent[3], std::vector<std::string>{R"({"t":"hosting"})"});
    } else {
      EXPECT_EQ(room.closed, (std::vector<std::pair<ConnId, std::uint16_t>>{{3, c.code}}));
    }
  }
  // A registered guest may send frames up to the frame limit; past it, it is closed unread.
  Room room;
  const std::string large = R"({"t":"d","d":")" + std::string(3000, 'x') + "\"}";
  room.say(2, large);
  ASSERT_EQ(room.sent[1].size(), 1u);
  room.say(2, R"({"t":"d","d":")" + std::string(5000, 'x') + "\"}");
  EXPECT_EQ(room.closed, (std::vector<std::pair<ConnId, std::uint16_t>>{{2, kCloseTooBig}}));
}

namespace {

// Rooms whose connections are counted by peer, with everything they answered.
struct Relay {
  RelayRooms rooms;
  std::map<ConnId, std::vector<std::string>> sent;
  std::vector<std::pair<ConnId, std::uint16_t>> closed;
  std::vector<std::string> logged;
  explicit Relay(Limits limits = {}) : rooms(limits) {}
  void take(const std::vector<Output>& outputs) {
    for (const Output& out : outputs) {
      if (out.kind == Output::Kind::Send) sent[out.conn].push_back(out.text);
      if (out.kind == Output::Kind::Close) closed.emplace_back(out.conn, out.closeCode);
      if (out.kind == Output::Kind::Log) logged.push_back(out.text);
    }
  }
  // now is in milliseconds and is passed by the test, so seconds of waiting are simulated without
  // any sleeping.
  void say(ConnId conn, std::string_view text, std::int64_t now = 0) { take(rooms.received(conn, text, now)); }
  // An empty string stands for a connection that was sent nothing. The lookup adds an entry for
  // conn to sent, so sent.empty() tells nothing after a call.
  std::string last(ConnId conn) { return sent[conn].empty() ? "" : sent[conn].back(); }
  bool wasClosed(ConnId conn, std::uint16_t code) {
    return std::ranges::find(closed, std::pair{conn, code}) != closed.end();
  }
};

constexpr const char* kJoinReal = R"({"t":"join","room":"dzyrk-draft-real"})";
constexpr const char* kJoinWrong = R"({"t":"join","room":"dzyrk-draft-guess"})";

}  // namespace

TEST(RelayRooms, GuessingARoomKeyIsSlowedPerConnectionAndPerAddressAndPastItsAllowanceLearnsNothing) {
  Relay relay;
  relay.rooms.connected(1, 0, "192.0.2.1");
  relay.say(1, R"({"t":"host","room":"dzyrk-draft-real"})");
  ASSERT_EQ(relay.last(1), R"({"t":"hosting"})");

  // A connection may fail three joins; the third closes it.
  ConnId next = 100;
  relay.rooms.connected(next, 0, "198.51.100.7");
  for (int i = 0; i < 3; ++i) relay.say(next, kJoinWrong);
  EXPECT_EQ(relay.sent[next], std::vector<std::string>(3, R"({"t":"no_room"})"));
  EXPECT_TRUE(relay.wasClosed(next, kClosePolicy));

  // Ten failures from one address in all; after them even the right room is "no_room".
  for (int failed = 3; failed < 10; ++failed) {
    // The three failures of connection 100 are already counted, so failed runs from 3 to 9. New
    // connections open at 3, 6 and 9, because each is closed by its third failure: 101 and 102
    // fail three times, 103 once, which makes ten for the address.
    if (failed % 3 == 0) relay.rooms.connected(++next, 0, "198.51.100.7");
    relay.say(next, kJoinWrong);
  }
  relay.rooms.connected(++next, 1000, "198.51.100.7");
  // Connection 104 is new and names the hosted room, so only the address's spent allowance can
  // turn it away. After one second too little has been earned back for a try.
  relay.say(next, kJoinReal, 1000);
  EXPECT_EQ(relay.last(next), R"({"t":"no_room"})");
  EXPECT_TRUE(relay.sent[1].size() == 1) << "the host heard of no guest";
  // Said in the log once, however often it happens within a second.
  relay.say(next, kJoinReal, 1100);
  EXPECT_EQ(std::ranges::count_if(relay.logged, [](const std::string& line) { return line.contains("198.51.100.7"); }),
            1);

  // Another address is not held back, and the guesser gets one more real try every six seconds.
  relay.rooms.connected(200, 1000, "203.0.113.5");
  relay.say(200, kJoinReal, 1000);
  EXPECT_EQ(relay.last(200), R"({"t":"joined"})");
  relay.rooms.connected(++next, 7100, "198.51.100.7");
  // Now 7.1 seconds have passed since the ten failures and 6 since the last refused try, enough
  // for one real attempt at one per six seconds.
  relay.say(next, kJoinReal, 7100);
  EXPECT_EQ(relay.last(next), R"({"t":"joined"})");
}

TEST(RelayRooms, WhoMayHostOrJoinAndHowManyARoomTakes) {
  const struct {
    const char* name;
    Limits limits;
    std::vector<std::pair<Access, const char*>> firstFrames;  // one connection each, after a host
    std::string lastAnswer;                                   // to the last of them
    std::uint16_t lastClosed;                                 // 0: left open
  } cases[] = {
      {"a guest's address cannot host",
       {},
       {{Access::GuestOnly, R"({"t":"host","room":"dzyrk-draft-x"})"}},
       "",
       kClosePolicy},
      {"the host's address cannot join", {}, {{Access::HostOnly, kJoinReal}}, "", kClosePolicy},
      {"a guest's address joins", {}, {{Access::GuestOnly, kJoinReal}}, R"({"t":"joined"})", 0},
      {"one room at most: another is taken",
       {.maxRooms = 1},
       {{Access::HostOnly, R"({"t":"host","room":"dzyrk-draft-x"})"}},
       R"({"t":"taken"})",
       0},
      {"a room takes so many guests",
       {.maxGuestsPerRoom = 2},
       {{Access::Any, kJoinReal}, {Access::Any, kJoinReal}, {Access::Any, kJoinReal}},
       "",
       kCloseTryAgain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Relay relay(c.limits);
    relay.rooms.connected(1, 0, "192.0.2.1", Access::HostOnly);
    relay.say(1, R"({"t":"host","room":"dzyrk-draft-real"})");
    ConnId conn = 1;
    for (const auto& [access, frame] : c.firstFrames) {
      // Each frame gets its own connection, numbered from 2, and all share one address. Only the
      // last is judged; earlier ones fill the room, as where two guests take both places and the
      // third is closed.
      relay.rooms.connected(++conn, 0, "192.0.2.9", access);
      relay.say(conn, frame);
    }
    EXPECT_EQ(relay.last(conn), c.lastAnswer);
    // With lastClosed 0 this only shows that no close with code 0 was recorded; a close with
    // another code is caught by the check below.
    EXPECT_EQ(relay.wasClosed(conn, c.lastClosed), c.lastClosed != 0);
    if (c.lastClosed == 0) {
      EXPECT_TRUE(relay.closed.empty());
    }
  }
}

TEST(RelayLimits, BucketsRefillWithTimeAndPeersAreCountedByAddressOrNetwork) {
  TokenBucket bucket(10, 20);  // ten a second, twenty at once
  EXPECT_EQ(bucket.charge(20, 0), 0);
  // The first charge empties the bucket, and this one takes it to -5. At ten a second that is 500
  // ms, and the answer is one more. At 400 the level is -1, so a take fails; at 700 it is 2, and
  // taking one leaves 1 of 20, not full.
  EXPECT_EQ(bucket.charge(5, 0), 501) << "five in debt take half a second to repay";
  EXPECT_FALSE(bucket.take(1, 400));
  EXPECT_TRUE(bucket.take(1, 700));
  EXPECT_FALSE(bucket.full(700));
  EXPECT_TRUE(bucket.full(10000));

  // An IPv4 address written in IPv6 form gets the same key as the plain one, and IPv6 addresses
  // agree when their first four groups do, so 2001:db8:1:2 with either ending is one peer. Text
  // that is no address is its own key.
  const struct {
    const char* address;
    const char* key;
  } peers[] = {
      {"192.0.2.1", "192.0.2.1"},
      {"::ffff:192.0.2.1", "192.0.2.1"},
      {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
      {"2001:db8:1:2::ffff", "2001:db8:1:2::/64"},
      {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
      {"not an address", "not an address"},
  };
  for (const auto& c : peers) EXPECT_EQ(peerKey(c.address), c.key) << c.address;

  // An empty result means the line is held back. Each kind is throttled by itself, so "other"
  // passes at 500 while "flood" is quiet; "b" and "d" are counted, and "e" at 1000 reports those
  // 2.
  LogThrottle log;
  EXPECT_EQ(log.line("flood", "a", 0), "a");
  EXPECT_EQ(log.line("flood", "b", 500), "");
  EXPECT_EQ(log.line("other", "c", 500), "c");
  EXPECT_EQ(log.line("flood", "d", 600), "");
  EXPECT_EQ(log.line("flood", "e", 1000), "e (и ещё 2 таких же за это время)");
}
