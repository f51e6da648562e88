/*
 * Runs a draft room as a state machine over one JSON object, `room`, whose phase goes from lobby
 * to drafting to finished and, on request, back to the lobby. Guest messages, closed links, the
 * host's own picks and clock ticks each change that object and return a HostOutput: messages,
 * links to drop, local events and snapshot flags that the caller has to carry out. While drafting,
 * a pick clears its seat's pending flag, and advance() then passes the boosters, opens a break or
 * finishes; deal() hands out the next step and calls advance() again. Seat 0 belongs to the host,
 * who has no link and is told through events. Players are matched to seats by uuid, so a seat's
 * index may change in the lobby.
 */
#include "online/room_host.h"

#include <algorithm>
#include <ctime>

#include "common/json_read.h"
#include "common/utf8.h"
#include "online/room_messages.h"
#include "online/room_protocol.h"

namespace zyrk::core::online {

namespace {

// Limits how many booster slots of the config are played and is the fixed length of the
// last-boosters list in Finish. A stored round number may equal it, because finishing raises the
// round one past the last.
constexpr int kRounds = 4;

// Only queues the message: guests get messages in the order of these calls within one HostOutput.
template <class Message>
void send(HostOutput& out, LinkId link, const Message& message) {
  out.sends.emplace_back(link, message.toJson());
}

// Card ids of a list in the room state; the state holds only texts.
CardIds cardIds(const Json& list) {
  CardIds ids;
  // An id that is not text is kept as its JSON text instead of being skipped, so positions still
  // match the queue a pick index refers to.
  for (const Json& id : list) ids.push_back(id.is_string() ? id.get<std::string>() : id.dump());
  return ids;
}

// Expects one whole UTF-8 character, lead byte and continuation bytes together.
bool isAllowedNameCharacter(std::string_view character) {
  if (character.size() == 1) {
    const char c = character[0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == '-' || c == '[' || c == ']' || c == '(' || c == ')';
  }
  // These two letters lie outside the contiguous range tested below (D0 81 and D1 91), so they
  // need a test of their own.
  if (character == "Ё" || character == "ё") return true;
  if (character.size() != 2) return false;
  // А (D0 90) to я (D1 8F).
  const auto a = static_cast<unsigned char>(character[0]), b = static_cast<unsigned char>(character[1]);
  // The alphabet spans two lead bytes: D0 90 to D0 BF is А to п, and D1 80 to D1 8F is р to я.
  return (a == 0xD0 && b >= 0x90 && b <= 0xBF) || (a == 0xD1 && b >= 0x80 && b <= 0x8F);
}

std::string trimSpaces(std::string text) {
  const auto start = text.find_first_not_of(' ');
  // Text of nothing but spaces has to leave here, since substr() throws when it starts at npos.
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// The first n characters of UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t n) {
  // Each step takes a lead byte and the continuation bytes (10xxxxxx) after it, so the cut never
  // falls inside a character. Shorter text comes back whole.
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < n; ++count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

// The day is taken in UTC, so the result does not depend on the time zone of the host's machine.
// finish() puts it into the tournament key.
std::string utcDate(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm day{};
  gmtime_r(&seconds, &day);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &day);
  return buffer;
}

}  // namespace

// Turns whatever a guest sent as a name into one that can be shown. Runs of whitespace shrink to
// one space and characters that are not allowed vanish: "  Ann \t<b>  Lee" becomes "Ann b Lee". A
// value that is not text, or has nothing left, gives the default name.
std::string sanitiseName(const Json& value) {
  if (!value.is_string()) return "Игрок";
  const std::string text = value.get<std::string>();
  std::string out;
  // Whitespace is only remembered here and written before the next allowed character. A dropped
  // character in between leaves the flag set, so "a <b" still gives "a b".
  bool space = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = 1;
    while (at + length < text.size() && (static_cast<unsigned char>(text[at + length]) & 0xC0) == 0x80) ++length;
    const std::string_view character(text.data() + at, length);
    at += length;
    if (length == 1 && isJsSpace(static_cast<unsigned char>(character[0]))) {
      space = true;
      continue;
    }
    if (!isAllowedNameCharacter(character)) continue;
    if (space && !out.empty() && out.back() != ' ') out += ' ';
    space = false;
    out += character;
  }
  if (space && !out.empty()) out += ' ';
  // The second trim is needed because the cut can end on a space: 23 letters, a space and more
  // letters are cut to 24 characters and then trimmed to 23.
  out = trimSpaces(firstCharacters(trimSpaces(out), 24));
  return out.empty() ? "Игрок" : out;
}

Json RoomConfig::toJson() const {
  return {{"variant", variant}, {"show_score", showScore}, {"method", method}, {"boosters_set", boostersSet},
          {"bots", bots},       {"referee", referee}};
}

// Each member falls back to its default separately, so one value of the wrong type does not lose
// the rest. The keys must match those toJson() writes, as the room state is read back through
// here.
RoomConfig RoomConfig::fromJson(const Json& json) {
  RoomConfig config;
  if (!json.is_object()) return config;
  const auto text = [&](const char* key, const std::string& fallback) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : fallback;
  };
  config.variant = text("variant", "draft");
  config.showScore = text("show_score", "");
  config.method = text("method", "motd");
  if (const auto it = json.find("boosters_set"); it != json.end() && it->is_array()) {
    // A slot that is not text becomes an empty one instead of being left out, which keeps the
    // positions of later slots; startDraft() skips empty slots.
    for (const Json& slot : *it) config.boostersSet.push_back(slot.is_string() ? slot.get<std::string>() : "");
  }
  if (const auto it = json.find("bots"); it != json.end() && it->is_number_integer()) config.bots = it->get<int>();
  if (const auto it = json.find("referee"); it != json.end() && it->is_boolean()) config.referee = it->get<bool>();
  return config;
}

// Opens a new room in the lobby with the host on seat 0 and then adds the configured bots.
RoomHost::RoomHost(std::string roomKey, RoomConfig config, Identity self, HostDeps deps)
    : roomKey(std::move(roomKey)), self(std::move(self)), deps(std::move(deps)) {
  // The members are read through `this->` because the parameters of the same names have already
  // been moved from.
  room = {{"v", 1},
          {"roomKey", this->roomKey},
          {"phase", "lobby"},
          {"config", config.toJson()},
          {"seats", Json::array({Json{{"kind", "human"},
                                      {"uuid", this->self.uuid},
                                      {"name", this->self.name},
                                      {"connected", true},
                                      {"picks", Json::array()}}})},
          {"all_boosters", Json::array()},
          {"round_slots", Json::array()},
          {"round", 0},
          {"pickNo", 0},
          {"queues", Json::array()},
          {"pending", Json::array()},
          {"deadlineAt", 0},
          {"onBreak", false},
          {"breakReady", Json::array()},
          {"graceUntil", Json::array()},
          {"referee", config.referee}};
  fillBots();
}

