/*
 * Routes frames between a room's host and its guests, and returns the sends, closes and log lines
 * for the caller to carry out. A connection enters through connected, gets its role from an
 * accepted first frame in received, and leaves through closed, together with its host, or when
 * tick finds it unregistered for too long. conns and rooms refer to each other by connection id
 * and room name, so a change to one usually needs the matching change in the other. For a payload,
 * FrameScan finds which member "d" is, and memberText cuts that value out of the same text.
 */
#include "online/relay_rooms.h"

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>
#include <optional>

#include "common/json_read.h"

namespace zyrk::core::relay {

namespace {

// What routing needs of a frame, read by the library's parser without building anything: the
// top-level members "t", "room" and "cid" (the last of a repeated name counts, as a built value
// would have it) and the place of "d" among the members. Nesting past kMaxJsonDepth is refused.
class FrameScan {
 public:
  using Value = nlohmann::json;

  // The parser calls the public methods below as it meets each token, and a false from one of them
  // stops it. A frame passes only when it is valid JSON, an object, and its last "t" is a string.
  static std::optional<FrameScan> read(std::string_view text) {
    FrameScan scan;
    if (!Value::sax_parse(text.begin(), text.end(), &scan) || !scan.isObject || !scan.t) return std::nullopt;
    return scan;
  }

  std::optional<std::string> t, room;
  std::optional<std::int64_t> cid;
  int dMember = -1;  // index of the member "d" among the top-level members, or -1

  bool null() { return member(); }
  bool boolean(bool) { return member(); }
  bool number_integer(Value::number_integer_t value) { return member(std::nullopt, value); }
  bool number_unsigned(Value::number_unsigned_t value) {
    // A number above INT64_MAX counts as no number, since the cast would turn it into some other
    // cid.
    return member(std::nullopt, value <= static_cast<std::uint64_t>(INT64_MAX)
                                    ? std::optional<std::int64_t>(static_cast<std::int64_t>(value))
                                    : std::nullopt);
  }
  bool number_float(Value::number_float_t, const std::string&) { return member(); }
  bool string(std::string& value) { return member(std::move(value)); }
  bool binary(Value::binary_t&) { return member(); }
  bool key(std::string& name) {
    // Keys of nested objects are skipped, so a "t" or "cid" inside the payload can't affect
    // routing.
    if (depth != 1) return true;
    ++members;
    current = name == "t" ? Name::T : name == "room" ? Name::Room : name == "cid" ? Name::Cid : Name::Other;
    if (name == "d") dMember = members - 1;
    return true;
  }
  bool start_object(std::size_t) {
    if (depth == 0) isObject = true;
    // member() has to run before the depth grows, because the object is itself a value of the
    // level around it.
    return member() && ++depth <= kMaxJsonDepth;
  }
  bool start_array(std::size_t) { return member() && ++depth <= kMaxJsonDepth; }
  bool end_object() {
    --depth;
    return true;
  }
  bool end_array() { return end_object(); }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

 private:
  enum class Name { T, Room, Cid, Other };

  // A value begins; at the top level of the object it is the value of the current member.
  bool member(std::optional<std::string> text = std::nullopt, std::optional<std::int64_t> number = std::nullopt) {
    // A value of another type arrives here as nullopt and clears what an earlier member of that
    // name set: {"t":"d","t":5} ends with no t and is refused.
    if (depth != 1) return true;
    if (current == Name::T) t = std::move(text);
    if (current == Name::Room) room = std::move(text);
    if (current == Name::Cid) cid = number;
    return true;
  }

