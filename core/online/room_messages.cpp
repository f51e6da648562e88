/*
 * Converts the messages of an online room to JSON and back, and checks a host's messages against
 * size and seat limits. Writing starts from a common envelope with a version and a type. Reading
 * goes through a Reader, which remembers the first bad member and hands out defaults until
 * result() yields either the whole value or that error. readGuestMessage and readHostMessage check
 * the envelope first, then choose the struct whose type matches "t". Limits on host messages are
 * mostly a separate step: outOfBounds has to be called on the message after it was read.
 */
#include "online/room_messages.h"

#include <algorithm>
#include <cmath>

#include "common/go_format.h"
#include "common/utf8.h"
#include "online/room_protocol.h"

namespace zyrk::core::online {

namespace {

// Starts a top-level message; the caller adds its members to the object returned. Nested entries
// such as RosterEntry or StartConfig are written without it.
Json header(std::string_view type) {
  return Json{{"v", kProtocolVersion}, {"t", std::string(type)}};
}

// Accepts whole numbers from 0 to kMaxWireNumber, so callers never see a negative value. JSON
// keeps signed and unsigned integers as separate kinds: a value set from an int64_t in a toJson is
// signed, while a parsed 3 is normally unsigned, so both need a case.
std::optional<std::int64_t> wireNumber(const Json& value) {
  switch (value.type()) {
    case Json::value_t::number_integer: {
      const auto n = value.get<std::int64_t>();
      return n >= 0 && n <= kMaxWireNumber ? std::optional(n) : std::nullopt;
    }
    case Json::value_t::number_unsigned: {
      const auto n = value.get<std::uint64_t>();
      return n <= static_cast<std::uint64_t>(kMaxWireNumber) ? std::optional(static_cast<std::int64_t>(n))
                                                             : std::nullopt;
    }
    case Json::value_t::number_float: {
      // A JavaScript peer's numbers are doubles; 3.0 is the number 3.
      const double d = value.get<double>();
      // The negated form also refuses NaN, for which both comparisons are false. The range has to
      // be settled before the cast below, since casting a double that does not fit is undefined.
      // 2.5 fails because its floor is 2.
      if (!(d >= 0 && d <= static_cast<double>(kMaxWireNumber)) || d != std::floor(d)) return std::nullopt;
      return static_cast<std::int64_t>(d);
    }
    // Numbers sent as text, such as "3", are not converted.
    default: return std::nullopt;
  }
}

// Length in UTF-16 units, as a JavaScript peer measures text.
std::size_t utf16Length(std::string_view text) {
  std::size_t length = 0;
  // The loop counts on decodeUtf8 moving at past a character it could decode. When nothing
  // decodes, one byte is stepped over here, so the loop still ends, and it counts as one unit. A
  // letter "a" followed by an emoji above 0xFFFF gives 1 + 2 = 3, although it takes five bytes.
  for (std::size_t at = 0; at < text.size();) {
    const auto c = decodeUtf8(text, at);
    if (!c) ++at;
    length += c && *c >= 0x10000 ? 2 : 1;
  }
  return length;
}

// The closed set of phases a peer will accept: a phase added to the room has to be added here too,
// or Welcome and Resume messages carrying it fail to read.
bool isPhase(std::string_view phase) {
  return phase == "lobby" || phase == "drafting" || phase == "finished";
}

// Starting from an explicit array makes an empty list go out as [] and not as null, which
// readCardLists would refuse.
Json cardLists(const std::vector<CardIds>& lists) {
  Json out = Json::array();
  for (const CardIds& list : lists) out.push_back(list);
  return out;
}

// Reads the members of one message or entry; the first member that is missing or of the wrong
// type or range makes the whole reading fail.
class Reader {
 public:
  // An object: a list entry or a nested member, named by what for the error.
  Reader(const Json& json, std::string_view what) : json(json), what(what) {
    // Here the whole value is wrong, not one member, so the field name in the error is empty.
    // Later reads find no member and cannot replace this error.
    if (!json.is_object()) fail("");
  }
  // A message: an object whose "t" is the type.
  static Reader message(const Json& json, std::string_view type) {
    // If json is not an object, the constructor has already failed and member() returns null, so
    // the check of "t" is still harmless and the first error stands.
    Reader reader(json, type);
    const Json* t = reader.member("t");
    if (!t || !t->is_string() || t->get_ref<const std::string&>() != type) reader.fail("t");
    return reader;
  }

