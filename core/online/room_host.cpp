#include "online/room_host.h"

#include <algorithm>
#include <ctime>

#include "common/utf8.h"
#include "online/room_protocol.h"

namespace zyrk::core::online {

namespace {

constexpr int kRounds = 4;

Json message(const char* type) {
  return Json{{"v", kProtocolVersion}, {"t", type}};
}

bool isAllowedNameCharacter(std::string_view character) {
  if (character.size() == 1) {
    const char c = character[0];
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
           c == '-' || c == '[' || c == ']' || c == '(' || c == ')';
  }
  if (character == "Ё" || character == "ё") return true;
  if (character.size() != 2) return false;
  // А (D0 90) to я (D1 8F).
  const auto a = static_cast<unsigned char>(character[0]), b = static_cast<unsigned char>(character[1]);
  return (a == 0xD0 && b >= 0x90 && b <= 0xBF) || (a == 0xD1 && b >= 0x80 && b <= 0x8F);
}

std::string trimSpaces(std::string text) {
  const auto start = text.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

// The first n characters of UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < n; ++count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return text.substr(0, at);
}

std::string utcDate(std::int64_t ms) {
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm day{};
  gmtime_r(&seconds, &day);
  char buffer[16];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &day);
  return buffer;
}

}  // namespace

std::string sanitiseName(const Json& value) {
  if (!value.is_string()) return "Игрок";
  const std::string text = value.get<std::string>();
  std::string out;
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
  out = trimSpaces(firstCharacters(trimSpaces(out), 24));
  return out.empty() ? "Игрок" : out;
}

Json RoomConfig::toJson() const {
  return {{"variant", variant}, {"show_score", showScore}, {"method", method}, {"boosters_set", boostersSet},
          {"bots", bots},       {"referee", referee}};
}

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
    for (const Json& slot : *it) config.boostersSet.push_back(slot.is_string() ? slot.get<std::string>() : "");
  }
  if (const auto it = json.find("bots"); it != json.end() && it->is_number_integer()) config.bots = it->get<int>();
  config.referee = json.value("referee", false);
  return config;
}

