#include <gtest/gtest.h>

#include "online/relay_rooms.h"
#include "online/room_protocol.h"

using namespace zyrk::core;
using namespace zyrk::core::relay;

namespace {

// A relay with its outputs gathered per connection.
struct Relay {
  RelayRooms rooms{Limits{.maxFrameBytes = 200, .firstFrameMs = 15000, .heartbeatMs = 15000}};
  std::map<ConnId, std::vector<std::string>> sent;
  std::vector<ConnId> closedConns;
  std::vector<std::string> logs;
  void take(const std::vector<Output>& outputs) {
    for (const Output& out : outputs) {
      if (out.kind == Output::Kind::Send) sent[out.conn].push_back(out.text);
      if (out.kind == Output::Kind::Close) closedConns.push_back(out.conn);
      if (out.kind == Output::Kind::Log) logs.push_back(out.text);
    }
  }
  void open(ConnId conn, std::int64_t now = 0) { rooms.connected(conn, now); }
  void say(ConnId conn, std::string_view text, std::int64_t now = 0) { take(rooms.received(conn, text, now)); }
  void drop(ConnId conn) { take(rooms.closed(conn)); }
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
  ASSERT_EQ(r.sent[1].size(), 3u);
  EXPECT_EQ(r.sent[1][1], R"({"t":"guest","cid":1})");
  EXPECT_EQ(r.sent[1][2], R"({"t":"guest","cid":2})");

  // Messages travel unchanged, in order, both ways; unknown cids are ignored.
  r.say(4, R"({"t":"d","d":{"v":2,"t":"hello","uuid":"u","name":"Аня"}})");
  r.say(4, R"({"t":"d","d":{"v":2,"t":"pick","round":0,"pickNo":1,"index":3,"card_id":"10001"}})");
  EXPECT_EQ(r.sent[1][3], R"({"t":"d","cid":1,"d":{"v":2,"t":"hello","uuid":"u","name":"Аня"}})");
  EXPECT_EQ(r.sent[1][4],
            R"({"t":"d","cid":1,"d":{"v":2,"t":"pick","round":0,"pickNo":1,"index":3,"card_id":"10001"}})");
  r.say(1, R"({"t":"d","cid":2,"d":{"v":2,"t":"welcome","seat":2}})");
  EXPECT_EQ(r.last(5), R"({"t":"d","d":{"v":2,"t":"welcome","seat":2}})");
  const auto before = r.sent;
  r.say(1, R"({"t":"d","cid":99,"d":{}})");
  r.say(1, R"(not json)");
  r.say(4, R"({"t":"host","room":"x"})");  // a guest cannot become a host
  EXPECT_EQ(r.sent, before);

  // "drop" ends a guest; its going reaches the host as "left".
  r.say(1, R"({"t":"drop","cid":1})");
  EXPECT_EQ(r.closedConns, std::vector<ConnId>{4});
  r.drop(4);
  EXPECT_EQ(r.last(1), R"({"t":"left","cid":1})");

  // The host leaving ends its guests and frees the room.
  r.drop(1);
  EXPECT_EQ(r.closedConns, (std::vector<ConnId>{4, 5}));
  EXPECT_EQ(r.rooms.roomCount(), 0u);
  r.drop(5);  // the closed guest reports nothing to anybody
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
  ConnId conn = 10;
  for (const auto& s : strangers) {
    SCOPED_TRACE(s.name);
    r.open(++conn);
    r.say(conn, s.first);
    ASSERT_FALSE(r.closedConns.empty());
    EXPECT_EQ(r.closedConns.back(), conn);
  }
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
  EXPECT_EQ(online::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  const std::pair<const char*, const char*> keys[] = {
      {"  Ёжик  В Тумане ", "ежик-в-тумане"},
      {"ежик_в—тумане", "ежик-в-тумане"},
      {"ЕЖИК -_ в\t\nтумане", "ежик-в-тумане"},
      {"\u00a0ключ\u00a0", "ключ"},
      {"-ключ-", "-ключ-"},
  };
  for (const auto& [key, normal] : keys) EXPECT_EQ(online::normaliseRoomKey(key), normal) << key;
  EXPECT_EQ(online::relayRoomId("Ёжик в тумане"), online::relayRoomId("ежик-в-тумане"));
  EXPECT_EQ(online::relayRoomId("ежик"), "dzyrk-draft-" + online::sha256Hex("ежик").substr(0, 24));

  EXPECT_TRUE(online::isValidMessage(Json::parse(R"({"v":2,"t":"hello"})")));
  EXPECT_FALSE(online::isValidMessage(Json::parse(R"({"v":1,"t":"hello"})")));
  EXPECT_FALSE(online::isValidMessage(Json::parse(R"({"v":2,"t":5})")));
  EXPECT_FALSE(online::isValidMessage(Json::parse(R"([2])")));
  EXPECT_FALSE(online::parseFrame(R"({"x":1})").has_value());
  EXPECT_TRUE(online::parseFrame(R"({"t":"hb"})").has_value());

  EXPECT_EQ(online::rejectText("version", 1), "У организатора устаревшая версия приложения — ему нужно обновиться");
  EXPECT_EQ(online::rejectText("version"), "Ваша версия приложения устарела для этой комнаты — обновитесь");
  EXPECT_EQ(online::rejectText("full"), "Комната заполнена (16 игроков)");
  EXPECT_EQ(online::rejectText("что-то"), "что-то");
}

TEST(RoomProtocol, RoomKeysFromCardNames) {
  const std::vector<std::string> names = {"Ёж", " Волк ", "Два слова", "Волк", "Дракон-3", "Fox", "ёЖ", "Mix1"};
  const auto words = online::roomKeyWords(names);
  EXPECT_EQ(words, (std::vector<std::string>{"еж", "волк", "fox", "drakvel"}));
  EXPECT_EQ(online::generateRoomKey(words, {0, 5, 7}), "еж-волк-drakvel");
  std::vector<std::string> many;
  for (int i = 0; i < 100; ++i)
    many.push_back(std::string(1, static_cast<char>('a' + i % 26)) +
                   std::string(static_cast<std::size_t>(i / 26 + 1), 'x'));
  EXPECT_EQ(online::roomKeyWords(many).size(), 100u);  // enough words: no "drakvel"
}