  // A member that is present but null counts as present. An optional member sent as null therefore
  // goes on to its typed read and fails there; it is not treated as left out.
  bool has(const char* key) const { return member(key) != nullptr; }

  std::int64_t number(const char* key) {
    const Json* value = member(key);
    const auto n = value ? wireNumber(*value) : std::nullopt;
    if (!n) fail(key);
    // The 0 is only a filler after a failure, so that the caller can keep reading without checks;
    // result() discards the whole struct in that case.
    return n.value_or(0);
  }
  std::string text(const char* key) {
    const Json* value = member(key);
    if (value && value->is_string()) return value->get<std::string>();
    fail(key);
    return {};
  }
  std::string phase(const char* key) {
    std::string value = text(key);
    // If text() has already failed, the value is empty and this second fail changes nothing.
    if (!isPhase(value)) fail(key);
    return value;
  }
  bool flag(const char* key) {
    const Json* value = member(key);
    if (value && value->is_boolean()) return value->get<bool>();
    fail(key);
    return false;
  }
  CardIds cards(const char* key) {
    const Json* value = member(key);
    CardIds ids;
    // On failure ids may hold the strings read before the bad one; the recorded error keeps such a
    // partial list from reaching the caller of result().
    if (!value || !readCards(*value, ids)) fail(key);
    return ids;
  }
  std::vector<CardIds> cardLists(const char* key) {
    const Json* value = member(key);
    std::vector<CardIds> lists;
    if (!value || !readCardLists(*value, lists)) fail(key);
    return lists;
  }
  // Slots that are null or a list of boosters.
  std::vector<std::optional<std::vector<CardIds>>> slots(const char* key) {
    const Json* value = member(key);
    std::vector<std::optional<std::vector<CardIds>>> out;
    if (!value || !value->is_array()) {
      fail(key);
      return out;
    }
    for (const Json& slot : *value) {
      // A null slot and an empty list stay different: null becomes an empty optional, [] becomes a
      // list with no boosters.
      if (slot.is_null()) {
        out.emplace_back();
        continue;
      }
      std::vector<CardIds> boosters;
      if (!readCardLists(slot, boosters)) {
        fail(key);
        return {};
      }
      out.emplace_back(std::move(boosters));
    }
    return out;
  }
  template <class Entry>
  std::vector<Entry> entries(const char* key) {
    const Json* value = member(key);
    std::vector<Entry> out;
    if (!value || !value->is_array()) {
      fail(key);
      return out;
    }
    for (const Json& item : *value) {
      // One bad entry fails the whole list. The entry's own error is dropped, and the message
      // names only the list's key.
      Result<Entry> entry = Entry::fromJson(item);
      if (!entry) {
        fail(key);
        return {};
      }
      out.push_back(std::move(*entry));
    }
    return out;
  }
  template <class T>
  T object(const char* key) {
    const Json* value = member(key);
    if (!value) {
      fail(key);
      return T{};
    }
    Result<T> read = T::fromJson(*value);
    if (!read) fail(key);
    // As with entries(), an error inside the nested object is reported under the key of the outer
    // member.
    return read ? std::move(*read) : T{};
  }

  void fail(std::string_view key) {
    // Only the first failure is kept, so the error names the earliest bad member in reading order,
    // even when the defaults returned after it lead to further failures.
    if (!error) error = errorf("сообщение %q: поле %q отсутствует или неверно", what, key);
  }

  template <class T>
  Result<T> result(T value) const {
    // The single place where a failure surfaces. A fromJson that returned its struct without
    // passing through here would hand out filler values as if they had been read.
    if (error) return std::unexpected(*error);
    return value;
  }

