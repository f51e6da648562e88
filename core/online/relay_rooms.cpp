#include "online/relay_rooms.h"

#include <nlohmann/json.hpp>

#include "common/json_read.h"

namespace zyrk::core::relay {

namespace {

// Frames keep their members in the order they came, so forwarded messages stay as they were.
using Frame = nlohmann::ordered_json;

std::string text(const Frame& frame) {
  return frame.dump(-1, ' ', false, Frame::error_handler_t::replace);
}

Output send(ConnId conn, const Frame& frame) {
  return {Output::Kind::Send, conn, text(frame)};
}
Output close(ConnId conn) {
  return {Output::Kind::Close, conn, {}};
}
Output log(std::string line) {
  return {Output::Kind::Log, 0, std::move(line)};
}

}  // namespace

void RelayRooms::connected(ConnId conn, std::int64_t nowMs) {
  conns[conn] = Conn{.since = nowMs};
}

std::vector<Output> RelayRooms::received(ConnId conn, std::string_view data, std::int64_t) {
  const auto it = conns.find(conn);
  if (it == conns.end()) return {};
  Conn& state = it->second;
  if (data.size() > limits.maxFrameBytes) return {close(conn)};
  Frame frame = readJson<Frame>(data).value_or(Frame());
  if (!frame.is_object() || !frame.contains("t") || !frame["t"].is_string()) {
    // Before registering, anything but a frame is a stranger: close. Later, ignore it.
    return state.role == Role::None ? std::vector<Output>{close(conn)} : std::vector<Output>{};
  }
  const std::string kind = frame["t"];
  switch (state.role) {
    case Role::None: {
      const auto room = frame.find("room");
      if (room == frame.end() || !room->is_string() || room->get_ref<const std::string&>().empty() ||
          room->get_ref<const std::string&>().size() > limits.maxRoomIdBytes) {
        return {close(conn)};
      }
      if (kind == "host") return registerHost(conn, state, *room);
      if (kind == "join") return join(conn, state, *room);
      return {close(conn)};
    }
    case Role::Host: {
      const auto cid = frame.find("cid");
      if (cid == frame.end() || !cid->is_number_integer()) return {};
      const Room& room = rooms[state.room];
      const auto guest = room.guests.find(cid->get<std::int64_t>());
      if (guest == room.guests.end()) return {};
      if (kind == "d" && frame.contains("d")) return {send(guest->second, Frame{{"t", "d"}, {"d", frame["d"]}})};
      if (kind == "drop") return {close(guest->second)};
      return {};
    }
    case Role::Guest: {
      if (kind != "d" || !frame.contains("d")) return {};
      const auto room = rooms.find(state.room);
      if (room == rooms.end()) return {};
      return {send(room->second.host, Frame{{"t", "d"}, {"cid", state.cid}, {"d", frame["d"]}})};
    }
  }
  return {};
}

std::vector<Output> RelayRooms::registerHost(ConnId conn, Conn& state, const std::string& room) {
  if (rooms.contains(room)) return {send(conn, Frame{{"t", "taken"}})};
  rooms[room].host = conn;
  state.role = Role::Host;
  state.room = room;
  return {send(conn, Frame{{"t", "hosting"}}), log("комната открыта: " + room)};
}

std::vector<Output> RelayRooms::join(ConnId conn, Conn& state, const std::string& room) {
  const auto found = rooms.find(room);
  if (found == rooms.end()) return {send(conn, Frame{{"t", "no_room"}})};
  state.role = Role::Guest;
  state.room = room;
  state.cid = nextCid++;
  found->second.guests[state.cid] = conn;
  return {send(conn, Frame{{"t", "joined"}}), send(found->second.host, Frame{{"t", "guest"}, {"cid", state.cid}})};
}

std::vector<Output> RelayRooms::closed(ConnId conn) {
  const auto it = conns.find(conn);
  if (it == conns.end()) return {};
  const Conn state = it->second;
  conns.erase(it);
  std::vector<Output> out;
  const auto room = rooms.find(state.room);
  if (room == rooms.end()) return out;
  if (state.role == Role::Host && room->second.host == conn) {
    // The guests learn that their host went away by losing their own connection.
    for (const auto& [cid, guest] : room->second.guests) out.push_back(close(guest));
    for (const auto& [cid, guest] : room->second.guests) conns.erase(guest);
    rooms.erase(room);
    out.push_back(log("комната закрыта: " + state.room));
  } else if (state.role == Role::Guest && room->second.guests.erase(state.cid) > 0) {
    out.push_back(send(room->second.host, Frame{{"t", "left"}, {"cid", state.cid}}));
  }
  return out;
}

std::vector<Output> RelayRooms::tick(std::int64_t nowMs) {
  std::vector<Output> out;
  std::vector<ConnId> late;
  for (const auto& [conn, state] : conns) {
    if (state.role == Role::None && nowMs - state.since >= limits.firstFrameMs) late.push_back(conn);
  }
  for (ConnId conn : late) {
    conns.erase(conn);
    out.push_back(close(conn));
  }
  if (nowMs - lastHeartbeat >= limits.heartbeatMs) {
    lastHeartbeat = nowMs;
    const std::string heartbeat = text(Frame{{"t", "hb"}});
    for (const auto& [conn, state] : conns) {
      if (state.role != Role::None) out.push_back({Output::Kind::Send, conn, heartbeat});
    }
  }
  return out;
}

}  // namespace zyrk::core::relay