namespace {

bool isIdList(const Json& list) {
  return list.is_array() && std::ranges::all_of(list, [](const Json& id) { return id.is_string(); });
}

bool isListOf(const Json& list, std::size_t size, bool (*each)(const Json&)) {
  return list.is_array() && list.size() == size && std::ranges::all_of(list, each);
}

// A whole number from 0 to `limit`.
bool isCount(const Json& value, std::int64_t limit) {
  // The integer test comes first because get() throws on other types. An unsigned value too large
  // for int64 turns negative in the conversion and is refused too.
  return value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= limit;
}

bool isSeat(const Json& seat) {
  if (!seat.is_object()) return false;
  const Json kind = seat.value("kind", Json());
  const bool human = kind == "human";
  // Only humans need a uuid; bots are stored with a null one. The array test on picks must precede
  // seat["picks"], since operator[] on a const object requires the key to exist.
  return (human || kind == "bot") && (!human || seat.value("uuid", Json()).is_string()) &&
         seat.value("name", Json()).is_string() && seat.value("picks", Json()).is_array() &&
         std::ranges::all_of(seat["picks"], isIdList);
}

// The room state as the host writes it: every member the engine reads has its type, and while
// drafting every per-seat list has one entry a seat. A snapshot edited by hand that breaks this is
// not restored (the engine would stop on it later, mid-draft).
bool isWellFormedRoom(const Json& room) {
  static const Json none;
  // A missing key reads as null, so it fails the type test that follows instead of throwing.
  const auto member = [&](const char* key) -> const Json& {
    const auto it = room.find(key);
    return it == room.end() ? none : *it;
  };
  const Json& phase = member("phase");
  if (phase != "lobby" && phase != "drafting" && phase != "finished") return false;
  const Json& seats = member("seats");
  // Seat 0 must be human because the engine treats it as the host's everywhere. The test for an
  // empty list has to come before seats[0].
  if (!seats.is_array() || seats.empty() || seats.size() > static_cast<std::size_t>(kCapacity) ||
      !std::ranges::all_of(seats, isSeat) || seats[0].value("kind", Json()) != "human") {
    return false;
  }
  const Json& boosters = member("all_boosters");
  const Json& slots = member("round_slots");
  // round_slots runs parallel to all_boosters: entry r tells which config slot round r came from.
  if (!boosters.is_array() || !slots.is_array() || slots.size() != boosters.size() ||
      !std::ranges::all_of(slots, [](const Json& slot) { return isCount(slot, kRounds); })) {
    return false;
  }
  for (const Json& round : boosters) {
    if (!round.is_array() || !std::ranges::all_of(round, isIdList)) return false;
  }
  if (!isCount(member("round"), kRounds) || !isCount(member("pickNo"), 1'000) ||
      !isCount(member("deadlineAt"), std::int64_t{1} << 53) || !member("config").is_object()) {
    return false;
  }
  // In the lobby and after the finish the per-seat lists may be empty, so their lengths count only
  // during a draft.
  if (phase != "drafting") return true;
  const std::size_t n = seats.size();
  const std::size_t round = member("round").get<std::size_t>();
  const auto anything = [](const Json&) { return true; };
  // The bound on the round is tested first because the next term indexes boosters with it.
  return round < boosters.size() && boosters[round].size() == n && isListOf(member("queues"), n, isIdList) &&
         isListOf(member("pending"), n, anything) && isListOf(member("breakReady"), n, anything) &&
         isListOf(member("graceUntil"), n, [](const Json& until) { return isCount(until, std::int64_t{1} << 53); }) &&
         std::ranges::all_of(seats, [&](const Json& seat) { return seat["picks"].size() == boosters.size(); });
}

}  // namespace

// Parses a saved room and brings it into the form the restoring constructor takes. Unreadable
// text, another state version or a malformed room gives nullopt, and nothing is partly restored.
std::optional<Json> RoomHost::readSnapshot(const std::string& text) {
  auto read = readJson(text);
  if (!read || !read->is_object() || read->value("v", Json()) != Json(1)) return std::nullopt;
  Json snapshot = std::move(*read);
  // Lists absent from the snapshot are added empty before the check. That lets a lobby or finished
  // room through, while a drafting one still fails, as its lists need one entry a seat.
  for (const char* key : {"breakReady", "graceUntil", "pending", "queues"}) {
    if (!snapshot.contains(key)) snapshot[key] = Json::array();
  }
  if (!isWellFormedRoom(snapshot)) return std::nullopt;
  // No link outlives the program, so every human starts as disconnected. The restoring constructor
  // marks the host's own seat again.
  for (Json& seat : snapshot["seats"]) seat["connected"] = seat["kind"] == "bot";
  // Going through RoomConfig gives each config key its proper type. Later reads such as
  // value("show_score", "") would throw on a value of another type.
  snapshot["config"] = RoomConfig::fromJson(snapshot["config"]).toJson();
  snapshot["onBreak"] = truthy(snapshot.value("onBreak", Json()));
  snapshot["referee"] = truthy(snapshot.value("referee", Json()));
  return snapshot;
}

// Takes a state that readSnapshot() has accepted and leaves bots and deadlines as they were. A
// room in mid-draft also needs resumeRestored(), which starts the clock and renews the deadline.
RoomHost::RoomHost(std::string roomKey, Identity self, HostDeps deps, Json restored)
    : roomKey(std::move(roomKey)), self(std::move(self)), deps(std::move(deps)), room(std::move(restored)) {
  if (const auto seat = seatOf(this->self.uuid)) seats()[*seat]["connected"] = true;
}

// The reference points into `room`, so it must not be kept across an assignment to room["phase"].
const std::string& RoomHost::phase() const {
  return room["phase"].get_ref<const std::string&>();
}

bool RoomHost::isBot(std::size_t seat) const {
  return seats()[seat].value("kind", Json()) == "bot";
}
// Only the host can be out of play, as referee. That seat still has an entry in every per-seat
// list, so indexes stay the same for everybody.
bool RoomHost::isPlaying(std::size_t seat) const {
  return !(seat == 0 && room.value("referee", false));
}

int RoomHost::humanCount() const {
  int humans = 0;
  for (std::size_t i = 0; i < seatCount(); ++i) humans += isBot(i) ? 0 : 1;
  return humans;
}

// Bots are passed over. The index found holds only until seats are next added, removed or moved,
// so it is looked up again after such changes.
std::optional<std::size_t> RoomHost::seatOf(const std::string& uuid) const {
  for (std::size_t i = 0; i < seatCount(); ++i) {
    if (!isBot(i) && seats()[i].value("uuid", Json()) == Json(uuid)) return i;
  }
  return std::nullopt;
}

// Goes from the seat to its uuid and from there to the link. Bots and players who are away give
// nullopt. `seat` must be in range; linkOfSeat() is the variant that checks.
std::optional<LinkId> RoomHost::linkOf(std::size_t seat) const {
  const Json uuid = seats()[seat].value("uuid", Json());
  if (!uuid.is_string()) return std::nullopt;
  const auto it = links.find(uuid.get<std::string>());
  return it == links.end() ? std::nullopt : std::optional(it->second);
}

std::vector<RosterEntry> RoomHost::rosterEntries() const {
  std::vector<RosterEntry> out;
  for (std::size_t i = 0; i < seatCount(); ++i) {
    const Json& seat = seats()[i];
    out.push_back({.seat = static_cast<std::int64_t>(i),
                   .name = seat.value("name", ""),
                   .bot = isBot(i),
                   .connected = isBot(i) || seat.value("connected", false),
                   .isHost = i == 0,
                   .referee = i == 0 && room.value("referee", false)});
  }
  return out;
}

Json RoomHost::roster() const {
  Json out = Json::array();
  for (const RosterEntry& entry : rosterEntries()) out.push_back(entry.toJson());
  return out;
}

std::vector<PlayerEntry> RoomHost::playerEntries() const {
  std::vector<PlayerEntry> out;
  const bool onBreak = room.value("onBreak", false);
  for (std::size_t i = 0; i < seatCount(); ++i) {
    const Json& seat = seats()[i];
    // `pending` is empty in the lobby and after the finish, hence the bounds test; a seat without
    // an entry counts as not pending.
    const bool pending = i < room["pending"].size() && truthy(room["pending"][i]);
    const bool ready = i < room["breakReady"].size() && truthy(room["breakReady"][i]);
    // During a break `picked` carries readiness for the next round instead of a finished pick.
    out.push_back({.seat = static_cast<std::int64_t>(i),
                   .name = seat.value("name", ""),
                   .picked = onBreak ? (ready || isBot(i)) : !pending,
                   .online = isBot(i) || seat.value("connected", false),
                   .bot = isBot(i),
                   .referee = i == 0 && room.value("referee", false)});
  }
  return out;
}

Json RoomHost::players() const {
  Json out = Json::array();
  for (const PlayerEntry& entry : playerEntries()) out.push_back(entry.toJson());
  return out;
}

// A referee takes up a seat without playing, and needs another human at the table. A referee with
// seven bots has seven playing seats but one human, so cannot start; a referee, one guest and one
// bot can.
bool RoomHost::canStart() const {
  const bool referee = room.value("referee", false);
  const int playing = static_cast<int>(seatCount()) - (referee ? 1 : 0);
  return phase() == "lobby" && playing >= 2 && seatCount() <= kCapacity && (!referee || humanCount() >= 2);
}

// The member is absent until reopenLobby() first writes it, which counts as draft 1. The clamp
// matters for restored rooms, since readSnapshot() does not check this member.
std::int64_t RoomHost::draftNumber() const {
  const auto it = room.find("drafts");
  return it != room.end() && it->is_number_integer() ? std::clamp<std::int64_t>(it->get<std::int64_t>(), 1, 1 << 20)
                                                     : 1;
}

// Names the first condition of canStart() that fails and is empty when the draft can start, so the
// two must be changed together.
std::string RoomHost::startBlocker() const {
  if (phase() == "drafting") return "Турнир уже идёт.";
  if (phase() == "finished") return "Турнир закончен: для следующего выберите «Новый турнир» в меню.";
  const bool referee = room.value("referee", false);
  if (referee && humanCount() < 2) return "Судье нужны хотя бы два игрока: пригласите друзей.";
  const int playing = static_cast<int>(seatCount()) - (referee ? 1 : 0);
  if (playing < 2) return "Нужны хотя бы два участника: пригласите друга или добавьте ботов.";
  if (seatCount() > kCapacity) return "За столом не больше " + std::to_string(kCapacity) + " мест.";
  return {};
}

// Milliseconds for one pick; a positive override replaces every mode.
std::int64_t RoomHost::pickTime(int pickNo) const {
  if (deps.timeoutOverrideMs && *deps.timeoutOverrideMs > 0) return *deps.timeoutOverrideMs;
  const std::string mode = room["config"].value("show_score", "");
  // The time shrinks by 5 s a pick down to a floor of 20 s: pick 0 gets 60 s, pick 3 gets 45 s,
  // and from pick 8 on it stays at 20 s.
  if (mode == "2") return std::max<std::int64_t>(60000 - 5000 * pickNo, 20000);
  return mode == "1" ? 3600000 : 300000;
}

std::int64_t RoomHost::breakTime() const {
  if (deps.timeoutOverrideMs && *deps.timeoutOverrideMs > 0) return *deps.timeoutOverrideMs;
  const std::string mode = room["config"].value("show_score", "");
  if (mode == "2") return 60000;
  return mode == "1" ? 3600000 : 300000;
}

// Brings the number of bots to the configured one or to the seats humans leave free, whichever is
// smaller. If 3 are wanted and 2 seats are free, 2 sit down. It has to run after each change to
// the humans or the config in the lobby.
void RoomHost::fillBots() {
  const int target = std::max(0, std::min(room["config"].value("bots", 7), kCapacity - humanCount()));
  int bots = static_cast<int>(seatCount()) - humanCount();
  // Bots leave from the back, so those on lower seats keep their place. The count is worked out
  // once before the loop because erasing shortens the list.
  for (std::size_t i = seatCount(); bots > target && i-- > 0;) {
    if (isBot(i)) {
      seats().erase(seats().begin() + static_cast<std::ptrdiff_t>(i));
      --bots;
    }
  }
  for (int n = 1; bots < target; ++n) {
    const std::string name = "Бот " + std::to_string(n);
    // A number already in use is skipped, whether a bot or a human has that name, and a gap left
    // by a removed bot is filled first.
    if (std::ranges::any_of(seats(), [&](const Json& s) { return s.value("name", "") == name; })) continue;
    seats().push_back(
        {{"kind", "bot"}, {"uuid", nullptr}, {"name", name}, {"connected", true}, {"picks", Json::array()}});
    ++bots;
  }
}

// Reaches linked guests only. The host is never in `links`, because hello() refuses the host's
// uuid.
void RoomHost::broadcast(const Json& message, HostOutput& out) const {
  for (const auto& [uuid, link] : links) out.sends.emplace_back(link, message);
}

void RoomHost::broadcastLobby(HostOutput& out) {
  const Lobby lobby{.roster = rosterEntries(),
                    .bots = static_cast<std::int64_t>(seatCount()) - humanCount(),
                    .total = static_cast<std::int64_t>(seatCount())};
  broadcast(lobby.toJson(), out);
}

// Time left as sent to guests: the frozen amount while paused, 0 when no deadline is set or it has
// passed, and never more than kMaxWireNumber. With a deadline at 10000 it gives 6000 at 4000 and 0
// at 12000.
std::int64_t RoomHost::remaining() const {
  const std::int64_t deadline = room.value("deadlineAt", std::int64_t{0});
  const std::int64_t left = isPaused ? frozenMs : deadline > 0 ? std::max<std::int64_t>(0, deadline - deps.now()) : 0;
  return std::min(left, kMaxWireNumber);
}

void RoomHost::broadcastStatus(HostOutput& out) {
  const Status status{.players = playerEntries(), .remainMs = remaining(), .paused = isPaused};
  broadcast(status.toJson(), out);
}

void RoomHost::broadcastBreak(HostOutput& out) {
  int ready = 0, total = 0;
  for (std::size_t i = 0; i < seatCount(); ++i) {
    // Those the break does not wait for are left out of both counts. With a playing host, one
    // ready guest, one guest away and three bots, the message says 1 of 2.
    if (isBot(i) || !isPlaying(i) || !seats()[i].value("connected", false)) continue;
    ++total;
    ready += truthy(room["breakReady"][i]) ? 1 : 0;
  }
  const Break message{
      .round = room["round"].get<std::int64_t>(), .remainMs = remaining(), .ready = ready, .total = total};
  broadcast(message.toJson(), out);
}

// Entry point for everything a guest sends. A message must pass the protocol check and be
// readable; after that a hello may come from any link, while other messages count only from a link
// whose hello gave it a seat.
HostOutput RoomHost::received(LinkId link, const Json& json) {
  HostOutput out;
  // This answer leaves the link open; rejectLink() also lists it for dropping.
  if (!isValidMessage(json)) {
    send(out, link, Reject{.reason = "version", .hostV = kProtocolVersion});
    return out;
  }
  const Result<GuestMessage> message = readGuestMessage(json);
  if (!message) {
    // A hello that cannot be read is answered as one of another version; anything else unreadable
    // is dropped.
    if (json["t"] == Hello::kType) rejectLink(link, "version", out);
    return out;
  }
  if (const auto* hello = std::get_if<Hello>(&*message)) {
    this->hello(link, *hello, out);
    return out;
  }
  const auto owner = linkUuid.find(link);
  if (owner == linkUuid.end()) return out;
  const auto seat = seatOf(owner->second);
  if (!seat) return out;
  // A pick names the step it was made for. If the clock has chosen meanwhile and the boosters have
  // moved on, the late pick is ignored instead of taking a card from the next booster.
  if (const auto* pick = std::get_if<Pick>(&*message)) {
    // Numbers are compared as read, never narrowed: round 2^32 is not round 0.
    if (pick->round != room["round"].get<std::int64_t>() || pick->pickNo != room["pickNo"].get<std::int64_t>())
      return out;
    applyPick(*seat, static_cast<std::uint64_t>(pick->index), pick->cardId, out);
  } else if (std::holds_alternative<BreakReady>(*message)) {
    markReady(*seat, out);
  }
  return out;
}

void RoomHost::markReady(std::size_t seat, HostOutput& out) {
  if (phase() != "drafting" || !room.value("onBreak", false)) return;
  room["breakReady"][seat] = true;
  bool all = true;
  // Bots and players who are away do not hold up the break. A refereeing host does not either, as
  // advance() marks that seat ready when the break begins.
  for (std::size_t i = 0; i < seatCount(); ++i)
    all = all && (isBot(i) || !seats()[i].value("connected", false) || truthy(room["breakReady"][i]));
  if (all) {
    endBreak(out);
  } else {
    broadcastBreak(out);
  }
}

// Leaves `links` and `linkUuid` alone. A caller rejecting a registered link has to remove it from
// both, as kick() does.
void RoomHost::rejectLink(LinkId link, std::string reason, HostOutput& out) {
  send(out, link, Reject{.reason = std::move(reason)});
  out.drops.push_back(link);
}

// Serves both a first join and a return, told apart by whether the uuid already has a seat. A
// newcomer is taken only in the lobby, while a known player may return in any phase.
void RoomHost::hello(LinkId link, const Hello& hello, HostOutput& out) {
  if (hello.uuid == self.uuid) return rejectLink(link, "self", out);
  // A link speaks for one player: a hello under another uuid changes nothing.
  if (const auto held = linkUuid.find(link); held != linkUuid.end() && held->second != hello.uuid) return;
  // A seat stays with its open link. Another link claiming it is closed; a player coming back
  // gets the seat once the old link's leaving has been reported (its program redials meanwhile).
  if (const auto owner = links.find(hello.uuid); owner != links.end() && owner->second != link) {
    out.drops.push_back(link);
    return;
  }
  std::optional<std::size_t> seat = seatOf(hello.uuid);
  if (seat) {
    seats()[*seat]["connected"] = true;
  } else {
    if (phase() != "lobby") return rejectLink(link, "started", out);
    // Only humans are counted, because bots give way: the newcomer is added first and fillBots()
    // then removes a bot if the table is over capacity.
    if (humanCount() + 1 > kCapacity) return rejectLink(link, "full", out);
    const std::string base = sanitiseName(hello.name ? Json(*hello.name) : Json());
    std::string name = base;
    // The suffix goes up until no seat has the name: "Ann", "Ann (2)", "Ann (3)". It is added
    // after the cut to 24 characters, so the result can be longer than that.
    for (int n = 2; std::ranges::any_of(seats(), [&](const Json& s) { return s.value("name", "") == name; }); ++n)
      name = base + " (" + std::to_string(n) + ")";
    seats().push_back(
        {{"kind", "human"}, {"uuid", hello.uuid}, {"name", name}, {"connected", true}, {"picks", Json::array()}});
    fillBots();
    // The seat is looked up again because fillBots() may have removed a bot in front of it: with a
    // host and two bots the newcomer lands on index 3, and on 2 once a bot has gone.
    seat = seatOf(hello.uuid);
  }
  // The two maps mirror each other, uuid to link and link to uuid, and must be changed together.
  links[hello.uuid] = link;
  linkUuid[link] = hello.uuid;
  // Coming back ends the grace period, so tick() will not hand the seat's pick to the computer. In
  // the lobby the list is empty, hence the bounds test.
  if (*seat < room["graceUntil"].size()) room["graceUntil"][*seat] = 0;
  send(out, link, Welcome{.seat = static_cast<std::int64_t>(*seat), .roster = rosterEntries(), .phase = phase()});
  if (phase() == "lobby") {
    broadcastLobby(out);
  } else if (phase() == "finished") {
    send(out, link, finishFor(*seat, withheld()));
  } else {
    send(out, link, resumeMessage(*seat));
    if (room.value("onBreak", false)) broadcastBreak(out);
    broadcastStatus(out);
  }
}

// In the lobby the player's seat is removed and bots fill up. Later the seat and its picks stay,
// and the player can return to them by uuid.
HostOutput RoomHost::linkClosed(LinkId link) {
  HostOutput out;
  const auto owner = linkUuid.find(link);
  // Links that never got a seat, or that kick() has already removed, end here without touching any
  // seat.
  if (owner == linkUuid.end()) return out;
  const std::string uuid = owner->second;
  linkUuid.erase(owner);
  const auto registered = links.find(uuid);
  if (registered == links.end() || registered->second != link) return out;
  links.erase(registered);
  const auto seat = seatOf(uuid);
  if (!seat) return out;
  if (phase() == "lobby") {
    seats().erase(seats().begin() + static_cast<std::ptrdiff_t>(*seat));
    fillBots();
    broadcastLobby(out);
    return out;
  }
  seats()[*seat]["connected"] = false;
  // Until this moment the computer does not pick for the missing player on account of absence. The
  // ordinary pick deadline still applies.
  if (phase() == "drafting" && *seat < room["graceUntil"].size()) room["graceUntil"][*seat] = deps.now() + kGraceMs;
  broadcastStatus(out);
  return out;
}

HostOutput RoomHost::relayDown() {
  // The links are copied first because linkClosed() erases from linkUuid, which would invalidate
  // the iteration.
  std::vector<LinkId> open;
  for (const auto& [link, uuid] : linkUuid) open.push_back(link);
  for (const LinkId link : open) (void)linkClosed(link);
  // Nobody is linked any more to hear of it.
  return {};
}

std::optional<LinkId> RoomHost::linkOfSeat(std::size_t seat) const {
  return seat < seatCount() ? linkOf(seat) : std::nullopt;
}

// Works in the lobby only, and neither the host's seat nor a bot can be removed this way.
HostOutput RoomHost::kick(int seat) {
  HostOutput out;
  if (phase() != "lobby" || seat < 1 || static_cast<std::size_t>(seat) >= seatCount() || isBot(seat)) return out;
  const std::string uuid = seats()[static_cast<std::size_t>(seat)].value("uuid", "");
  if (const auto link = links.find(uuid); link != links.end()) {
    rejectLink(link->second, "kicked", out);
    // linkUuid goes first, since its key is read through the iterator the next line invalidates.
    // With both entries gone, the later report that this link closed changes nothing.
    linkUuid.erase(link->second);
    links.erase(link);
  }
  seats().erase(seats().begin() + seat);
  fillBots();
  broadcastLobby(out);
  return out;
}

// `to` is the position the seat ends up in, counted after its removal: moving 1 to 3 in H, A, B, C
// gives H, B, C, A. Seat 0 stays put, and links need no change as they go by uuid.
HostOutput RoomHost::reorder(int from, int to) {
  HostOutput out;
  const int count = static_cast<int>(seatCount());
  if (phase() != "lobby" || from < 1 || to < 1 || from >= count || to >= count || from == to) return out;
  Json seat = seats()[static_cast<std::size_t>(from)];
  seats().erase(seats().begin() + from);
  seats().insert(seats().begin() + to, std::move(seat));
  broadcastLobby(out);
  return out;
}

HostOutput RoomHost::shuffleSeats() {
  HostOutput out;
  // With two seats only one is free to move, so there is nothing to shuffle.
  if (phase() != "lobby" || seatCount() <= 2) return out;
  std::vector<Json> rest(seats().begin() + 1, seats().end());
  shuffle(rest, deps.random);
  for (std::size_t i = 0; i < rest.size(); ++i) seats()[i + 1] = std::move(rest[i]);
  broadcastLobby(out);
  return out;
}

HostOutput RoomHost::updateConfig(const RoomConfig& config) {
  HostOutput out;
  if (phase() != "lobby" || config.toJson().dump() == room["config"].dump()) return out;
  room["config"] = config.toJson();
  // The engine reads the referee flag from the room itself and not from the config, so this copy
  // has to follow.
  room["referee"] = config.referee;
  fillBots();
  broadcastLobby(out);
  return out;
}

// Needs the new queues in place. A seat with an empty booster is not pending, because it could
// never pick and advance() would wait for it forever.
void RoomHost::setPendingAll() {
  room["pending"] = Json::array();
  for (std::size_t i = 0; i < seatCount(); ++i) room["pending"].push_back(isPlaying(i) && !room["queues"][i].empty());
}

// Takes a finished room back to the lobby with its seats and links kept. The old boosters must go,
// because startDraft() appends to all_boosters.
HostOutput RoomHost::reopenLobby() {
  HostOutput out;
  if (phase() != "finished") return out;
  room["phase"] = "lobby";
  for (const char* list : {"all_boosters", "round_slots", "queues", "pending", "breakReady", "graceUntil"})
    room[list] = Json::array();
  room["round"] = 0;
  room["pickNo"] = 0;
  room["deadlineAt"] = 0;
  room["onBreak"] = false;
  for (Json& seat : seats()) seat["picks"] = Json::array();
  // Each draft of the room is a tournament of its own.
  room["drafts"] = draftNumber() + 1;
  // finish() computes a key only when there is none, so the next draft would otherwise carry the
  // old one.
  tournamentKey.clear();
  fillBots();
  broadcastLobby(out);
  return out;
}

// Deals every round's boosters up front, resets the per-seat state and gives out the first
// boosters. Does nothing unless canStart() holds.
HostOutput RoomHost::startDraft() {
  HostOutput out;
  if (!canStart()) return out;
  fillBots();
  const RoomConfig config = RoomConfig::fromJson(room["config"]);
  for (std::size_t slot = 0; slot < config.boostersSet.size() && slot < kRounds; ++slot) {
    if (config.boostersSet[slot].empty()) continue;
    // atoi() gives 0 for text that does not start with a number.
    const int setId = std::atoi(config.boostersSet[slot].c_str());
    Json round = Json::array();
    // A referee gets an empty booster, so that position in the round and seat index remain the
    // same thing.
    for (std::size_t seat = 0; seat < seatCount(); ++seat)
      round.push_back(isPlaying(seat) ? Json(deps.booster(setId)) : Json::array());
    room["all_boosters"].push_back(std::move(round));
    // Remembers the slot in the config, as empty ones are skipped: slots "5", "", "7" give two
    // rounds with round_slots 0 and 2.
    room["round_slots"].push_back(slot);
  }
  // With no slot filled there is nothing to draft, and the room goes straight to finished.
  room["phase"] = room["all_boosters"].empty() ? "finished" : "drafting";
  room["round"] = 0;
  room["pickNo"] = 0;
  // This is a copy: cards are taken from the queues, while all_boosters keeps the full boosters
  // for finishFor().
  room["queues"] = room["all_boosters"].empty() ? Json::array() : room["all_boosters"][0];
  room["breakReady"] = Json::array();
  room["graceUntil"] = Json::array();
  for (std::size_t seat = 0; seat < seatCount(); ++seat) {
    Json picks = Json::array();
    // takeCard() indexes picks by round, so the list of each round must exist before the first
    // pick.
    for (std::size_t r = 0; r < room["all_boosters"].size(); ++r) picks.push_back(Json::array());
    seats()[seat]["picks"] = std::move(picks);
    room["breakReady"].push_back(false);
    room["graceUntil"].push_back(0);
  }
  if (phase() == "finished") {
    room["pending"] = Json::array();
    finish(out);
    return out;
  }
  setPendingAll();
  out.saveSnapshot = true;
  clockRunning = true;
  // Without this the first tick would measure its gap from an old moment and could take it for
  // sleep.
  lastTick = deps.now();
  armDeadline();
  // Computer picks come before the messages so that the status sent below already shows those
  // seats as done.
  computerPicks();
  for (std::size_t seat = 1; seat < seatCount(); ++seat) {
    const auto link = linkOf(seat);
    if (!link) continue;
    send(out, *link,
         Start{.config = {.variant = config.variant,
                          .showScore = config.showScore,
                          .method = config.method,
                          .boostersSet = config.boostersSet},
               .players = static_cast<std::int64_t>(seatCount()),
               .seat = static_cast<std::int64_t>(seat)});
    send(out, *link, boosterMessage(seat));
  }
  out.events.push_back({{"event", "start"},
                        {"seat", 0},
                        {"players", seatCount()},
                        {"booster", room["queues"][0]},
                        {"round", room["round"]}});
  broadcastStatus(out);
  // Returns at once while a pick is still pending. It runs last so that whatever it adds follows
  // the start messages and the start event.
  advance(out);
  return out;
}

CardIds RoomHost::allPicks(std::size_t seat) const {
  CardIds all;
  for (const Json& round : seats()[seat]["picks"]) {
    CardIds ids = cardIds(round);
    all.insert(all.end(), ids.begin(), ids.end());
  }
  return all;
}

// The host's counterpart of boosterMessage(), which tells a guest the same things over the link.
Json RoomHost::ownBoosterEvent() const {
  return {{"event", "booster"},         {"round", room["round"]},   {"pickNo", room["pickNo"]},
          {"cards", room["queues"][0]}, {"own_cards", allPicks(0)}, {"log", seats()[0].value("log", Json::array())}};
}

PickLog RoomHost::logOf(std::size_t seat) const {
  std::vector<PickRecord> log;
  for (const Json& entry : seats()[seat].value("log", Json::array())) {
    // Entries that cannot be read as a pick record are left out of the log.
    if (auto record = PickRecord::fromJson(entry)) log.push_back(std::move(*record));
  }
  return log;
}

Booster RoomHost::boosterMessage(std::size_t seat) const {
  return {.round = room["round"].get<std::int64_t>(),
          .pickNo = room["pickNo"].get<std::int64_t>(),
          .cards = cardIds(room["queues"][seat]),
          .ownCards = allPicks(seat),
          .remainMs = remaining(),
          .log = logOf(seat)};
}

Resume RoomHost::resumeMessage(std::size_t seat) const {
  // A player who has already picked in this step gets no booster on return, so the program has
  // nothing to offer a second time.
  const bool pending = seat < room["pending"].size() && truthy(room["pending"][seat]);
  return {.seat = static_cast<std::int64_t>(seat),
          .round = room["round"].get<std::int64_t>(),
          .pickNo = room["pickNo"].get<std::int64_t>(),
          .ownCards = allPicks(seat),
          .booster = pending ? cardIds(room["queues"][seat]) : CardIds{},
          .remainMs = remaining(),
          .phase = phase(),
          .log = logOf(seat)};
}

// Moves one card from the seat's booster to its picks. An index out of range returns false with
// nothing changed. Callers check that the seat is pending and call advance() afterwards.
bool RoomHost::takeCard(std::size_t seat, std::uint64_t index, bool byBot) {
  Json& queue = room["queues"][seat];
  if (index >= queue.size()) return false;
  const std::size_t round = room["round"];
  // The record shows the booster as the player saw it, so it must be made before the card is
  // erased. Numbers in it start at 1: round 0, pick 2 is logged as round 1, pick 3.
  if (!isBot(seat)) {
    Json& log = seats()[seat]["log"];
    if (!log.is_array()) log = Json::array();
    log.push_back(PickRecord{.round = room["round"].get<std::int64_t>() + 1,
                             .pick = room["pickNo"].get<std::int64_t>() + 1,
                             .booster = cardIds(queue),
                             .taken = queue[index].is_string() ? queue[index].get<std::string>() : std::string(),
                             .byBot = byBot}
                      .toJson());
  }
  // The card is copied before the erase, after which the same index would name the next card.
  seats()[seat]["picks"][round].push_back(queue[index]);
  queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(index));
  room["pending"][seat] = false;
  return true;
}