 private:
  const Json* member(const char* key) const {
    // Lets every read be called on a value that is not an object, where looking up a key would not
    // be meaningful.
    if (!json.is_object()) return nullptr;
    const auto it = json.find(key);
    return it == json.end() ? nullptr : &*it;
  }
  static bool readCards(const Json& value, CardIds& ids) {
    if (!value.is_array()) return false;
    for (const Json& id : value) {
      if (!id.is_string()) return false;
      ids.push_back(id.get<std::string>());
    }
    return true;
  }
  static bool readCardLists(const Json& value, std::vector<CardIds>& lists) {
    if (!value.is_array()) return false;
    for (const Json& list : value) {
      // The new list is filled in place. The reference from emplace_back is used up before the
      // next one is added, so growth of the vector cannot leave it dangling.
      if (!readCards(list, lists.emplace_back())) return false;
    }
    return true;
  }
  // A reference, not a copy: the JSON given to the constructor must outlive the Reader.
  const Json& json;
  std::string what;
  std::optional<Error> error;
};

// Walks the variant's alternatives in order at compile time, comparing "t" with each kType, and
// reads with the first that matches. Needs an object with a string "t": operator[] on a const
// value must not be given a missing key, and get_ref throws on another type.
template <class Variant, std::size_t I = 0>
Result<Variant> readByType(const Json& json) {
  // Past the last alternative: no type matched. This branch also ends the recursion, and if
  // constexpr keeps variant_alternative_t from being used with an index that does not exist.
  if constexpr (I == std::variant_size_v<Variant>) {
    return std::unexpected(errorf("неизвестное сообщение %q", json["t"].get<std::string>()));
  } else {
    using Message = std::variant_alternative_t<I, Variant>;
    if (json["t"].get_ref<const std::string&>() != Message::kType) return readByType<Variant, I + 1>(json);
    Result<Message> message = Message::fromJson(json);
    if (!message) return std::unexpected(message.error());
    return Variant(std::move(*message));
  }
}

template <class Variant>
Result<Variant> readMessage(const Json& json) {
  // Must come before readByType, which uses "t" without checking it. Whatever isValidMessage
  // refuses is reported with this same version error.
  if (!isValidMessage(json)) return std::unexpected(errorf("сообщение не версии %d", kProtocolVersion));
  return readByType<Variant>(json);
}

}  // namespace

Json RosterEntry::toJson() const {
  // A braced list in which each element is a pair starting with a string becomes a JSON object; an
  // element of another shape would turn the whole list into an array.
  return {{"seat", seat},           {"name", name},     {"bot", bot},
          {"connected", connected}, {"isHost", isHost}, {"referee", referee}};
}

Result<RosterEntry> RosterEntry::fromJson(const Json& json) {
  Reader r(json, "roster");
  RosterEntry entry;
  entry.seat = r.number("seat");
  entry.name = r.text("name");
  entry.bot = r.flag("bot");
  entry.connected = r.flag("connected");
  entry.isHost = r.flag("isHost");
  entry.referee = r.flag("referee");
  return r.result(std::move(entry));
}

Json PlayerEntry::toJson() const {
  return {{"seat", seat}, {"name", name}, {"picked", picked}, {"online", online}, {"bot", bot}, {"referee", referee}};
}

Result<PlayerEntry> PlayerEntry::fromJson(const Json& json) {
  Reader r(json, "players");
  PlayerEntry entry;
  entry.seat = r.number("seat");
  entry.name = r.text("name");
  entry.picked = r.flag("picked");
  entry.online = r.flag("online");
  entry.bot = r.flag("bot");
  entry.referee = r.flag("referee");
  return r.result(std::move(entry));
}

Json Hello::toJson() const {
  Json json = header(kType);
  json["uuid"] = uuid;
  // An absent name is left out, not written as null, because fromJson would refuse a null.
  if (name) json["name"] = *name;
  return json;
}

Result<Hello> Hello::fromJson(const Json& json) {
  Reader r = Reader::message(json, kType);
  Hello hello;
  hello.uuid = r.text("uuid");
  // The limit is in UTF-16 units, not bytes, so both sides agree on the length of text outside
  // ASCII.
  if (utf16Length(hello.uuid) > kMaxUuidLength) r.fail("uuid");
  if (r.has("name")) hello.name = r.text("name");
  return r.result(std::move(hello));
}

Json Pick::toJson() const {
  Json json = header(kType);
  json["round"] = round;
  json["pickNo"] = pickNo;
  json["index"] = index;
  json["card_id"] = cardId;
  return json;
}

Result<Pick> Pick::fromJson(const Json& json) {
  Reader r = Reader::message(json, kType);
  Pick pick;
  pick.round = r.number("round");
  pick.pickNo = r.number("pickNo");
  pick.index = r.number("index");
  // "card_id" may be missing, though toJson always writes it; cardId then keeps its default. The
  // index is checked only as a wire number here, not against any booster.
  if (r.has("card_id")) pick.cardId = r.text("card_id");
  return r.result(std::move(pick));
}

Json BreakReady::toJson() const {
  return header(kType);
}

Result<BreakReady> BreakReady::fromJson(const Json& json) {
  // There are no members to read, so only the type is checked; extra members are ignored, as in
  // the other messages.
  return Reader::message(json, kType).result(BreakReady{});
}

Json Reject::toJson() const {
  Json json = header(kType);
  json["reason"] = reason;
  if (hostV) json["hostV"] = *hostV;
  return json;
}

Result<Reject> Reject::fromJson(const Json& json) {
  Reader r = Reader::message(json, kType);
  Reject reject;
  reject.reason = r.text("reason");
  if (r.has("hostV")) reject.hostV = r.number("hostV");
  return r.result(std::move(reject));
}

// A tolerant reading of a reject that does not look at "v", so a refusal from a host with another
// protocol version can still be understood. It needs only the type and a text reason.
std::optional<ForeignReject> ForeignReject::fromJson(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto t = json.find("t");
  const auto reason = json.find("reason");
  if (t == json.end() || !t->is_string() || t->get_ref<const std::string&>() != Reject::kType || reason == json.end() ||
      !reason->is_string()) {
    return std::nullopt;
  }
  ForeignReject reject{.reason = reason->get<std::string>()};
  // Any number is taken here, even a negative or fractional one, and a hostV of another type is
  // ignored. Reject::fromJson would fail on either.
  if (const auto hostV = json.find("hostV"); hostV != json.end() && hostV->is_number())
    reject.hostV = hostV->get<double>();
  return reject;
}

Json Welcome::toJson() const {
  Json json = header(kType);
  json["seat"] = seat;
  // Set to an array before the loop, so an empty roster is written as [] and not as null, which
  // entries() would refuse.
  json["roster"] = Json::array();
  for (const RosterEntry& entry : roster) json["roster"].push_back(entry.toJson());
  json["phase"] = phase;
  return json;
}

Result<Welcome> Welcome::fromJson(const Json& json) {
  Reader r = Reader::message(json, kType);
  Welcome welcome;
  welcome.seat = r.number("seat");
  welcome.roster = r.entries<RosterEntry>("roster");
  welcome.phase = r.phase("phase");
  return r.result(std::move(welcome));
}

Json Lobby::toJson() const {
  Json json = header(kType);
  json["roster"] = Json::array();
  for (const RosterEntry& entry : roster) json["roster"].push_back(entry.toJson());
  json["bots"] = bots;
  json["total"] = total;
  return json;
}

Result<Lobby> Lobby::fromJson(const Json& json) {
  Reader r = Reader::message(json, kType);
  Lobby lobby;
  lobby.roster = r.entries<RosterEntry>("roster");
  lobby.bots = r.number("bots");
  lobby.total = r.number("total");
  return r.result(std::move(lobby));
}

Json StartConfig::toJson() const {
  return {{"variant", variant}, {"show_score", showScore}, {"method", method}, {"boosters_set", boostersSet}};
}

Result<StartConfig> StartConfig::fromJson(const Json& json) {
  Reader r(json, "config");
  StartConfig config;
  config.variant = r.text("variant");
  config.showScore = r.text("show_score");
  config.method = r.text("method");
  // cards() reads any list of strings, so it serves for the set identifiers as well.
  config.boostersSet = r.cards("boosters_set");
  return r.result(std::move(config));
}

Json Start::toJson() const {
  Json json = header(kType);
  json["config"] = config.toJson();
  json["players"] = players;
  json["seat"] = seat;
  return json;
}

Result<Start> Start::fromJson(const Json& json) {
  Reader r = Reader::message(json, kType);
  Start start;
  start.config = r.object<StartConfig>("config");
  start.players = r.number("players");
  start.seat = r.number("seat");
  return r.result(std::move(start));
}

Json PickRecord::toJson() const {
  return {{"round", round}, {"pick", pick}, {"booster", booster}, {"taken", taken}, {"by", byBot ? "bot" : "player"}};
}

Result<PickRecord> PickRecord::fromJson(const Json& json) {
  Reader r(json, "log");
  PickRecord record;
  record.round = r.number("round");
  record.pick = r.number("pick");
  record.booster = r.cards("booster");
  record.taken = r.text("taken");
  // Any text other than "bot" reads as a person's pick; only a missing or non-text "by" is an
  // error.
  record.byBot = r.text("by") == "bot";
  return r.result(std::move(record));
}

namespace {

void writeLog(Json& json, const PickLog& log) {
  // No log and an empty log are different on the wire: the first leaves the member out, the second
  // writes []. readLog keeps the same distinction.
  if (!log) return;
  json["log"] = Json::array();
  for (const PickRecord& record : *log) json["log"].push_back(record.toJson());
}

// Takes the caller's Reader by reference, so a bad log fails the message that contains it.
PickLog readLog(Reader& r) {
  if (!r.has("log")) return std::nullopt;
  std::vector<PickRecord> log = r.entries<PickRecord>("log");
  // The log's length is limited while reading, not in Bounds.
  if (log.size() > kMaxPickedCards) r.fail("log");
  return log;
}

}  // namespace

Json Booster::toJson() const {
  Json json = header(kType);
  json["round"] = round;
  json["pickNo"] = pickNo;
  json["cards"] = cards;
  json["own_cards"] = ownCards;
  json["remainMs"] = remainMs;
  writeLog(json, log);
  return json;
}

Result<Booster> Booster::fromJson(const Json& json) {
  Reader r = Reader::message(json, kType);
  Booster booster;
  booster.round = r.number("round");
  booster.pickNo = r.number("pickNo");
  booster.cards = r.cards("cards");
  booster.ownCards = r.cards("own_cards");
  booster.remainMs = r.number("remainMs");
  booster.log = readLog(r);
  return r.result(std::move(booster));
}

Json Break::toJson() const {
  Json json = header(kType);
  json["round"] = round;
  json["remainMs"] = remainMs;
  json["ready"] = ready;
  json["total"] = total;
  return json;
}

Result<Break> Break::fromJson(const Json& json) {
  Reader r = Reader::message(json, kType);
  Break pause;
  pause.round = r.number("round");
  pause.remainMs = r.number("remainMs");
  pause.ready = r.number("ready");
  pause.total = r.number("total");
  return r.result(std::move(pause));
}

Json Status::toJson() const {
  Json json = header(kType);
  json["players"] = Json::array();
  for (const PlayerEntry& entry : players) json["players"].push_back(entry.toJson());
  json["remainMs"] = remainMs;
  json["paused"] = paused;
  return json;
}

Result<Status> Status::fromJson(const Json& json) {
  Reader r = Reader::message(json, kType);
  Status status;
  status.players = r.entries<PlayerEntry>("players");
  status.remainMs = r.number("remainMs");
  status.paused = r.flag("paused");
  return r.result(std::move(status));
}

Json Resume::toJson() const {
  Json json = header(kType);
  json["seat"] = seat;
  json["round"] = round;
  json["pickNo"] = pickNo;
  json["own_cards"] = ownCards;
  json["booster"] = booster;
  json["remainMs"] = remainMs;
  json["phase"] = phase;
  writeLog(json, log);
  return json;
}

Result<Resume> Resume::fromJson(const Json& json) {
  Reader r = Reader::message(json, kType);
  Resume resume;
  resume.seat = r.number("seat");
  resume.round = r.number("round");
  resume.pickNo = r.number("pickNo");
  resume.ownCards = r.cards("own_cards");
  resume.booster = r.cards("booster");
  resume.remainMs = r.number("remainMs");
  resume.phase = r.phase("phase");
  resume.log = readLog(r);
  return r.result(std::move(resume));
}

Json Finish::toJson() const {
  Json json = header(kType);
  json["draft_key"] = draftKey;
  json["roster"] = Json::array();
  for (const RosterEntry& entry : roster) json["roster"].push_back(entry.toJson());
  json["own_cards"] = ownCards;
  // The unqualified name is the free function above that builds JSON, not the Reader method of the
  // same name that parses it.
  if (theirCards) json["their_cards"] = cardLists(*theirCards);
  if (lastBoosters) {
    Json slots = Json::array();
    // Json() is null, which marks a slot with no boosters; slots() turns it back into an empty
    // optional. Each slot keeps its position in the list.
    for (const auto& slot : *lastBoosters) slots.push_back(slot ? cardLists(*slot) : Json());
    json["last_boosters"] = std::move(slots);
  }
  writeLog(json, log);
  return json;
}

Result<Finish> Finish::fromJson(const Json& json) {
  Reader r = Reader::message(json, kType);
  Finish finish;
  finish.draftKey = r.text("draft_key");
  finish.roster = r.entries<RosterEntry>("roster");
  finish.ownCards = r.cards("own_cards");
  if (r.has("their_cards")) finish.theirCards = r.cardLists("their_cards");
  if (r.has("last_boosters")) finish.lastBoosters = r.slots("last_boosters");
  finish.log = readLog(r);
  return r.result(std::move(finish));
}

Json HostResumed::toJson() const {
  return header(kType);
}

Result<HostResumed> HostResumed::fromJson(const Json& json) {
  return Reader::message(json, kType).result(HostResumed{});
}

namespace {

// Only the upper end is tested in these helpers, because wireNumber has already refused negative
// numbers. Values that did not come through a Reader would need the lower check as well.
bool isSeat(std::int64_t seat) {
  return seat < kRoomCapacity;
}
bool isRound(std::int64_t round) {
  return round <= kMaxRounds;  // the finished room's round is one past its last
}
// Strictly below the limit, so the highest pick number accepted is kMaxBoosterCards - 1, whereas a
// booster may hold exactly kMaxBoosterCards cards.
bool isPickNumber(std::int64_t pickNo) {
  return pickNo < static_cast<std::int64_t>(kMaxBoosterCards);
}
bool isSeatCount(std::int64_t count) {
  return count <= kRoomCapacity;
}
// An empty list passes. The length of an id is counted in bytes here, unlike that of a uuid in
// Hello.
bool areIds(const CardIds& ids, std::size_t most) {
  return ids.size() <= most &&
         std::ranges::all_of(ids, [](const std::string& id) { return id.size() <= kMaxIdLength; });
}
// Limits the number of entries and each seat number; repeated seats are not looked for.
template <class Entry>
bool areSeats(const std::vector<Entry>& entries) {
  return entries.size() <= static_cast<std::size_t>(kRoomCapacity) &&
         std::ranges::all_of(entries, [](const Entry& entry) { return isSeat(entry.seat); });
}
bool isConfig(const StartConfig& config) {
  return config.variant.size() <= kMaxIdLength && config.showScore.size() <= kMaxIdLength &&
         config.method.size() <= kMaxIdLength && areIds(config.boostersSet, kMaxBoosterSlots);
}

// Each message's members in wire order: the name of the first one past the bounds.
struct Bounds {
  using Found = std::optional<std::string_view>;
  // Returns the name of the first check that is false. The names are string literals, so the views
  // stay valid after the call. All the conditions are computed before this runs, so each one must
  // be able to stand alone, even when an earlier one is false.
  static Found first(std::initializer_list<std::pair<bool, std::string_view>> checks) {
    for (const auto& [within, name] : checks) {
      if (!within) return name;
    }
    return std::nullopt;
  }
  // std::visit needs a call operator for each alternative of HostMessage, so messages without
  // limits have one too, and a type added to the variant needs its own here.
  Found operator()(const Reject&) const { return std::nullopt; }
  Found operator()(const HostResumed&) const { return std::nullopt; }
  Found operator()(const Welcome& m) const { return first({{isSeat(m.seat), "seat"}, {areSeats(m.roster), "roster"}}); }
  Found operator()(const Lobby& m) const {
    return first({{areSeats(m.roster), "roster"}, {isSeatCount(m.bots), "bots"}, {isSeatCount(m.total), "total"}});
  }
  // The seat is compared with the number of players, not with the room's capacity: with players 1
  // only seat 0 passes. Players 0 is reported as "players", since that check is listed before
  // "seat".
  Found operator()(const Start& m) const {
    return first({{isConfig(m.config), "config"},
                  {m.players >= 1 && isSeatCount(m.players), "players"},
                  {m.seat < m.players, "seat"}});
  }
  Found operator()(const Booster& m) const {
    return first({{isRound(m.round), "round"},
                  {isPickNumber(m.pickNo), "pickNo"},
                  {areIds(m.cards, kMaxBoosterCards), "cards"},
                  {areIds(m.ownCards, kMaxPickedCards), "own_cards"}});
  }
  // remainMs is not tested here or in the other overloads; its only range is the one wireNumber
  // applied.
  Found operator()(const Break& m) const {
    return first({{isRound(m.round), "round"}, {isSeatCount(m.ready), "ready"}, {isSeatCount(m.total), "total"}});
  }
  Found operator()(const Status& m) const { return first({{areSeats(m.players), "players"}}); }
  Found operator()(const Resume& m) const {
    return first({{isSeat(m.seat), "seat"},
                  {isRound(m.round), "round"},
                  {isPickNumber(m.pickNo), "pickNo"},
                  {areIds(m.ownCards, kMaxPickedCards), "own_cards"},
                  {areIds(m.booster, kMaxBoosterCards), "booster"}});
  }
  Found operator()(const Finish& m) const {
    // At most one list for each seat of the room, each no longer than a player's picks can be.
    const auto picksOfSeats = [](const std::vector<CardIds>& lists) {
      return lists.size() <= static_cast<std::size_t>(kRoomCapacity) &&
             std::ranges::all_of(lists, [](const CardIds& ids) { return areIds(ids, kMaxPickedCards); });
    };
    // At most one slot for each round. A null slot passes; a filled one holds at most one booster
    // for each seat.
    const auto slots = [](const std::vector<std::optional<std::vector<CardIds>>>& all) {
      return all.size() <= static_cast<std::size_t>(kMaxRounds) && std::ranges::all_of(all, [](const auto& slot) {
               return !slot ||
                      (slot->size() <= static_cast<std::size_t>(kRoomCapacity) &&
                       std::ranges::all_of(*slot, [](const CardIds& b) { return areIds(b, kMaxBoosterCards); }));
             });
    };
    // The optional lists are tested for presence inside their own conditions, because every
    // condition is evaluated and an absent list must not be dereferenced.
    return first({{m.draftKey.size() <= kMaxIdLength, "draft_key"},
                  {areSeats(m.roster), "roster"},
                  {areIds(m.ownCards, kMaxPickedCards), "own_cards"},
                  {!m.theirCards || picksOfSeats(*m.theirCards), "their_cards"},
                  {!m.lastBoosters || slots(*m.lastBoosters), "last_boosters"}});
  }
};

}  // namespace

// Gives the wire name of the first member past its limits, or nothing when the message fits.
// readHostMessage does not call it, so a reader of host messages has to do so before relying on
// these limits.
std::optional<std::string_view> outOfBounds(const HostMessage& message) {
  return std::visit(Bounds{}, message);
}

// A type that is not an alternative of GuestMessage ends in the unknown-message error, even if it
// is a valid message in the other direction.
Result<GuestMessage> readGuestMessage(const Json& json) {
  return readMessage<GuestMessage>(json);
}

// Checks the form of the message and its members' types; seat, round and list limits are left to
// outOfBounds, apart from the log's length.
Result<HostMessage> readHostMessage(const Json& json) {
  return readMessage<HostMessage>(json);
}

}  // namespace zyrk::core::online