RoomHost::RoomHost(std::string roomKey, RoomConfig config, Identity self, HostDeps deps)
    : roomKey(std::move(roomKey)), self(std::move(self)), deps(std::move(deps)) {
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

std::optional<Json> RoomHost::readSnapshot(const std::string& text) {
  Json snapshot = Json::parse(text, nullptr, false);
  if (snapshot.is_discarded() || !snapshot.is_object() || snapshot.value("v", Json()) != Json(1)) return std::nullopt;
  if (!snapshot.contains("seats") || !snapshot["seats"].is_array() || !snapshot.contains("all_boosters") ||
      !snapshot["all_boosters"].is_array()) {
    return std::nullopt;
  }
  for (Json& seat : snapshot["seats"]) {
    if (seat.is_object() && seat.value("kind", Json()) == "human") seat["connected"] = false;
  }
  snapshot["onBreak"] = truthy(snapshot.value("onBreak", Json()));
  snapshot["referee"] = truthy(snapshot.value("referee", Json()));
  for (const char* key : {"breakReady", "graceUntil"}) {
    if (!snapshot.contains(key) || !snapshot[key].is_array()) snapshot[key] = Json::array();
  }
  return snapshot;
}

RoomHost::RoomHost(std::string roomKey, Identity self, HostDeps deps, Json restored)
    : roomKey(std::move(roomKey)), self(std::move(self)), deps(std::move(deps)), room(std::move(restored)) {
  if (const auto seat = seatOf(this->self.uuid)) seats()[*seat]["connected"] = true;
}

const std::string& RoomHost::phase() const {
  return room["phase"].get_ref<const std::string&>();
}

bool RoomHost::isBot(std::size_t seat) const {
  return seats()[seat].value("kind", Json()) == "bot";
}
bool RoomHost::isPlaying(std::size_t seat) const {
  return !(seat == 0 && room.value("referee", false));
}

int RoomHost::humanCount() const {
  int humans = 0;
  for (std::size_t i = 0; i < seatCount(); ++i) humans += isBot(i) ? 0 : 1;
  return humans;
}

std::optional<std::size_t> RoomHost::seatOf(const std::string& uuid) const {
  for (std::size_t i = 0; i < seatCount(); ++i) {
    if (!isBot(i) && seats()[i].value("uuid", Json()) == Json(uuid)) return i;
  }
  return std::nullopt;
}

std::optional<LinkId> RoomHost::linkOf(std::size_t seat) const {
  const Json uuid = seats()[seat].value("uuid", Json());
  if (!uuid.is_string()) return std::nullopt;
  const auto it = links.find(uuid.get<std::string>());
  return it == links.end() ? std::nullopt : std::optional(it->second);
}

Json RoomHost::roster() const {
  Json out = Json::array();
  for (std::size_t i = 0; i < seatCount(); ++i) {
    const Json& seat = seats()[i];
    out.push_back({{"seat", i},
                   {"name", seat.value("name", "")},
                   {"bot", isBot(i)},
                   {"connected", isBot(i) || seat.value("connected", false)},
                   {"isHost", i == 0},
                   {"referee", i == 0 && room.value("referee", false)}});
  }
  return out;
}

Json RoomHost::players() const {
  Json out = Json::array();
  const bool onBreak = room.value("onBreak", false);
  for (std::size_t i = 0; i < seatCount(); ++i) {
    const Json& seat = seats()[i];
    const bool pending = i < room["pending"].size() && truthy(room["pending"][i]);
    const bool ready = i < room["breakReady"].size() && truthy(room["breakReady"][i]);
    out.push_back({{"seat", i},
                   {"name", seat.value("name", "")},
                   {"picked", onBreak ? (ready || isBot(i)) : !pending},
                   {"online", isBot(i) || seat.value("connected", false)},
                   {"bot", isBot(i)},
                   {"referee", i == 0 && room.value("referee", false)}});
  }
  return out;
}

bool RoomHost::canStart() const {
  const bool referee = room.value("referee", false);
  const int playing = static_cast<int>(seatCount()) - (referee ? 1 : 0);
  return phase() == "lobby" && playing >= 2 && seatCount() <= kCapacity && (!referee || humanCount() >= 2);
}

std::int64_t RoomHost::pickTime(int pickNo) const {
  if (deps.timeoutOverrideMs && *deps.timeoutOverrideMs > 0) return *deps.timeoutOverrideMs;
  const std::string mode = room["config"].value("show_score", "");
  if (mode == "2") return std::max<std::int64_t>(60000 - 5000 * pickNo, 20000);
  return mode == "1" ? 3600000 : 300000;
}

std::int64_t RoomHost::breakTime() const {
  if (deps.timeoutOverrideMs && *deps.timeoutOverrideMs > 0) return *deps.timeoutOverrideMs;
  const std::string mode = room["config"].value("show_score", "");
  if (mode == "2") return 60000;
  return mode == "1" ? 3600000 : 300000;
}

void RoomHost::fillBots() {
  const int target = std::max(0, std::min(room["config"].value("bots", 7), kCapacity - humanCount()));
  int bots = static_cast<int>(seatCount()) - humanCount();
  for (std::size_t i = seatCount(); bots > target && i-- > 0;) {
    if (isBot(i)) {
      seats().erase(seats().begin() + static_cast<std::ptrdiff_t>(i));
      --bots;
    }
  }
  for (int n = 1; bots < target; ++n) {
    const std::string name = "Бот " + std::to_string(n);
    if (std::ranges::any_of(seats(), [&](const Json& s) { return s.value("name", "") == name; })) continue;
    seats().push_back(
        {{"kind", "bot"}, {"uuid", nullptr}, {"name", name}, {"connected", true}, {"picks", Json::array()}});
    ++bots;
  }
}

void RoomHost::broadcastLobby(HostOutput& out) {
  Json lobby = message("lobby");
  lobby["roster"] = roster();
  lobby["bots"] = static_cast<int>(seatCount()) - humanCount();
  lobby["total"] = seatCount();
  for (const auto& [uuid, link] : links) out.sends.emplace_back(link, lobby);
}

std::int64_t RoomHost::remaining() const {
  if (isPaused) return frozenMs;
  const std::int64_t deadline = room.value("deadlineAt", std::int64_t{0});
  return deadline > 0 ? std::max<std::int64_t>(0, deadline - deps.now()) : 0;
}

void RoomHost::broadcastStatus(HostOutput& out) {
  Json status = message("status");
  status["players"] = players();
  status["remainMs"] = remaining();
  status["paused"] = isPaused;
  for (const auto& [uuid, link] : links) out.sends.emplace_back(link, status);
}

void RoomHost::broadcastBreak(HostOutput& out) {
  int ready = 0, total = 0;
  for (std::size_t i = 0; i < seatCount(); ++i) {
    if (isBot(i) || !isPlaying(i) || !seats()[i].value("connected", false)) continue;
    ++total;
    ready += truthy(room["breakReady"][i]) ? 1 : 0;
  }
  Json message = online::message("break");
  message["round"] = room["round"];
  message["remainMs"] = remaining();
  message["ready"] = ready;
  message["total"] = total;
  for (const auto& [uuid, link] : links) out.sends.emplace_back(link, message);
}

HostOutput RoomHost::received(LinkId link, const Json& msg) {
  HostOutput out;
  if (!isValidMessage(msg)) {
    Json reject = message("reject");
    reject["reason"] = "version";
    reject["hostV"] = kProtocolVersion;
    out.sends.emplace_back(link, reject);
    return out;
  }
  const std::string type = msg["t"];
  if (type == "hello") {
    hello(link, msg, out);
    return out;
  }
  const auto owner = linkUuid.find(link);
  if (owner == linkUuid.end()) return out;
  const auto seat = seatOf(owner->second);
  if (!seat) return out;
  if (type == "pick") {
    const auto number = [&](const char* key) -> std::optional<int> {
      const auto it = msg.find(key);
      return it != msg.end() && it->is_number_integer() ? std::optional(it->get<int>()) : std::nullopt;
    };
    const auto round = number("round"), pickNo = number("pickNo"), index = number("index");
    if (!round || !pickNo || *round != room["round"].get<int>() || *pickNo != room["pickNo"].get<int>()) return out;
    applyPick(*seat, round, pickNo, index && *index >= 0 ? static_cast<std::size_t>(*index) : SIZE_MAX,
              msg.value("card_id", ""), out);
  } else if (type == "break_ready") {
    markReady(*seat, out);
  }
  return out;
}

void RoomHost::markReady(std::size_t seat, HostOutput& out) {
  if (phase() != "drafting" || !room.value("onBreak", false)) return;
  room["breakReady"][seat] = true;
  bool all = true;
  for (std::size_t i = 0; i < seatCount(); ++i)
    all = all && (isBot(i) || !seats()[i].value("connected", false) || truthy(room["breakReady"][i]));
  if (all) {
    endBreak(out);
  } else {
    broadcastBreak(out);
  }
}

void RoomHost::hello(LinkId link, const Json& msg, HostOutput& out) {
  const auto reject = [&](const char* reason) {
    Json message = online::message("reject");
    message["reason"] = reason;
    out.sends.emplace_back(link, message);
    out.drops.push_back(link);
  };
  const Json uuidValue = msg.value("uuid", Json());
  if (!uuidValue.is_string() || uuidValue.get<std::string>().size() > 64) return reject("version");
  const std::string uuid = uuidValue;
  if (uuid == self.uuid) return reject("self");
  std::optional<std::size_t> seat = seatOf(uuid);
  if (seat) {
    seats()[*seat]["connected"] = true;
  } else {
    if (phase() != "lobby") return reject("started");
    if (humanCount() + 1 > kCapacity) return reject("full");
    const std::string base = sanitiseName(msg.value("name", Json()));
    std::string name = base;
    for (int n = 2; std::ranges::any_of(seats(), [&](const Json& s) { return s.value("name", "") == name; }); ++n)
      name = base + " (" + std::to_string(n) + ")";
    seats().push_back(
        {{"kind", "human"}, {"uuid", uuid}, {"name", name}, {"connected", true}, {"picks", Json::array()}});
    fillBots();
    seat = seatOf(uuid);
  }
  if (const auto old = links.find(uuid); old != links.end() && old->second != link) {
    out.drops.push_back(old->second);
    linkUuid.erase(old->second);
  }
  links[uuid] = link;
  linkUuid[link] = uuid;
  if (*seat < room["graceUntil"].size()) room["graceUntil"][*seat] = 0;
  Json welcome = message("welcome");
  welcome["seat"] = *seat;
  welcome["roster"] = roster();
  welcome["phase"] = phase();
  out.sends.emplace_back(link, welcome);
  if (phase() == "lobby") {
    broadcastLobby(out);
  } else if (phase() == "finished") {
    out.sends.emplace_back(link, finishFor(*seat, withheld()));
  } else {
    out.sends.emplace_back(link, resumeMessage(*seat));
    if (room.value("onBreak", false)) broadcastBreak(out);
    broadcastStatus(out);
  }
}

HostOutput RoomHost::linkClosed(LinkId link) {
  HostOutput out;
  const auto owner = linkUuid.find(link);
  if (owner == linkUuid.end()) return out;
  const std::string uuid = owner->second;
  linkUuid.erase(owner);
  if (links[uuid] != link) return out;
  links.erase(uuid);
  const auto seat = seatOf(uuid);
  if (!seat) return out;
  if (phase() == "lobby") {
    seats().erase(seats().begin() + static_cast<std::ptrdiff_t>(*seat));
    fillBots();
    broadcastLobby(out);
    return out;
  }
  seats()[*seat]["connected"] = false;
  if (phase() == "drafting" && *seat < room["graceUntil"].size()) room["graceUntil"][*seat] = deps.now() + kGraceMs;
  broadcastStatus(out);
  return out;
}

HostOutput RoomHost::kick(int seat) {
  HostOutput out;
  if (phase() != "lobby" || seat < 1 || static_cast<std::size_t>(seat) >= seatCount() || isBot(seat)) return out;
  const std::string uuid = seats()[static_cast<std::size_t>(seat)].value("uuid", "");
  if (const auto link = links.find(uuid); link != links.end()) {
    Json reject = message("reject");
    reject["reason"] = "kicked";
    out.sends.emplace_back(link->second, reject);
    out.drops.push_back(link->second);
    linkUuid.erase(link->second);
    links.erase(link);
  }
  seats().erase(seats().begin() + seat);
  fillBots();
  broadcastLobby(out);
  return out;
}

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
  room["referee"] = config.referee;
  fillBots();
  broadcastLobby(out);
  return out;
}