// Common path for the host's and the guests' picks. Because a pick clears the pending flag, a
// second one in the same step is ignored.
void RoomHost::applyPick(std::size_t seat, std::uint64_t index, const std::string& cardId, HostOutput& out) {
  if (phase() != "drafting" || room.value("onBreak", false) || seat >= room["pending"].size() ||
      !truthy(room["pending"][seat])) {
    return;
  }
  const Json& queue = room["queues"][seat];
  // A stale index still takes the card the player named.
  if (!cardId.empty() && (index >= queue.size() || queue[index] != Json(cardId))) {
    const auto found = std::ranges::find(queue, Json(cardId));
    // A card that is not in the booster becomes an index no booster has, so takeCard() refuses it.
    // For A, B, C with index 2 and card "B", the index becomes 1.
    index = found == queue.end() ? UINT64_MAX : static_cast<std::uint64_t>(found - queue.begin());
  }
  // A refused pick leaves the seat pending, and its booster is shown again so that the player can
  // choose anew.
  if (!takeCard(seat, index, false)) {
    if (seat == 0) {
      out.events.push_back(ownBoosterEvent());
    } else if (const auto link = linkOf(seat)) {
      send(out, *link, boosterMessage(seat));
    }
    return;
  }
  broadcastStatus(out);
  advance(out);
}

