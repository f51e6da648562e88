#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/js_json.h"

// Every application message of the room protocol, declared once. Both sides build what they send
// from these structs and read what they receive into them. Reading checks the type and range of
// every member and fails instead of guessing, so a message with one wrong member is dropped whole.
//
// Numbers on the wire are whole numbers from 0 to 2^53 - 1 (what a JavaScript peer writes exactly);
// they are checked as 64-bit values before any narrowing. Members are written in the order the
// protocol has always used, "v" and "t" first.
namespace zyrk::core::online {

using CardIds = std::vector<std::string>;

constexpr std::int64_t kMaxWireNumber = (std::int64_t{1} << 53) - 1;
// The longest player uuid a host accepts, in UTF-16 units as a JavaScript peer counts them.
constexpr std::size_t kMaxUuidLength = 64;

// Bounds of a room, which a guest holds every host message to before it builds anything from it
// (outOfBounds): seats (the room's capacity), rounds (booster-set slots), cards in a booster
// (boosters hold 12), and the lengths of the texts a guest keeps.
constexpr std::int64_t kRoomCapacity = 16;
constexpr std::int64_t kMaxRounds = 4;
constexpr std::size_t kMaxBoosterCards = 64;
constexpr std::size_t kMaxPickedCards = kMaxRounds * kMaxBoosterCards;
constexpr std::size_t kMaxBoosterSlots = 16;  // the configuration's set slots (a draft plays the first four)
constexpr std::size_t kMaxIdLength = 64;      // a card id, a set id, a configuration value, the tournament key

// A seat as "welcome", "lobby" and "finish" list it.
struct RosterEntry {
  std::int64_t seat = 0;
  std::string name;
  bool bot = false;
  bool connected = false;
  bool isHost = false;
  bool referee = false;

  Json toJson() const;
  static Result<RosterEntry> fromJson(const Json& json);
};

// A seat as "status" lists it.
struct PlayerEntry {
  std::int64_t seat = 0;
  std::string name;
  bool picked = false;
  bool online = false;
  bool bot = false;
  bool referee = false;

  Json toJson() const;
  static Result<PlayerEntry> fromJson(const Json& json);
};

// Guest to host.

struct Hello {
  static constexpr std::string_view kType = "hello";
  std::string uuid;                 // the player's uuid, at most kMaxUuidLength long
  std::optional<std::string> name;  // as the player typed it; the host sanitises it

  Json toJson() const;
  static Result<Hello> fromJson(const Json& json);
};

struct Pick {
  static constexpr std::string_view kType = "pick";
  std::int64_t round = 0;
  std::int64_t pickNo = 0;
  std::int64_t index = 0;  // position in the booster as the guest last saw it
  std::string cardId;      // the card meant; empty when not named

  Json toJson() const;
  static Result<Pick> fromJson(const Json& json);
};

struct BreakReady {
  static constexpr std::string_view kType = "break_ready";

  Json toJson() const;
  static Result<BreakReady> fromJson(const Json& json);
};

// Host to guest.

struct Reject {
  static constexpr std::string_view kType = "reject";
  std::string reason;
  std::optional<std::int64_t> hostV;

  Json toJson() const;
  static Result<Reject> fromJson(const Json& json);
};

// A reject from a host of another protocol version: only "t" "reject" and a text "reason" are
// relied on, and "hostV" when it is a number; nothing when the message is not such a reject.
struct ForeignReject {
  std::string reason;
  std::optional<double> hostV;

  static std::optional<ForeignReject> fromJson(const Json& json);
};

struct Welcome {
  static constexpr std::string_view kType = "welcome";
  std::int64_t seat = 0;
  std::vector<RosterEntry> roster;
  std::string phase;  // "lobby", "drafting" or "finished"

  Json toJson() const;
  static Result<Welcome> fromJson(const Json& json);
};

struct Lobby {
  static constexpr std::string_view kType = "lobby";
  std::vector<RosterEntry> roster;
  std::int64_t bots = 0;
  std::int64_t total = 0;

  Json toJson() const;
  static Result<Lobby> fromJson(const Json& json);
};

// The room's settings a guest's draft copies.
struct StartConfig {
  std::string variant;
  std::string showScore;
  std::string method;
  std::vector<std::string> boostersSet;

  Json toJson() const;
  static Result<StartConfig> fromJson(const Json& json);
};

struct Start {
  static constexpr std::string_view kType = "start";
  StartConfig config;
  std::int64_t players = 0;
  std::int64_t seat = 0;

  Json toJson() const;
  static Result<Start> fromJson(const Json& json);
};

// One pick of a seat as the host logged it: round and pick from 1, the booster as offered.
struct PickRecord {
  std::int64_t round = 1;
  std::int64_t pick = 1;
  CardIds booster;
  std::string taken;
  bool byBot = false;  // the computer took it: time ran out or the player was away

  Json toJson() const;
  static Result<PickRecord> fromJson(const Json& json);
};
// The seat's draft log, left out by hosts that keep none.
using PickLog = std::optional<std::vector<PickRecord>>;

struct Booster {
  static constexpr std::string_view kType = "booster";
  std::int64_t round = 0;
  std::int64_t pickNo = 0;
  CardIds cards;
  CardIds ownCards;
  std::int64_t remainMs = 0;
  PickLog log;

  Json toJson() const;
  static Result<Booster> fromJson(const Json& json);
};

struct Break {
  static constexpr std::string_view kType = "break";
  std::int64_t round = 0;
  std::int64_t remainMs = 0;
  std::int64_t ready = 0;
  std::int64_t total = 0;

  Json toJson() const;
  static Result<Break> fromJson(const Json& json);
};

struct Status {
  static constexpr std::string_view kType = "status";
  std::vector<PlayerEntry> players;
  std::int64_t remainMs = 0;  // the frozen remainder while paused
  bool paused = false;

  Json toJson() const;
  static Result<Status> fromJson(const Json& json);
};

struct Resume {
  static constexpr std::string_view kType = "resume";
  std::int64_t seat = 0;
  std::int64_t round = 0;
  std::int64_t pickNo = 0;
  CardIds ownCards;
  CardIds booster;  // empty when the seat has already picked
  std::int64_t remainMs = 0;
  std::string phase;
  PickLog log;

  Json toJson() const;
  static Result<Resume> fromJson(const Json& json);
};

struct Finish {
  static constexpr std::string_view kType = "finish";
  std::string draftKey;
  std::vector<RosterEntry> roster;
  CardIds ownCards;
  // Both left out when the room's mode keeps them back.
  std::optional<std::vector<CardIds>> theirCards;
  // Four slots, each the boosters of the round dealt from it (one per seat) or nothing.
  std::optional<std::vector<std::optional<std::vector<CardIds>>>> lastBoosters;
  PickLog log;

  Json toJson() const;
  static Result<Finish> fromJson(const Json& json);
};

struct HostResumed {
  static constexpr std::string_view kType = "host_resumed";

  Json toJson() const;
  static Result<HostResumed> fromJson(const Json& json);
};

using GuestMessage = std::variant<Hello, Pick, BreakReady>;
using HostMessage = std::variant<Reject, Welcome, Lobby, Start, Booster, Break, Status, Resume, Finish, HostResumed>;

// A message of this protocol version read by its "t"; another version, an unknown "t" or a member
// of the wrong type or range is an error.
Result<GuestMessage> readGuestMessage(const Json& json);
Result<HostMessage> readHostMessage(const Json& json);

// The first member of a host message past the room's bounds, by its wire name; nothing when every
// count, list and text is within them.
std::optional<std::string_view> outOfBounds(const HostMessage& message);

}  // namespace zyrk::core::online