void RoomHost::setPendingAll() {
  room["pending"] = Json::array();
  for (std::size_t i = 0; i < seatCount(); ++i) room["pending"].push_back(isPlaying(i) && !room["queues"][i].empty());
}

HostOutput RoomHost::startDraft() {
  HostOutput out;
  if (!canStart()) return out;
  fillBots();
  const RoomConfig config = RoomConfig::fromJson(room["config"]);
  for (std::size_t slot = 0; slot < config.boostersSet.size() && slot < kRounds; ++slot) {
    if (config.boostersSet[slot].empty()) continue;
    const int setId = std::atoi(config.boostersSet[slot].c_str());
    Json round = Json::array();
    for (std::size_t seat = 0; seat < seatCount(); ++seat)
      round.push_back(isPlaying(seat) ? Json(deps.booster(setId)) : Json::array());
    room["all_boosters"].push_back(std::move(round));
    room["round_slots"].push_back(slot);
  }
  room["phase"] = room["all_boosters"].empty() ? "finished" : "drafting";
  room["round"] = 0;
  room["pickNo"] = 0;
  room["queues"] = room["all_boosters"].empty() ? Json::array() : room["all_boosters"][0];
  room["breakReady"] = Json::array();
  room["graceUntil"] = Json::array();
  for (std::size_t seat = 0; seat < seatCount(); ++seat) {
    Json picks = Json::array();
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
  lastTick = deps.now();
  armDeadline();
  computerPicks();
  for (std::size_t seat = 1; seat < seatCount(); ++seat) {
    const auto link = linkOf(seat);
    if (!link) continue;
    Json start = message("start");
    start["config"] = {{"variant", config.variant},
                       {"show_score", config.showScore},
                       {"method", config.method},
                       {"boosters_set", config.boostersSet}};
    start["players"] = seatCount();
    start["seat"] = seat;
    out.sends.emplace_back(*link, start);
    out.sends.emplace_back(*link, boosterMessage(seat));
  }
  out.events.push_back({{"event", "start"},
                        {"seat", 0},
                        {"players", seatCount()},
                        {"booster", room["queues"][0]},
                        {"round", room["round"]}});
  broadcastStatus(out);
  advance(out);
  return out;
}

Json RoomHost::allPicks(std::size_t seat) const {
  Json all = Json::array();
  for (const Json& round : seats()[seat]["picks"]) all.insert(all.end(), round.begin(), round.end());
  return all;
}

Json RoomHost::boosterMessage(std::size_t seat) const {
  Json booster = message("booster");
  booster["round"] = room["round"];
  booster["pickNo"] = room["pickNo"];
  booster["cards"] = room["queues"][seat];
  booster["own_cards"] = allPicks(seat);
  booster["remainMs"] = remaining();
  return booster;
}

Json RoomHost::resumeMessage(std::size_t seat) const {
  Json resume = message("resume");
  const bool pending = seat < room["pending"].size() && truthy(room["pending"][seat]);
  resume["seat"] = seat;
  resume["round"] = room["round"];
  resume["pickNo"] = room["pickNo"];
  resume["own_cards"] = allPicks(seat);
  resume["booster"] = pending ? room["queues"][seat] : Json::array();
  resume["remainMs"] = remaining();
  resume["phase"] = phase();
  return resume;
}

bool RoomHost::takeCard(std::size_t seat, std::size_t index) {
  Json& queue = room["queues"][seat];
  if (index >= queue.size()) return false;
  const std::size_t round = room["round"];
  seats()[seat]["picks"][round].push_back(queue[index]);
  queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(index));
  room["pending"][seat] = false;
  return true;
}