HostOutput RoomHost::localPick(std::size_t index, const std::string& cardId) {
  HostOutput out;
  applyPick(0, index, cardId, out);
  return out;
}

HostOutput RoomHost::localBreakReady() {
  HostOutput out;
  markReady(0, out);
  return out;
}

// Lets the computer pick for pending seats and tells whether it took any card. With `onlyAway`
// these are bots and disconnected humans with no grace period running (graceUntil 0); without it,
// every pending seat. It does not pass the boosters, so callers follow it with advance().
bool RoomHost::forcePending(bool onlyAway) {
  bool forced = false;
  for (std::size_t seat = 0; seat < seatCount(); ++seat) {
    if (!truthy(room["pending"][seat])) continue;
    if (onlyAway) {
      const bool away =
          !isBot(seat) && !seats()[seat].value("connected", false) && room["graceUntil"][seat].get<std::int64_t>() == 0;
      if (!isBot(seat) && !away) continue;
    }
    const Json& queue = room["queues"][seat];
    if (queue.empty()) continue;
    std::vector<std::string> ids;
    for (const Json& id : queue) ids.push_back(id.is_string() ? id.get<std::string>() : "");
    // The chosen index is limited to the last card. The list is not empty here, so the subtraction
    // cannot wrap.
    const std::size_t index = std::min(deps.pick(ids), ids.size() - 1);
    // takeCard() stands first because `||` would skip the call once `forced` is true.
    forced = takeCard(seat, index, true) || forced;
  }
  return forced;
}

