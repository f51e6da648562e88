/*
 * Checks online drafts at three levels: the relay that joins a host with its guests, the room keys
 * and frames, and the messages carried inside them. The relay tests drive RelayRooms with no
 * network or clock: connection events and times go in as plain arguments, and the outputs that
 * come back are gathered and compared. The message tests compare exact JSON text, then read it
 * back and write it again.
 */
#include <gtest/gtest.h>

#include "online/relay_rooms.h"
#include "online/room_messages.h"
#include "online/room_protocol.h"

using namespace zyrk::core;
using namespace zyrk::core::relay;

namespace {

// A relay with its outputs gathered per connection.
struct Relay {
  // The small default lets a 300-letter room name exceed the frame limit; a test that needs longer
  // frames passes its own.
  explicit Relay(std::size_t maxFrameBytes = 200)
      : rooms(Limits{.maxFrameBytes = maxFrameBytes, .firstFrameMs = 15000, .heartbeatMs = 15000}) {}
  RelayRooms rooms;
  std::map<ConnId, std::vector<std::string>> sent;
  std::vector<ConnId> closedConns;
  std::vector<std::string> logs;
  // Order is kept within one connection's texts and within the list of closes, but not between the
  // two.
  void take(const std::vector<Output>& outputs) {
    for (const Output& out : outputs) {
      if (out.kind == Output::Kind::Send) sent[out.conn].push_back(out.text);
      if (out.kind == Output::Kind::Close) closedConns.push_back(out.conn);
      if (out.kind == Output::Kind::Log) logs.push_back(out.text);
    }
  }
  void open(ConnId conn, std::int64_t now = 0) { rooms.connected(conn, now); }
  void say(ConnId conn, std::string_view text, std::int64_t now = 0) { take(rooms.received(conn, text, now)); }
  // A Close output is only recorded by take. The relay learns that a connection has gone when this
  // is called, so a test has to follow a close with drop to see its effects.
  void drop(ConnId conn) { take(rooms.closed(conn)); }
  // Looking up a connection that has no texts adds an empty list to sent, so calling this between
  // a copy of sent and its comparison could make the two differ.
  std::string last(ConnId conn) { return sent[conn].empty() ? "" : sent[conn].back(); }
};

}  // namespace

TEST(RelayRooms, HostsGuestsAndForwarding) {
  Relay r;
  for (ConnId c : {1, 2, 3, 4, 5}) r.open(c);
  r.say(1, R"({"t":"host","room":"dzyrk-draft-a"})");
  EXPECT_EQ(r.last(1), R"({"t":"hosting"})");
  r.say(2, R"({"t":"host","room":"dzyrk-draft-a"})");
  EXPECT_EQ(r.last(2), R"({"t":"taken"})");
  r.say(3, R"({"t":"join","room":"dzyrk-draft-b"})");
  EXPECT_EQ(r.last(3), R"({"t":"no_room"})");
  r.say(4, R"({"t":"join","room":"dzyrk-draft-a"})");
  r.say(5, R"({"t":"join","room":"dzyrk-draft-a"})");
  EXPECT_EQ(r.last(4), R"({"t":"joined"})");
  // The three texts are the reply to hosting and one notice for each guest. The cid follows the
  // order of joining and is not the ConnId: connection 4 is cid 1 and connection 5 is cid 2.
  ASSERT_EQ(r.sent[1].size(), 3u);
  EXPECT_EQ(r.sent[1][1], R"({"t":"guest","cid":1})");
  EXPECT_EQ(r.sent[1][2], R"({"t":"guest","cid":2})");

  // Messages travel unchanged, in order, both ways; unknown cids are ignored.
  r.say(4, R"({"t":"d","d":{"v":2,"t":"hello","uuid":"u","name":"Аня"}})");
  r.say(4, R"({"t":"d","d":{"v":2,"t":"pick","round":0,"pickNo":1,"index":3,"card_id":"10001"}})");
  // The relay adds the cid so that the host can tell its guests apart, and leaves the inner d as
  // it was.
  EXPECT_EQ(r.sent[1][3], R"({"t":"d","cid":1,"d":{"v":2,"t":"hello","uuid":"u","name":"Аня"}})");
  EXPECT_EQ(r.sent[1][4],
            R"({"t":"d","cid":1,"d":{"v":2,"t":"pick","round":0,"pickNo":1,"index":3,"card_id":"10001"}})");
  // In this direction the cid picks the receiver and is taken out before the frame reaches the
  // guest.
  r.say(1, R"({"t":"d","cid":2,"d":{"v":2,"t":"welcome","seat":2}})");
  EXPECT_EQ(r.last(5), R"({"t":"d","d":{"v":2,"t":"welcome","seat":2}})");
  // The whole map is copied, so a reply to any connection, the sender included, would show up in
  // the comparison.
  const auto before = r.sent;
  r.say(1, R"({"t":"d","cid":99,"d":{}})");
  r.say(1, R"(not json)");
  r.say(4, R"({"t":"host","room":"x"})");  // a guest cannot become a host
  EXPECT_EQ(r.sent, before);

  // "drop" ends a guest; its going reaches the host as "left".
  r.say(1, R"({"t":"drop","cid":1})");
  // Holding 4 alone, the list also shows that the refused connections 2 and 3, and the senders of
  // the ignored frames, were not closed.
  EXPECT_EQ(r.closedConns, std::vector<ConnId>{4});
  r.drop(4);
  EXPECT_EQ(r.last(1), R"({"t":"left","cid":1})");

  // The host leaving ends its guests and frees the room.
  r.drop(1);
  EXPECT_EQ(r.closedConns, (std::vector<ConnId>{4, 5}));
  EXPECT_EQ(r.rooms.roomCount(), 0u);
  r.drop(5);  // the closed guest reports nothing to anybody
  // One opening and one closing: the refused host, the guests and the late drop of connection 5
  // add no log lines.
  EXPECT_EQ(r.logs, (std::vector<std::string>{"комната открыта: dzyrk-draft-a", "комната закрыта: dzyrk-draft-a"}));
  r.open(6);
  r.say(6, R"({"t":"host","room":"dzyrk-draft-a"})");
  EXPECT_EQ(r.last(6), R"({"t":"hosting"})");
}

