#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "online/relay_limits.h"

// The relay's rooms without sockets: connections come and go, frames arrive as text, and the
// answers are what to send, whom to disconnect and what to log. Time is handed in.
namespace zyrk::core::relay {

using ConnId = std::uint64_t;

// WebSocket close codes the rooms end connections with.
inline constexpr std::uint16_t kCloseNormal = 1000;
inline constexpr std::uint16_t kClosePolicy = 1008;  // not a relay client: no or a wrong first frame
inline constexpr std::uint16_t kCloseTooBig = 1009;
inline constexpr std::uint16_t kCloseTryAgain = 1013;  // the room has as many guests as it takes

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
  // Rooms open at once; 0: no limit. The relay inside the program serves its host's one room.
  std::size_t maxRooms = 0;
  // Guests of one room at once: its seats with room to spare for those coming back.
  std::size_t maxGuestsPerRoom = 48;
  // Joins of a room that does not exist, which is how a room key is guessed: a connection may
  // fail this many and is then closed; a peer address may fail a burst of them and then one
  // every failedJoinEveryMs. A join beyond that is answered "no_room" without looking, so a
  // guess can no longer tell a right key from a wrong one.
  int failedJoinsPerConnection = 3;
  int failedJoinsBurst = 10;
  std::int64_t failedJoinEveryMs = 6000;
};

// Which first frame a connection may send: the relay inside the program gives its own host
// and the invited guests different addresses.
enum class Access { Any, HostOnly, GuestOnly };

class RelayRooms {
 public:
  explicit RelayRooms(Limits limits = {}) : limits(limits) {}

  // `peer` is the key its address is counted under (peerKey).
  void connected(ConnId conn, std::int64_t nowMs, std::string peer = {}, Access access = Access::Any);
  // Checks the frame's size for the sender's role before reading it, reads only the members
  // that route it, and forwards a message "d" as the very text that came.
  std::vector<Output> received(ConnId conn, std::string_view text, std::int64_t nowMs);
  std::vector<Output> closed(ConnId conn);
  // Heartbeats when due, and the connections that never registered in time.
  std::vector<Output> tick(std::int64_t nowMs);

  std::size_t roomCount() const { return rooms.size(); }
  std::size_t connectionCount() const { return conns.size(); }
  // The host of the room a guest is in, or 0: frames from a guest queue up there.
  ConnId hostOf(ConnId guest) const;
  bool isHost(ConnId conn) const;

 private:
  enum class Role { None, Host, Guest };
  struct Conn {
    Role role = Role::None;
    std::string room;
    std::int64_t cid = 0;
    std::int64_t since = 0;
    std::string peer;
    Access access = Access::Any;
    int failedJoins = 0;
  };
  struct Room {
    ConnId host = 0;
    std::map<std::int64_t, ConnId> guests;
  };

  std::vector<Output> registerHost(ConnId conn, Conn& state, const std::string& room);
  std::vector<Output> join(ConnId conn, Conn& state, const std::string& room, std::int64_t nowMs);
  std::vector<Output> failedJoin(ConnId conn, Conn& state);

  Limits limits;
  std::unordered_map<ConnId, Conn> conns;
  std::unordered_map<std::string, Room> rooms;
  std::unordered_map<std::string, TokenBucket> failedJoinsOf;  // by peer; full ones are forgotten
  LogThrottle logThrottle;
  std::int64_t nextCid = 1;
  std::int64_t lastHeartbeat = 0;
};

}  // namespace zyrk::core::relay
