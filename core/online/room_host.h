#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/js_json.h"
#include "common/random.h"
#include "online/room_messages.h"

// The host's side of an online room without sockets or timers: guests' messages, link changes,
// the host's own actions and clock ticks go in; messages to send, links to drop, snapshots to
// save and events for the host's own draft screen come out.
namespace zyrk::core::online {

// Seats of a room: what a guest accepts too (room_messages.h).
constexpr int kCapacity = static_cast<int>(kRoomCapacity);
constexpr std::int64_t kGraceMs = 15000;
constexpr std::int64_t kSleepGapMs = 5000;

using LinkId = std::int64_t;

struct Identity {
  std::string uuid;
  std::string name;
};

struct RoomConfig {
  std::string variant = "draft";
  std::string showScore;
  std::string method = "motd";
  std::vector<std::string> boostersSet;
  int bots = 7;
  bool referee = false;

  Json toJson() const;
  static RoomConfig fromJson(const Json& json);
};

// What an operation asks of the room's owner, in order.
struct HostOutput {
  std::vector<std::pair<LinkId, Json>> sends;  // application messages to guest links
  std::vector<LinkId> drops;                   // guest links to close
  std::vector<Json> events;  // for the host's draft screen: {"event": "start" | "booster" | "resume" | "finish", …}
  bool saveSnapshot = false;
  bool deleteSnapshot = false;
};

struct HostDeps {
  std::function<std::int64_t()> now;                                 // epoch milliseconds
  RandomReal random;                                                 // the room's seeded source
  std::function<std::vector<std::string>(int setId)> booster;        // one booster of a set
  std::function<std::size_t(const std::vector<std::string>&)> pick;  // the computer's choice
  std::optional<std::int64_t> timeoutOverrideMs;                     // replaces pick and break times
};

// A player's name as rooms show it: allowed characters only, at most 24, "Игрок" when empty.
std::string sanitiseName(const Json& name);

class RoomHost {
 public:
  RoomHost(std::string roomKey, RoomConfig config, Identity self, HostDeps deps);
  // A stored room state (a snapshot that reads back); the host's own seat is connected again.
  static std::optional<Json> readSnapshot(const std::string& text);
  RoomHost(std::string roomKey, Identity self, HostDeps deps, Json restored);

  const Json& state() const { return room; }
  const std::string& phase() const;
  Json roster() const;
  Json players() const;
  bool canStart() const;
  // Why the host cannot start now, in the words shown beside "Начать турнир"; empty when it can.
  std::string startBlocker() const;
  std::int64_t pickTime(int pickNo) const;
  std::int64_t breakTime() const;
  bool paused() const { return isPaused; }
  // The time left frozen by the pause; 0 while the clock runs.
  std::int64_t pausedRemainMs() const { return isPaused ? frozenMs : 0; }

  // An application message from a guest link (already parsed from the relay frame). A message that
  // does not read as one of the catalogue is dropped; an unreadable hello is refused.
  HostOutput received(LinkId link, const Json& message);
  HostOutput linkClosed(LinkId link);
  // The relay connection dropped: every guest link is gone.
  HostOutput relayDown();
  // The guest link a seat's player is registered on.
  std::optional<LinkId> linkOfSeat(std::size_t seat) const;

  HostOutput kick(int seat);
  HostOutput reorder(int from, int to);
  HostOutput shuffleSeats();
  HostOutput updateConfig(const RoomConfig& config);

  HostOutput startDraft();
  // After a finished draft: the room is a lobby again with the same seats, for the next draft.
  HostOutput reopenLobby();
  HostOutput localPick(std::size_t index, const std::string& cardId);
  HostOutput localBreakReady();
  HostOutput pauseTimer();
  HostOutput resumeTimer();
  HostOutput tick();
  // Continues a restored room that was drafting.
  HostOutput resumeRestored();

 private:
  Json& seats() { return room["seats"]; }
  const Json& seats() const { return room["seats"]; }
  bool isBot(std::size_t seat) const;
  bool isPlaying(std::size_t seat) const;
  std::size_t seatCount() const { return seats().size(); }
  int humanCount() const;
  // Which draft of the room this is, from 1.
  std::int64_t draftNumber() const;
  std::optional<std::size_t> seatOf(const std::string& uuid) const;
  std::optional<LinkId> linkOf(std::size_t seat) const;
  std::int64_t remaining() const;
  std::vector<RosterEntry> rosterEntries() const;
  std::vector<PlayerEntry> playerEntries() const;

  void fillBots();
  void broadcast(const Json& message, HostOutput& out) const;
  void broadcastLobby(HostOutput& out);
  void broadcastStatus(HostOutput& out);
  void broadcastBreak(HostOutput& out);
  void hello(LinkId link, const Hello& hello, HostOutput& out);
  void rejectLink(LinkId link, std::string reason, HostOutput& out);
  // A pick at a position of the seat's queue (anything past its end is outside) or of the named card.
  void applyPick(std::size_t seat, std::uint64_t index, const std::string& cardId, HostOutput& out);
  // The card at index of the seat's queue becomes its pick; a person's pick is logged with the
  // booster it came from.
  bool takeCard(std::size_t seat, std::uint64_t index, bool byBot);
  PickLog logOf(std::size_t seat) const;
  // The host's own draft screen's next booster, with its picks and log.
  Json ownBoosterEvent() const;
  bool computerPicks();
  bool forcePending(bool onlyExpired);
  void armDeadline();
  void advance(HostOutput& out);
  void deal(HostOutput& out);
  void startBreak(HostOutput& out);
  void endBreak(HostOutput& out);
  void finish(HostOutput& out);
  Finish finishFor(std::size_t seat, bool withhold) const;
  bool withheld() const;
  void markReady(std::size_t seat, HostOutput& out);
  CardIds allPicks(std::size_t seat) const;  // every round's picks in one list
  Booster boosterMessage(std::size_t seat) const;
  Resume resumeMessage(std::size_t seat) const;
  void setPendingAll();

  std::string roomKey;
  Identity self;
  HostDeps deps;
  Json room;
  // The registered links and their players, one seat per link and one link per seat.
  std::map<std::string, LinkId> links;  // uuid → registered link
  std::map<LinkId, std::string> linkUuid;
  bool isPaused = false;
  std::int64_t frozenMs = 0;
  std::int64_t lastTick = 0;
  bool clockRunning = false;
  std::string tournamentKey;
};

}  // namespace zyrk::core::online
