#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The relay's rooms without sockets: connections come and go, frames arrive as text, and the
// answers are what to send, whom to disconnect and what to log. Time is handed in.
namespace zyrk::core::relay {

using ConnId = std::uint64_t;

// WebSocket close codes the rooms end connections with.
inline constexpr std::uint16_t kCloseNormal = 1000;
inline constexpr std::uint16_t kClosePolicy = 1008;  // not a relay client: no or a wrong first frame
inline constexpr std::uint16_t kCloseTooBig = 1009;

struct Output {
  enum class Kind { Send, Close, Log };
  Kind kind;
  ConnId conn = 0;
  std::string text;  // the frame to send, or the log line
  std::uint16_t closeCode = kCloseNormal;
};

struct Limits {
  std::size_t maxFrameBytes = 64 * 1024;
  std::size_t maxFirstFrameBytes = 1024;  // "host" or "join" with a room id is far smaller
  std::int64_t firstFrameMs = 15000;      // a connection must say "host" or "join" within this
  std::int64_t heartbeatMs = 15000;
  std::size_t maxRoomIdBytes = 128;
};

class RelayRooms {
 public:
  explicit RelayRooms(Limits limits = {}) : limits(limits) {}

  void connected(ConnId conn, std::int64_t nowMs);
  // Checks the frame's size for the sender's role before reading it, reads only the members
  // that route it, and forwards a message "d" as the very text that came.
  std::vector<Output> received(ConnId conn, std::string_view text, std::int64_t nowMs);
  std::vector<Output> closed(ConnId conn);
  // Heartbeats when due, and the connections that never registered in time.
  std::vector<Output> tick(std::int64_t nowMs);

  std::size_t roomCount() const { return rooms.size(); }
  std::size_t connectionCount() const { return conns.size(); }

 private:
  enum class Role { None, Host, Guest };
  struct Conn {
    Role role = Role::None;
    std::string room;
    std::int64_t cid = 0;
    std::int64_t since = 0;
  };
  struct Room {
    ConnId host = 0;
    std::map<std::int64_t, ConnId> guests;
  };

  std::vector<Output> registerHost(ConnId conn, Conn& state, const std::string& room);
  std::vector<Output> join(ConnId conn, Conn& state, const std::string& room);

  Limits limits;
  std::unordered_map<ConnId, Conn> conns;
  std::unordered_map<std::string, Room> rooms;
  std::int64_t nextCid = 1;
  std::int64_t lastHeartbeat = 0;
};

}  // namespace zyrk::core::relay