void RoomHost::applyPick(std::size_t seat, std::optional<int>, std::optional<int>, std::size_t index,
                         const std::string& cardId, HostOutput& out) {
  if (phase() != "drafting" || room.value("onBreak", false) || seat >= room["pending"].size() ||
      !truthy(room["pending"][seat])) {
    return;
  }
  const Json& queue = room["queues"][seat];
  // A stale index still takes the card the player named.
  if (!cardId.empty() && (index >= queue.size() || queue[index] != Json(cardId))) {
    const auto found = std::ranges::find(queue, Json(cardId));
    index = found == queue.end() ? SIZE_MAX : static_cast<std::size_t>(found - queue.begin());
  }
  if (!takeCard(seat, index)) {
    if (seat == 0) {
      out.events.push_back({{"event", "booster"},
                            {"round", room["round"]},
                            {"pickNo", room["pickNo"]},
                            {"cards", room["queues"][0]},
                            {"own_cards", allPicks(0)}});
    } else if (const auto link = linkOf(seat)) {
      out.sends.emplace_back(*link, boosterMessage(seat));
    }
    return;
  }
  broadcastStatus(out);
  advance(out);
}

HostOutput RoomHost::localPick(std::size_t index, const std::string& cardId) {
  HostOutput out;
  applyPick(0, std::nullopt, std::nullopt, index, cardId, out);
  return out;
}

