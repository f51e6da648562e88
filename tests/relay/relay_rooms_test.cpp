// The relay's rooms reading frames: what routes a frame, what is forwarded exactly as it came,
// and what is refused before it is read.
#include "online/relay_rooms.h"

#include <gtest/gtest.h>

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