bool RoomHost::computerPicks() {
  return forcePending(true);
}

// Reads pickNo, so that must be raised before. A pause ends here, and a frozen remainder does not
// carry over to the next pick.
void RoomHost::armDeadline() {
  isPaused = false;
  frozenMs = 0;
  room["deadlineAt"] = deps.now() + pickTime(room["pickNo"].get<int>());
}

// Moves the draft on once no seat is pending and otherwise does nothing, so it can follow any
// pick. Through deal() it may call itself several times when the computer makes every pick; each
// pass uses up cards, so this ends at a break or the finish.
void RoomHost::advance(HostOutput& out) {
  if (phase() != "drafting" || room.value("onBreak", false)) return;
  if (std::ranges::any_of(room["pending"], [](const Json& p) { return truthy(p); })) return;
  std::vector<std::size_t> playing;
  for (std::size_t i = 0; i < seatCount(); ++i)
    if (isPlaying(i)) playing.push_back(i);
  Json& queues = room["queues"];
  // One booster stands for all of them: each step takes one card from every booster in play, so
  // boosters of equal size run out together.
  if (!playing.empty() && !queues[playing.front()].empty()) {
    // Pass: left in even rounds, right in odd ones; a referee's empty booster stays put.
    std::vector<Json> moved;
    for (std::size_t i : playing) moved.push_back(queues[i]);
    const bool even = room["round"].get<int>() % 2 == 0;
    if (even) {
      // A, B, C becomes B, C, A: each player gets the booster of the next playing seat.
      std::rotate(moved.begin(), moved.begin() + 1, moved.end());
    } else {
      // A, B, C becomes C, A, B: each player gets the booster of the previous playing seat.
      std::rotate(moved.rbegin(), moved.rbegin() + 1, moved.rend());
    }
    for (std::size_t k = 0; k < playing.size(); ++k) queues[playing[k]] = std::move(moved[k]);
    room["pickNo"] = room["pickNo"].get<int>() + 1;
    setPendingAll();
    // Set before deal(), because deal() may run on to finish(), which clears the flag again.
    out.saveSnapshot = true;
    deal(out);
    return;
  }
  // After the last booster round the counter goes one past it: with three rounds it moves from 2
  // to 3.
  if (room["round"].get<std::size_t>() + 1 >= room["all_boosters"].size()) {
    room["round"] = room["round"].get<int>() + 1;
    room["phase"] = "finished";
    room["pending"] = Json::array();
    room["queues"] = Json::array();
    finish(out);
    return;
  }
  room["onBreak"] = true;
  for (std::size_t i = 0; i < seatCount(); ++i) room["breakReady"][i] = isBot(i) || !isPlaying(i);
  out.saveSnapshot = true;
  startBreak(out);
}