HostOutput RoomHost::localBreakReady() {
  HostOutput out;
  markReady(0, out);
  return out;
}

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
    const std::size_t index = std::min(deps.pick(ids), ids.size() - 1);
    forced = takeCard(seat, index) || forced;
  }
  return forced;
}

bool RoomHost::computerPicks() {
  return forcePending(true);
}

void RoomHost::armDeadline() {
  isPaused = false;
  frozenMs = 0;
  room["deadlineAt"] = deps.now() + pickTime(room["pickNo"].get<int>());
}

void RoomHost::advance(HostOutput& out) {
  if (phase() != "drafting" || room.value("onBreak", false)) return;
  if (std::ranges::any_of(room["pending"], [](const Json& p) { return truthy(p); })) return;
  std::vector<std::size_t> playing;
  for (std::size_t i = 0; i < seatCount(); ++i)
    if (isPlaying(i)) playing.push_back(i);
  Json& queues = room["queues"];
  if (!playing.empty() && !queues[playing.front()].empty()) {
    // Pass: left in even rounds, right in odd ones; a referee's empty booster stays put.
    std::vector<Json> moved;
    for (std::size_t i : playing) moved.push_back(queues[i]);
    const bool even = room["round"].get<int>() % 2 == 0;
    if (even) {
      std::rotate(moved.begin(), moved.begin() + 1, moved.end());
    } else {
      std::rotate(moved.rbegin(), moved.rbegin() + 1, moved.rend());
    }
    for (std::size_t k = 0; k < playing.size(); ++k) queues[playing[k]] = std::move(moved[k]);
    room["pickNo"] = room["pickNo"].get<int>() + 1;
    setPendingAll();
    out.saveSnapshot = true;
    deal(out);
    return;
  }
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

void RoomHost::deal(HostOutput& out) {
  armDeadline();
  computerPicks();
  if (isPlaying(0)) {
    out.events.push_back({{"event", "booster"},
                          {"round", room["round"]},
                          {"pickNo", room["pickNo"]},
                          {"cards", room["queues"][0]},
                          {"own_cards", allPicks(0)}});
  }
  for (std::size_t seat = 1; seat < seatCount(); ++seat) {
    if (const auto link = linkOf(seat)) out.sends.emplace_back(*link, boosterMessage(seat));
  }
  broadcastStatus(out);
  advance(out);
}

void RoomHost::startBreak(HostOutput& out) {
  isPaused = false;
  room["deadlineAt"] = deps.now() + breakTime();
  broadcastBreak(out);
  broadcastStatus(out);
}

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

Json RoomHost::finishFor(std::size_t seat, bool withhold) const {
  Json finish = message("finish");
  finish["draft_key"] = tournamentKey;
  finish["roster"] = roster();
  finish["own_cards"] = allPicks(seat);
  if (withhold) return finish;
  Json theirs = Json::array();
  for (std::size_t i = 0; i < seatCount(); ++i) {
    if (i == seat || !isPlaying(i)) continue;
    theirs.push_back(allPicks(i));
  }
  finish["their_cards"] = std::move(theirs);
  Json bySlot = Json::array({nullptr, nullptr, nullptr, nullptr});
  for (std::size_t r = 0; r < room["round_slots"].size(); ++r) {
    const std::size_t slot = room["round_slots"][r];
    if (slot < kRounds) bySlot[slot] = room["all_boosters"][r];
  }
  finish["last_boosters"] = std::move(bySlot);
  return finish;
}

bool RoomHost::withheld() const {
  return room["config"].value("show_score", "") == "2";
}

void RoomHost::finish(HostOutput& out) {
  clockRunning = false;
  isPaused = false;
  room["deadlineAt"] = 0;
  if (tournamentKey.empty()) tournamentKey = sha256Hex(normaliseRoomKey(roomKey) + "|" + utcDate(deps.now()));
  // A refereeing host sees everything, even when mode "2" keeps it back from the players.
  Json event = finishFor(0, withheld() && !room.value("referee", false));
  event.erase("v");
  event.erase("t");
  event.erase("roster");
  event["event"] = "finish";
  Json names = Json::array();
  for (std::size_t i = 1; i < seatCount(); ++i) names.push_back(seats()[i].value("name", ""));
  event["names"] = std::move(names);
  out.events.push_back(std::move(event));
  for (std::size_t seat = 1; seat < seatCount(); ++seat) {
    if (const auto link = linkOf(seat)) out.sends.emplace_back(*link, finishFor(seat, withheld()));
  }
  out.saveSnapshot = false;
  out.deleteSnapshot = true;
}

HostOutput RoomHost::pauseTimer() {
  HostOutput out;
  const std::int64_t deadline = room.value("deadlineAt", std::int64_t{0});
  if (phase() != "drafting" || deadline == 0 || isPaused) return out;
  frozenMs = std::max<std::int64_t>(0, deadline - deps.now());
  isPaused = true;
  room["deadlineAt"] = 0;
  broadcastStatus(out);
  return out;
}

HostOutput RoomHost::resumeTimer() {
  HostOutput out;
  if (!isPaused) return out;
  room["deadlineAt"] = deps.now() + frozenMs;
  isPaused = false;
  frozenMs = 0;
  broadcastStatus(out);
  return out;
}

HostOutput RoomHost::tick() {
  HostOutput out;
  if (phase() != "drafting" || !clockRunning) return out;
  const std::int64_t now = deps.now();
  const std::int64_t elapsed = now - lastTick;
  lastTick = now;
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
      forcePending(false);
      broadcastStatus(out);
      advance(out);
    }
  }
  return out;
}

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
    if (!isBot(seat) && truthy(room["pending"][seat])) room["graceUntil"][seat] = deps.now() + kGraceMs;
  }
  computerPicks();
  out.events.push_back({{"event", "resume"},
                        {"seat", 0},
                        {"round", room["round"]},
                        {"pickNo", room["pickNo"]},
                        {"own_cards", allPicks(0)},
                        {"booster", truthy(room["pending"][0]) ? room["queues"][0] : Json::array()},
                        {"phase", phase()}});
  for (const auto& [uuid, link] : links) out.sends.emplace_back(link, message("host_resumed"));
  advance(out);
  return out;
}

}  // namespace zyrk::core::online