TEST(RelayRooms, RefusesStrangersAndKeepsTime) {
  Relay r;
  const struct {
    const char* name;
    std::string first;
  } strangers[] = {
      {"not json", "hello"},
      {"no room", R"({"t":"host"})"},
      {"empty room", R"({"t":"join","room":""})"},
      {"unknown frame", R"({"t":"d","room":"a"})"},
      {"too large", R"({"t":"host","room":")" + std::string(300, 'a') + R"("})"},
  };
  // Each stranger gets a new connection, from 11 on, because what is tested is the first frame a
  // connection sends.
  ConnId conn = 10;
  for (const auto& s : strangers) {
    SCOPED_TRACE(s.name);
    r.open(++conn);
    r.say(conn, s.first);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // closed.
    ASSERT_FALSE(r.closedConns.empty());
    EXPECT_EQ(r.closedConns.back(), conn);
  }
  // A frame nested deeper than any message is not read: a stranger is closed, a guest's frame is
  // not forwarded.
  const std::string deep = R"({"t":"d","d":)" + std::string(20'000, '[') + std::string(20'000, ']') + "}";
  // The deep frame is 40,014 bytes, so a limit of 65,536 lets it through on size and leaves its
  // nesting as the reason for refusal.
  Relay d(64 * 1024);
  for (ConnId c : {1, 2, 3}) d.open(c);
  d.say(1, deep);
  EXPECT_EQ(d.closedConns, std::vector<ConnId>{1});
  d.say(2, R"({"t":"host","room":"r"})");
  d.say(3, R"({"t":"join","room":"r"})");
  const auto sent = d.sent;
  d.say(3, deep);
  EXPECT_EQ(d.sent, sent);
  // The guest that sent the deep frame is still connected, and its next frame with shallow nesting
  // is forwarded.
  d.say(3, R"({"t":"d","d":[[1]]})");
  EXPECT_EQ(d.last(2), R"({"t":"d","cid":1,"d":[[1]]})");

  // Both connections open at 0, but only the first sends a frame. The limit is inclusive: nothing
  // happens at 14999, and at 15000 the silent one is closed. The host's frame at 100 does not
  // shift its heartbeat, which also comes at 15000 and next at 30000.
  Relay t;
  t.open(1, 0);
  t.open(2, 0);
  t.say(1, R"({"t":"host","room":"r"})", 100);
  t.take(t.rooms.tick(14999));
  EXPECT_TRUE(t.closedConns.empty());
  t.take(t.rooms.tick(15000));  // the silent one is closed; the host gets a heartbeat
  EXPECT_EQ(t.closedConns, std::vector<ConnId>{2});
  EXPECT_EQ(t.last(1), R"({"t":"hb"})");
  const auto count = t.sent[1].size();
  t.take(t.rooms.tick(20000));
  EXPECT_EQ(t.sent[1].size(), count);  // not due yet
  t.take(t.rooms.tick(30000));
  EXPECT_EQ(t.sent[1].size(), count + 1);
}

TEST(RoomProtocol, RoomIdsDigestsAndMessages) {
  // This is the well-known SHA-256 test value for "abc"; the room ids below are built on the same
  // function.
  EXPECT_EQ(online::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Letters become lower case, ё becomes е, and a run of spaces, underscores and dashes becomes
  // one hyphen. Only whitespace is trimmed from the ends, the no-break space included, so the
  // hyphens around the last key stay.
  const std::pair<const char*, const char*> keys[] = {
      {"  Ёжик  В Тумане ", "ежик-в-тумане"},
      {"ежик_в—тумане", "ежик-в-тумане"},
      {"ЕЖИК -_ в\t\nтумане", "ежик-в-тумане"},
      {"\u00a0ключ\u00a0", "ключ"},
      {"-ключ-", "-ключ-"},
  };
  for (const auto& [key, normal] : keys) EXPECT_EQ(online::normaliseRoomKey(key), normal) << key;
  // Players who type the same key differently must reach the same room, so the key is normalised
  // before hashing.
  EXPECT_EQ(online::relayRoomId("Ёжик в тумане"), online::relayRoomId("ежик-в-тумане"));
  // The id keeps the first 24 hex digits of the digest. The key is already in normal form here, so
  // it can be hashed directly.
  EXPECT_EQ(online::relayRoomId("ежик"), "dzyrk-draft-" + online::sha256Hex("ежик").substr(0, 24));

  // A message has to be an object with version 2 and a type that is text.
  EXPECT_TRUE(online::isValidMessage(Json::parse(R"({"v":2,"t":"hello"})")));
  EXPECT_FALSE(online::isValidMessage(Json::parse(R"({"v":1,"t":"hello"})")));
  EXPECT_FALSE(online::isValidMessage(Json::parse(R"({"v":2,"t":5})")));
  EXPECT_FALSE(online::isValidMessage(Json::parse(R"([2])")));
  EXPECT_FALSE(online::parseFrame(R"({"x":1})").has_value());
  EXPECT_TRUE(online::parseFrame(R"({"t":"hb"})").has_value());

  // The host's version decides who is told to update. Version 1 is behind, so the host is; with no
  // version given, the player is. A reason that is not known is shown as it came.
  EXPECT_EQ(online::rejectText("version", 1), "У организатора устаревшая версия приложения — ему нужно обновиться");
  EXPECT_EQ(online::rejectText("version"), "Ваша версия приложения устарела для этой комнаты — обновитесь");
  EXPECT_EQ(online::rejectText("full"), "Комната заполнена (16 игроков)");
  EXPECT_EQ(online::rejectText("что-то"), "что-то");
}

TEST(RoomProtocol, RoomKeysFromCardNames) {
  const std::vector<std::string> names = {"Ёж", " Волк ", "Два слова", "Волк", "Дракон-3", "Fox", "ёЖ", "Mix1"};
  const auto words = online::roomKeyWords(names);
  // Names with an inner space, a hyphen or a digit are left out. The rest are trimmed and
  // normalised before repeats are dropped, so ёЖ counts as Ёж again. The list is short, so
  // "drakvel" is added at the end.
  EXPECT_EQ(words, (std::vector<std::string>{"еж", "волк", "fox", "drakvel"}));
  // Numbers beyond the list wrap around: with four words, 5 picks index 1 and 7 picks index 3.
  EXPECT_EQ(online::generateRoomKey(words, {0, 5, 7}), "еж-волк-drakvel");
  std::vector<std::string> many;
  // The letter and the count of x together make each name unique, from "ax" at 0 and "axx" at 26
  // to "vxxxx" at 99, so none is dropped as a repeat.
  for (int i = 0; i < 100; ++i)
    many.push_back(std::string(1, static_cast<char>('a' + i % 26)) +
                   std::string(static_cast<std::size_t>(i / 26 + 1), 'x'));
  EXPECT_EQ(online::roomKeyWords(many).size(), 100u);  // enough words: no "drakvel"
}

TEST(RoomMessages, EachMessageWritesTheMembersPeersExpect) {
  using namespace online;
  const RosterEntry host{.seat = 0, .name = "Хозяин", .connected = true, .isHost = true};
  const PlayerEntry player{.seat = 1, .name = "Аня", .picked = true, .online = true};
  // The texts are compared whole, so the order of members counts as well as their names and
  // values. An unset optional member is left out, as in the plain reject and the withheld finish,
  // while an empty slot inside last_boosters is written as null.
  const struct {
    const char* name;
    Json message;
    const char* wire;
  } cases[] = {
      {"hello", Hello{.uuid = "u", .name = "Аня"}.toJson(), R"({"v":2,"t":"hello","uuid":"u","name":"Аня"})"},
      {"pick", Pick{.round = 0, .pickNo = 1, .index = 3, .cardId = "10001"}.toJson(),
       R"({"v":2,"t":"pick","round":0,"pickNo":1,"index":3,"card_id":"10001"})"},
      {"break_ready", BreakReady{}.toJson(), R"({"v":2,"t":"break_ready"})"},
      {"reject with the host's version", Reject{.reason = "version", .hostV = 2}.toJson(),
       R"({"v":2,"t":"reject","reason":"version","hostV":2})"},
      {"reject", Reject{.reason = "full"}.toJson(), R"({"v":2,"t":"reject","reason":"full"})"},
      {"welcome", Welcome{.seat = 0, .roster = {host}, .phase = "lobby"}.toJson(),
       R"({"v":2,"t":"welcome","seat":0,"roster":[{"seat":0,"name":"Хозяин","bot":false,"connected":true,)"
       R"("isHost":true,"referee":false}],"phase":"lobby"})"},
      {"lobby", Lobby{.roster = {}, .bots = 7, .total = 8}.toJson(),
       R"({"v":2,"t":"lobby","roster":[],"bots":7,"total":8})"},
      {"start",
       Start{.config = {.variant = "draft", .showScore = "2", .method = "motd", .boostersSet = {"40", ""}},
             .players = 8,
             .seat = 3}
           .toJson(),
       R"({"v":2,"t":"start","config":{"variant":"draft","show_score":"2","method":"motd","boosters_set":["40",""]},)"
       R"("players":8,"seat":3})"},
      {"booster", Booster{.round = 1, .pickNo = 2, .cards = {"a"}, .ownCards = {"b", "c"}, .remainMs = 5000}.toJson(),
       R"({"v":2,"t":"booster","round":1,"pickNo":2,"cards":["a"],"own_cards":["b","c"],"remainMs":5000})"},
      {"break", Break{.round = 0, .remainMs = 60000, .ready = 1, .total = 3}.toJson(),
       R"({"v":2,"t":"break","round":0,"remainMs":60000,"ready":1,"total":3})"},
      {"status", Status{.players = {player}, .remainMs = 0, .paused = true}.toJson(),
       R"({"v":2,"t":"status","players":[{"seat":1,"name":"Аня","picked":true,"online":true,"bot":false,)"
       R"("referee":false}],"remainMs":0,"paused":true})"},
      {"resume",
       Resume{.seat = 1, .round = 0, .pickNo = 4, .ownCards = {"x"}, .booster = {}, .remainMs = 9, .phase = "drafting"}
           .toJson(),
       R"({"v":2,"t":"resume","seat":1,"round":0,"pickNo":4,"own_cards":["x"],"booster":[],"remainMs":9,)"
       R"("phase":"drafting"})"},
      {"finish with everything",
       Finish{.draftKey = "k",
              .roster = {},
              .ownCards = {"a"},
              .theirCards = std::vector<CardIds>{{"b"}},
              .lastBoosters =
                  std::vector<std::optional<std::vector<CardIds>>>{std::vector<CardIds>{{"a", "b"}}, std::nullopt}}
           .toJson(),
       R"({"v":2,"t":"finish","draft_key":"k","roster":[],"own_cards":["a"],"their_cards":[["b"]],)"
       R"("last_boosters":[[["a","b"]],null]})"},
      {"finish withheld", Finish{.draftKey = "k", .roster = {}, .ownCards = {}}.toJson(),
       R"({"v":2,"t":"finish","draft_key":"k","roster":[],"own_cards":[]})"},
      {"host_resumed", HostResumed{}.toJson(), R"({"v":2,"t":"host_resumed"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.message.dump(), c.wire);
    // What one side writes, the other reads back to the same text.
    const bool fromGuest = c.message["t"] == "hello" || c.message["t"] == "pick" || c.message["t"] == "break_ready";
    // The readers return a variant of message types, so visit calls toJson on whichever type was
    // read. Guest and host messages have separate readers, hence the choice by type.
    const std::string again =
        fromGuest ? std::visit([](const auto& m) { return m.toJson().dump(); }, readGuestMessage(c.message).value())
                  : std::visit([](const auto& m) { return m.toJson().dump(); }, readHostMessage(c.message).value());
    EXPECT_EQ(again, c.wire);
  }
}

TEST(RoomMessages, ReadingChecksEveryMembersTypeAndRange) {
  using namespace online;
  // Whole numbers run from 0 to 9007199254740991, which is 2^53 - 1, the last one before a double
  // starts to skip integers. The uuid limit of 64 counts UTF-16 units, not bytes or characters: 64
  // two-byte letters fit, but 33 emoji take two units each and make 66. An optional member may be
  // missing, but null in its place is refused.
  const struct {
    const char* behaviour;
    const char* text;
    bool reads;
  } cases[] = {
      {"a pick as a guest writes it", R"({"v":2,"t":"pick","round":1,"pickNo":2,"index":3,"card_id":"x"})", true},
      {"a pick without a card", R"({"v":2,"t":"pick","round":1,"pickNo":2,"index":3})", true},
      {"a number written as 3.0 is 3", R"({"v":2,"t":"pick","round":1,"pickNo":2,"index":3.0})", true},
      {"the largest exact number", R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":9007199254740991})", true},
      {"one past the largest exact number", R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":9007199254740992})",
       false},
      {"a negative number", R"({"v":2,"t":"pick","round":0,"pickNo":-1,"index":0})", false},
      {"a fraction", R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":0.5})", false},
      {"a card id that is a number", R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":0,"card_id":7})", false},
      {"a missing index", R"({"v":2,"t":"pick","round":0,"pickNo":0})", false},
      {"a hello without a name", R"({"v":2,"t":"hello","uuid":"u"})", true},
      {"a uuid of 64 two-byte characters",
       R"({"v":2,"t":"hello","uuid":"ёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёёё"})", true},
      {"a uuid of 33 characters outside the basic plane, 66 units",
       R"({"v":2,"t":"hello","uuid":"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"})", false},
      {"a hello whose name is null", R"({"v":2,"t":"hello","uuid":"u","name":null})", false},
      {"another protocol version", R"({"v":1,"t":"pick","round":0,"pickNo":0,"index":0})", false},
      {"an unknown type", R"({"v":2,"t":"shout"})", false},
      {"a welcome in an unknown phase", R"({"v":2,"t":"welcome","seat":1,"roster":[],"phase":"paused"})", false},
      {"a roster entry without its flags", R"({"v":2,"t":"lobby","roster":[{"seat":0,"name":"A"}],"bots":0,"total":1})",
       false},
      {"a status whose paused flag is a number", R"({"v":2,"t":"status","players":[],"remainMs":10,"paused":1})",
       false},
      {"a booster with a card that is not text",
       R"({"v":2,"t":"booster","round":0,"pickNo":0,"cards":[1],"own_cards":[],"remainMs":0})", false},
      {"a start whose config lacks a member",
       R"({"v":2,"t":"start","config":{"variant":"draft"},"players":2,"seat":1})", false},
      {"a finish with a slot that is not a list",
       R"({"v":2,"t":"finish","draft_key":"k","roster":[],"own_cards":[],"last_boosters":[null,5]})", false},
      {"a reject whose host version is text", R"({"v":2,"t":"reject","reason":"version","hostV":"2"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    const Json json = Json::parse(c.text);
    // A text counts as read if either side's reader takes it, so a false row means that both
    // refuse it.
    const bool reads = readGuestMessage(json).has_value() || readHostMessage(json).has_value();
    EXPECT_EQ(reads, c.reads);
  }
  // The index is 2^32 + 3, which would turn into 3 if cut to 32 bits.
  const auto pick = readGuestMessage(Json::parse(R"({"v":2,"t":"pick","round":0,"pickNo":0,"index":4294967299})"));
  ASSERT_TRUE(pick);
  EXPECT_EQ(std::get<Pick>(*pick).index, 4294967299);  // kept whole, not cut to 32 bits
  EXPECT_FALSE(readGuestMessage(Json::parse(R"({"v":2,"t":"pick","card_id":5})")).error().message.empty());

  // A host of another version is understood only as far as its reject.
  const auto foreign = ForeignReject::fromJson(Json::parse(R"({"v":1,"t":"reject","reason":"version","hostV":1})"));
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->hostV, 1.0);
  // The version may differ, but the type must still be reject and the reason must be text.
  EXPECT_FALSE(ForeignReject::fromJson(Json::parse(R"({"v":1,"t":"reject","reason":3})")));
  EXPECT_FALSE(ForeignReject::fromJson(Json::parse(R"({"v":1,"t":"booster"})")));
}