// Hands out one step in a fixed order: the deadline first, since messages carry the time left,
// then computer picks, then each player's booster and the status. advance() comes last, so
// messages of a following step are queued after these.
void RoomHost::deal(HostOutput& out) {
  armDeadline();
  computerPicks();
  if (isPlaying(0)) {
    out.events.push_back(ownBoosterEvent());
  }
  for (std::size_t seat = 1; seat < seatCount(); ++seat) {
    if (const auto link = linkOf(seat)) send(out, *link, boosterMessage(seat));
  }
  broadcastStatus(out);
  advance(out);
}

void RoomHost::startBreak(HostOutput& out) {
  // Otherwise remaining() would go on reporting the frozen time of the last pick.
  isPaused = false;
  room["deadlineAt"] = deps.now() + breakTime();
  broadcastBreak(out);
  broadcastStatus(out);
}

// Reached when everybody is ready or when the break runs out. The new round exists because
// advance() opens a break only if another one follows.
void RoomHost::endBreak(HostOutput& out) {
  room["onBreak"] = false;
  for (Json& ready : room["breakReady"]) ready = false;
  room["round"] = room["round"].get<int>() + 1;
  room["pickNo"] = 0;
  room["queues"] = room["all_boosters"][room["round"].get<std::size_t>()];
  setPendingAll();
  out.saveSnapshot = true;
  deal(out);
}