  std::size_t depth = 0;
  int members = 0;
  Name current = Name::Other;
  bool isObject = false;
};

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The index just past the string starting at `at` (its opening quote).
std::size_t pastString(std::string_view text, std::size_t at) {
  for (++at; at < text.size() && text[at] != '"'; ++at) {
    // Steps over the escaped character too, so \" inside a string doesn't end it.
    if (text[at] == '\\') ++at;
  }
  return at + 1;
}

// The index just past the value starting at `at`.
std::size_t pastValue(std::string_view text, std::size_t at) {
  if (text[at] == '"') return pastString(text, at);
  if (text[at] != '{' && text[at] != '[') {
    while (at < text.size() && !isSpace(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
    return at;
  }
  // Brackets are counted without matching their kinds, which is enough because the parser has
  // already accepted the text. For {"a":[1]} the count goes 1, 2, 1, 0 and the result is 9.
  // Strings are jumped over whole, so brackets inside them don't count.
  std::size_t open = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      at = pastString(text, at);
      continue;
    }
    if (c == '{' || c == '[') ++open;
    if ((c == '}' || c == ']') && --open == 0) return at + 1;
    ++at;
  }
  return at;
}

// The text of the value of top-level member number `index` of a frame FrameScan has read, as
// it came: no library parser reports where a value lies in its input.
std::string_view memberText(std::string_view frame, int index) {
  // The inner loops have no bounds checks and rely on the frame having parsed as an object with a
  // member at this index. In {"t":"d","d":5} index 1 passes over "t" with its value and returns 5.
  // Repeated names count as separate members here, just as FrameScan counts them.
  std::size_t at = frame.find('{') + 1;
  for (int member = 0; at < frame.size(); ++member) {
    while (isSpace(frame[at]) || frame[at] == ',') ++at;
    at = pastString(frame, at);
    while (isSpace(frame[at]) || frame[at] == ':') ++at;
    const std::size_t end = pastValue(frame, at);
    if (member == index) return frame.substr(at, end - at);
    at = end;
  }
  return {};
}

Output send(ConnId conn, std::string frame) {
  return {Output::Kind::Send, conn, std::move(frame)};
}
Output close(ConnId conn, std::uint16_t code = kCloseNormal) {
  return {Output::Kind::Close, conn, {}, code};
}
Output log(std::string line) {
  return {Output::Kind::Log, 0, std::move(line)};
}
std::string withCid(const char* t, std::int64_t cid) {
  return std::string(R"({"t":")") + t + R"(","cid":)" + std::to_string(cid) + "}";
}

// Room ids travel into log lines: printable text only.
bool validRoomId(const std::string& room, std::size_t maxBytes) {
  // The limit is in bytes, not characters. Bytes from 0x80 up pass, so ids in UTF-8 outside ASCII
  // are accepted.
  return !room.empty() && room.size() <= maxBytes &&
         std::ranges::none_of(room, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

}  // namespace

void RelayRooms::connected(ConnId conn, std::int64_t nowMs, std::string peer, Access access) {
  conns[conn] = Conn{.since = nowMs, .peer = std::move(peer), .access = access};
}

ConnId RelayRooms::hostOf(ConnId guest) const {
  const auto it = conns.find(guest);
  if (it == conns.end() || it->second.role != Role::Guest) return 0;
  const auto room = rooms.find(it->second.room);
  return room == rooms.end() ? 0 : room->second.host;
}

bool RelayRooms::isHost(ConnId conn) const {
  const auto it = conns.find(conn);
  return it != conns.end() && it->second.role == Role::Host;
}

std::vector<Output> RelayRooms::received(ConnId conn, std::string_view data, std::int64_t nowMs) {
  const auto it = conns.find(conn);
  if (it == conns.end()) return {};
  Conn& state = it->second;
  if (data.size() > (state.role == Role::None ? limits.maxFirstFrameBytes : limits.maxFrameBytes)) {
    // This only asks for the disconnect: the connection stays in conns, and a host's room stays
    // open, until closed() is called for it.
    return {close(conn, kCloseTooBig)};
  }
  const std::optional<FrameScan> frame = FrameScan::read(data);
  switch (state.role) {
    case Role::None: {
      // Before registering, anything but "host" or "join" with a room is a stranger: close.
      if (!frame || !frame->room || !validRoomId(*frame->room, limits.maxRoomIdBytes)) {
        return {close(conn, kClosePolicy)};
      }
      if (frame->t == "host" && state.access != Access::GuestOnly) return registerHost(conn, state, *frame->room);
      if (frame->t == "join" && state.access != Access::HostOnly) return join(conn, state, *frame->room, nowMs);
      return {close(conn, kClosePolicy)};
    }
    case Role::Host: {
      if (!frame || !frame->cid) return {};
      const auto room = rooms.find(state.room);
      if (room == rooms.end()) return {};
      // The cid is looked up among the guests of the sender's own room, so a host can't reach
      // guests of another one. A cid that has already left is ignored.
      const auto guest = room->second.guests.find(*frame->cid);
      if (guest == room->second.guests.end()) return {};
      if (frame->t == "d" && frame->dMember >= 0) {
        return {send(guest->second, R"({"t":"d","d":)" + std::string(memberText(data, frame->dMember)) + "}")};
      }
      if (frame->t == "drop") return {close(guest->second)};
      return {};
    }
    case Role::Guest: {
      if (!frame || frame->t != "d" || frame->dMember < 0) return {};
      const auto room = rooms.find(state.room);
      if (room == rooms.end()) return {};
      // The cid comes from the connection's state and not from the frame, so a guest can't speak
      // under another guest's number.
      return {send(room->second.host, R"({"t":"d","cid":)" + std::to_string(state.cid) + R"(,"d":)" +
                                          std::string(memberText(data, frame->dMember)) + "}")};
    }
  }
  return {};
}

std::vector<Output> RelayRooms::registerHost(ConnId conn, Conn& state, const std::string& room) {
  // After "taken" the role stays None, so the connection may still try another room, but its time
  // to register keeps running from when it connected.
  if (rooms.contains(room) || (limits.maxRooms > 0 && rooms.size() >= limits.maxRooms)) {
    return {send(conn, R"({"t":"taken"})")};
  }
  rooms[room].host = conn;
  state.role = Role::Host;
  state.room = room;
  return {send(conn, R"({"t":"hosting"})"), log("комната открыта: " + room)};
}

std::vector<Output> RelayRooms::join(ConnId conn, Conn& state, const std::string& room, std::int64_t nowMs) {
  // The default of 6000 ms gives about 0.167 tokens a second; the lower bound of 1 ms prevents a
  // division by zero.
  const double perSecond = 1000.0 / static_cast<double>(std::max<std::int64_t>(1, limits.failedJoinEveryMs));
  TokenBucket& failures =
      failedJoinsOf.try_emplace(state.peer, perSecond, static_cast<double>(limits.failedJoinsBurst)).first->second;
  // Past its allowance the peer learns nothing: every join is a failed one until it refills.
  if (!failures.has(1, nowMs)) {
    std::vector<Output> out = failedJoin(conn, state);
    if (std::string line = logThrottle.line("guessing",
                                            "слишком много входов в несуществующие комнаты с адреса " + state.peer +
                                                ": ответ «нет комнаты» без проверки",
                                            nowMs);
        !line.empty())
      out.push_back(log(std::move(line)));
    return out;
  }
  const auto found = rooms.find(room);
  if (found == rooms.end()) {
    // Only a lookup that finds no room costs a token. The has() above already made sure one is
    // there at this same time, so this take succeeds.
    failures.take(1, nowMs);
    return failedJoin(conn, state);
  }
  if (found->second.guests.size() >= limits.maxGuestsPerRoom) {
    std::vector<Output> out = {close(conn, kCloseTryAgain)};
    if (std::string line =
            logThrottle.line("full", "в комнате " + room + " уже столько гостей, сколько она принимает", nowMs);
        !line.empty())
      out.push_back(log(std::move(line)));
    return out;
  }
  state.role = Role::Guest;
  state.room = room;
  // Numbers run on across all rooms and aren't given out again, so a host's late frame for a guest
  // who left can't reach a newcomer.
  state.cid = nextCid++;
  found->second.guests[state.cid] = conn;
  return {send(conn, R"({"t":"joined"})"), send(found->second.host, withCid("guest", state.cid))};
}

std::vector<Output> RelayRooms::failedJoin(ConnId conn, Conn& state) {
  std::vector<Output> out = {send(conn, R"({"t":"no_room"})")};
  // With the default of 3, the first two failures get just "no_room" and the third gets "no_room"
  // followed by the close. The count belongs to the connection, while the bucket is shared by all
  // connections of the peer.
  if (++state.failedJoins >= limits.failedJoinsPerConnection) out.push_back(close(conn, kClosePolicy));
  return out;
}

std::vector<Output> RelayRooms::closed(ConnId conn) {
  const auto it = conns.find(conn);
  if (it == conns.end()) return {};
  // A copy, because the erase on the next line destroys the entry and the role, room and cid are
  // still needed.
  const Conn state = it->second;
  conns.erase(it);
  std::vector<Output> out;
  // A connection that never registered has an empty room name, which validRoomId refuses, so no
  // room is found and nothing more is sent.
  const auto room = rooms.find(state.room);
  if (room == rooms.end()) return out;
  if (state.role == Role::Host && room->second.host == conn) {
    // The guests learn that their host went away by losing their own connection.
    for (const auto& [cid, guest] : room->second.guests) out.push_back(close(guest));
    // The guests are forgotten at once, so a later closed() for one of them returns nothing. The
    // room must be erased after both loops, as they read its guest list.
    for (const auto& [cid, guest] : room->second.guests) conns.erase(guest);
    rooms.erase(room);
    out.push_back(log("комната закрыта: " + state.room));
  } else if (state.role == Role::Guest && room->second.guests.erase(state.cid) > 0) {
    out.push_back(send(room->second.host, withCid("left", state.cid)));
  }
  return out;
}

std::vector<Output> RelayRooms::tick(std::int64_t nowMs) {
  std::vector<Output> out;
  std::vector<ConnId> late;
  for (const auto& [conn, state] : conns) {
    // Failed joins and "taken" replies leave since unchanged, so retrying doesn't extend the time
    // a connection has to register.
    if (state.role == Role::None && nowMs - state.since >= limits.firstFrameMs) late.push_back(conn);
  }
  // Erased in a second pass, because removing an entry inside the loop over conns would invalidate
  // its iterator.
  for (ConnId conn : late) {
    conns.erase(conn);
    out.push_back(close(conn, kClosePolicy));
  }
  for (auto it = failedJoinsOf.begin(); it != failedJoinsOf.end();) {
    // A full bucket acts just like a newly made one, so forgetting it loses nothing. With the
    // defaults, a peer that spent all 10 tokens is dropped after about a minute.
    it = it->second.full(nowMs) ? failedJoinsOf.erase(it) : std::next(it);
  }
  if (nowMs - lastHeartbeat >= limits.heartbeatMs) {
    // One timer serves all registered connections and restarts from the actual tick, so a late
    // tick is followed by a full interval and not by a burst of catch-up heartbeats.
    lastHeartbeat = nowMs;
    for (const auto& [conn, state] : conns) {
      if (state.role != Role::None) out.push_back(send(conn, R"({"t":"hb"})"));
    }
  }
  return out;
}

}  // namespace zyrk::core::relay