// Builds one seat's result. Withholding leaves the other players' cards and the boosters absent,
// while the player's own picks and log are still sent.
Finish RoomHost::finishFor(std::size_t seat, bool withhold) const {
  Finish finish{.draftKey = tournamentKey, .roster = rosterEntries(), .ownCards = allPicks(seat), .log = logOf(seat)};
  if (withhold) return finish;
  finish.theirCards.emplace();
  // The lists follow seat order without the receiver and a referee: seat 1 of three players gets
  // those of seats 0 and 2.
  for (std::size_t i = 0; i < seatCount(); ++i) {
    if (i == seat || !isPlaying(i)) continue;
    finish.theirCards->push_back(allPicks(i));
  }
  // One entry per config slot, left empty where the slot was not played: round_slots 0 and 2 fill
  // the first and third of the four.
  finish.lastBoosters.emplace(kRounds);
  for (std::size_t r = 0; r < room["round_slots"].size(); ++r) {
    const std::size_t slot = room["round_slots"][r];
    if (slot >= kRounds) continue;
    auto& boosters = (*finish.lastBoosters)[slot].emplace();
    for (const Json& booster : room["all_boosters"][r]) boosters.push_back(cardIds(booster));
  }
  return finish;
}

bool RoomHost::withheld() const {
  return room["config"].value("show_score", "") == "2";
}

// Closes the draft: stops the clock, settles the tournament key and gives each player a result.
// The key must be set before finishFor(), which copies it.
void RoomHost::finish(HostOutput& out) {
  clockRunning = false;
  isPaused = false;
  room["deadlineAt"] = 0;
  if (tournamentKey.empty()) {
    // The room's first draft keeps the key it always had; the next ones are told apart by number.
    const std::int64_t draft = draftNumber();
    tournamentKey = sha256Hex(normaliseRoomKey(roomKey) + "|" + utcDate(deps.now()) +
                              (draft > 1 ? "|" + std::to_string(draft) : std::string()));
  }
  // A refereeing host sees everything, even when mode "2" keeps it back from the players.
  Json event = finishFor(0, withheld() && !room.value("referee", false)).toJson();
  // The host's event reuses the guest message without its protocol members, and names of the other
  // seats take the place of the roster.
  event.erase("v");
  event.erase("t");
  event.erase("roster");
  event["event"] = "finish";
  Json names = Json::array();
  for (std::size_t i = 1; i < seatCount(); ++i) names.push_back(seats()[i].value("name", ""));
  event["names"] = std::move(names);
  out.events.push_back(std::move(event));
  for (std::size_t seat = 1; seat < seatCount(); ++seat) {
    if (const auto link = linkOf(seat)) send(out, *link, finishFor(seat, withheld()));
  }
  // An earlier step of the same call may have asked for a save. A finished draft keeps no
  // snapshot, so that request is withdrawn.
  out.saveSnapshot = false;
  out.deleteSnapshot = true;
}

// Stops the pick or break deadline and keeps what was left of it: 12000 ms before the deadline
// stay 12000 ms until resumeTimer(). Grace periods of absent players run on.
HostOutput RoomHost::pauseTimer() {
  HostOutput out;
  const std::int64_t deadline = room.value("deadlineAt", std::int64_t{0});
  if (phase() != "drafting" || deadline == 0 || isPaused) return out;
  frozenMs = std::max<std::int64_t>(0, deadline - deps.now());
  isPaused = true;
  // With 0 here tick() sees no deadline to act on; remaining() reads frozenMs meanwhile.
  room["deadlineAt"] = 0;
  broadcastStatus(out);
  return out;
}

HostOutput RoomHost::resumeTimer() {
  HostOutput out;
  // A new deal, a break or the finish also ends the pause, and then there is nothing left to
  // resume.
  if (!isPaused) return out;
  room["deadlineAt"] = deps.now() + frozenMs;
  isPaused = false;
  frozenMs = 0;
  broadcastStatus(out);
  return out;
}

// Drives everything that depends on time and has to be called regularly while drafting. Grace
// periods are handled before the deadline, and a tick that acts on the first leaves the second to
// the next tick.
HostOutput RoomHost::tick() {
  HostOutput out;
  if (phase() != "drafting" || !clockRunning) return out;
  const std::int64_t now = deps.now();
  const std::int64_t elapsed = now - lastTick;
  lastTick = now;
  // The deadline and running grace periods move by the length of the gap, so 5 s left at the last
  // tick are still 5 s. A value of 0 means none is set and must stay 0.
  if (elapsed >= kSleepGapMs) {
    // Asleep: time that passed does not count against anybody.
    if (room.value("deadlineAt", std::int64_t{0}) > 0)
      room["deadlineAt"] = room["deadlineAt"].get<std::int64_t>() + elapsed;
    for (Json& grace : room["graceUntil"]) {
      if (grace.get<std::int64_t>() > 0) grace = grace.get<std::int64_t>() + elapsed;
    }
    broadcastStatus(out);
    return out;
  }
  bool expired = false;
  for (Json& grace : room["graceUntil"]) {
    if (grace.get<std::int64_t>() > 0 && grace.get<std::int64_t>() <= now) {
      // 0 together with a disconnected seat is what forcePending() takes as away, so it must be
      // written before the call below. During a break the seat is only marked, and the computer
      // picks for it at the next deal.
      grace = 0;
      expired = true;
    }
  }
  if (expired && !room.value("onBreak", false) && forcePending(true)) {
    broadcastStatus(out);
    advance(out);
    return out;
  }
  const std::int64_t deadline = room.value("deadlineAt", std::int64_t{0});
  if (deadline > 0 && deadline <= now) {
    if (room.value("onBreak", false)) {
      endBreak(out);
    } else {
      // Once the time is up the computer picks for everybody still pending, connected or not, so
      // that advance() can pass the boosters.
      forcePending(false);
      broadcastStatus(out);
      advance(out);
    }
  }
  return out;
}

// Continues a restored draft, to be called once after the restoring constructor. Saved deadlines
// belong to an earlier run, so the current pick or break gets its full time again.
HostOutput RoomHost::resumeRestored() {
  HostOutput out;
  if (phase() != "drafting") return out;
  clockRunning = true;
  lastTick = deps.now();
  if (room.value("onBreak", false)) {
    room["deadlineAt"] = deps.now() + breakTime();
  } else {
    armDeadline();
  }
  for (std::size_t seat = 1; seat < seatCount(); ++seat) {
    // Restored guests are all disconnected. Without a fresh grace period computerPicks() below
    // would choose for them before they could reconnect.
    if (!isBot(seat) && truthy(room["pending"][seat])) room["graceUntil"][seat] = deps.now() + kGraceMs;
  }
  computerPicks();
  out.events.push_back({{"event", "resume"},
                        {"seat", 0},
                        {"round", room["round"]},
                        {"pickNo", room["pickNo"]},
                        {"own_cards", allPicks(0)},
                        {"booster", truthy(room["pending"][0]) ? room["queues"][0] : Json::array()},
                        {"phase", phase()},
                        {"log", seats()[0].value("log", Json::array())}});
  broadcast(HostResumed{}.toJson(), out);
  // Bots may have made the last missing picks just now, in which case the boosters have to be
  // passed on here.
  advance(out);
  return out;
}

}  // namespace zyrk::core::online
