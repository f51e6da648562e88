/*
 * Keeps the record of one seat's picks and moves it between the options, a text file and memory.
 * During a draft startLog puts an empty record in the options, loggedPick builds an entry and
 * appendPick adds it; logOf reads the state back as a DraftLog. writeDraftLog and readDraftLog go
 * to text and back. Both readers take entries through pickOf, but logOf skips a bad one while
 * readDraftLog refuses the whole file. sameBoosters, poolBefore and reviewRows then work on logs
 * in memory.
 */
#include "limited/draft_log.h"

#include <algorithm>
#include <map>

#include "common/go_format.h"
#include "common/json_read.h"
#include "limited/draft_fields.h"
#include "limited/limited_file.h"
#include "limited/pick_models.h"

namespace zyrk::core::draft {

namespace {

constexpr int kLogVersion = 1;

// An entry that is not text becomes an empty string instead of being dropped, so positions stay
// those of the JSON list, which loggedPick relies on for its index.
std::vector<std::string> idsOf(const Json& list) {
  std::vector<std::string> ids;
  if (!list.is_array()) return ids;
  for (const Json& id : list) ids.push_back(id.is_string() ? id.get<std::string>() : std::string());
  return ids;
}

// A missing or non-integer number reads as 0 and so fails the lower bound of 1. Whether the taken
// card is in the booster is not checked here; readDraftLog does that.
std::optional<LoggedPick> pickOf(const Json& entry) {
  if (!entry.is_object()) return std::nullopt;
  const auto number = [&](const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
  };
  // Kept in 64 bits until the range check has passed, so that a huge number cannot wrap into the
  // range when narrowed to int.
  const std::int64_t round = number("round"), pick = number("pick");
  const auto booster = entry.find("booster");
  if (round < 1 || round > 1000 || pick < 1 || pick > 1000 || booster == entry.end() || !booster->is_array())
    return std::nullopt;
  for (const Json& id : *booster) {
    if (!id.is_string()) return std::nullopt;
  }
  LoggedPick out{.round = static_cast<int>(round),
                 .pick = static_cast<int>(pick),
                 .booster = idsOf(*booster),
                 .taken = textOf(entry, "taken"),
                 .byBot = textOf(entry, "by") == "bot",
                 .best = textOf(entry, "best"),
                 .score = textOf(entry, "score")};
  return out;
}

// A file refused, with the reason after the common start.
template <class... Args>
std::unexpected<Error> refused(std::string_view reason, const Args&... args) {
  // The reason becomes part of the format string, so it must be a fixed text; ids go in through
  // the arguments.
  return std::unexpected(errorf("Журнал драфта не прочитан: " + std::string(reason), args...));
}

}  // namespace

Json LoggedPick::toJson() const {
  Json out = Json::object();
  out["round"] = round;
  out["pick"] = pick;
  out["booster"] = booster;
  out["taken"] = taken;
  out["by"] = byBot ? "bot" : "player";
  out["best"] = best;
  out["score"] = score;
  return out;
}

LoggedPick loggedPick(int round, int pick, const Json& booster, std::size_t index, bool byBot, std::string_view method,
                      const CardList& cards) {
  LoggedPick out{.round = round, .pick = pick, .booster = idsOf(booster), .byBot = byBot};
  // An index past the end leaves taken empty; takeRoomLog can pass one.
  if (index < out.booster.size()) out.taken = out.booster[index];
  std::vector<const CardRecord*> records;
  // An unknown card stays as a null record, so that records and out.booster keep the same
  // positions.
  for (const std::string& id : out.booster) records.push_back(cards.cardById(id));
  // With no records the size() - 1 below would wrap around.
  if (records.empty()) return out;
  // The models' choice without chaos: the best rank, or the heaviest card.
  const std::string_view model = method == "halvor" ? "halvor" : "motd2";
  // The constant 0 also settles the weight model's random choice among close cards: 0 × 3 is index
  // 0, the heaviest. The same booster thus gets the same best card each time.
  const std::size_t best = std::min(pickIndex(records, model, [] { return 0.0; }), records.size() - 1);
  out.best = out.booster[best];
  out.score = records[best] ? scoreLabel(*records[best], method, false) : "—";
  return out;
}

// Works from the last entry alone. After round 1, pick 5 from 8 cards comes {1, 6}; after round 1,
// pick 12 from a single card comes {2, 1}. If the last entry does not read, the count of entries
// gives the pick, in round 1.
std::pair<int, int> nextPickNumber(const Json& log) {
  const auto picks = log.is_object() ? log.find("picks") : log.end();
  if (!log.is_object() || picks == log.end() || !picks->is_array() || picks->empty()) return {1, 1};
  const auto last = pickOf(picks->back());
  if (!last) return {1, static_cast<int>(picks->size()) + 1};
  // The pick that empties the booster is the round's last.
  if (last->booster.size() <= 1) return {last->round + 1, 1};
  return {last->round, last->pick + 1};
}

void startLog(Json& options, int seat) {
  options["draft_log"] = Json{{"seat", seat}, {"picks", Json::array()}};
}

void appendPick(Json& options, const LoggedPick& pick) {
  // A missing log is created here as null and then replaced by an empty one at seat 0.
  Json& log = options["draft_log"];
  if (!log.is_object()) log = Json{{"seat", 0}, {"picks", Json::array()}};
  listOf(log, "picks").push_back(pick.toJson());
}

void takeRoomLog(Json& options, const Json& picks, const CardList& cards) {
  if (!picks.is_array()) return;
  // Read before startLog, which overwrites the old log and its seat.
  const int seat = intOf(options.value("draft_log", Json::object()), "seat", 0);
  startLog(options, seat);
  const std::string method = textOf(options, "method");
  for (const Json& entry : picks) {
    const auto pick = pickOf(entry);
    if (!pick) continue;
    const auto taken = std::ranges::find(pick->booster, pick->taken);
    // A taken card that is not in the booster gives the booster's size as index, and the entry is
    // logged without a taken card.
    const auto index = static_cast<std::size_t>(taken - pick->booster.begin());
    appendPick(options, loggedPick(pick->round, pick->pick, Json(pick->booster), index, pick->byBot, method, cards));
  }
}

DraftLog logOf(const Json& options) {
  DraftLog out{.boosters = options.value("last_boosters", Json()),
               .draftKey = textOf(options, "draft_key"),
               .method = textOf(options, "method")};
  const Json log = options.value("draft_log", Json());
  if (!log.is_object()) return out;
  out.seat = intOf(log, "seat", 0);
  for (const Json& entry : log.value("picks", Json::array())) {
    if (auto pick = pickOf(entry)) out.picks.push_back(std::move(*pick));
  }
  return out;
}

std::string writeDraftLog(const DraftLog& log) {
  Json out = Json::object();
  out["version"] = kLogVersion;
  out["boosters"] = log.boosters;
  if (!log.draftKey.empty()) out["draft_key"] = log.draftKey;
  out["seat"] = log.seat;
  out["method"] = log.method;
  Json picks = Json::array();
  for (const LoggedPick& pick : log.picks) picks.push_back(pick.toJson());
  out["picks"] = std::move(picks);
  return out.dump();
}

// The cheap tests on size and first character come before the parse. An empty list of picks passes
// here, though readDraftLog refuses it.
bool looksLikeDraftLog(std::string_view text) {
  if (text.size() > kMaxDraftLogBytes) return false;
  const auto start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || text[start] != '{') return false;
  const auto value = readJson(text);
  if (!value || !value->is_object()) return false;
  const auto picks = value->find("picks");
  return picks != value->end() && picks->is_array() &&
         (value->contains("version") || value->contains("seat") || value->contains("method"));
}

Result<DraftLog> readDraftLog(std::string_view text, const CardList& cards) {
  if (text.size() > kMaxDraftLogBytes) {
    return refused("он больше %d КБ.", static_cast<std::int64_t>(kMaxDraftLogBytes >> 10));
  }
  auto value = readJson(text);
  if (!value) return refused("в нём не JSON.");
  const Json& file = *value;
  const auto picks = file.is_object() ? file.find("picks") : file.end();
  if (!file.is_object() || picks == file.end() || !picks->is_array() || picks->empty()) {
    return refused("в нём нет пиков.");
  }
  if (picks->size() > kMaxLoggedPicks) {
    return refused("в нём больше %d пиков.", static_cast<std::int64_t>(kMaxLoggedPicks));
  }
  DraftLog log{.boosters = file.value("boosters", Json()),
               .draftKey = textOf(file, "draft_key"),
               .seat = std::clamp(intOf(file, "seat", 0), 0, 1000),
               .method = textOf(file, "method")};
  // Boosters that are not a list, null included, pass this check, so a log without them can still
  // be read.
  if (limitedFileTooLarge(log.boosters)) return refused("в нём слишком много бустеров.");
  for (std::size_t at = 0; at < picks->size(); ++at) {
    auto pick = pickOf((*picks)[at]);
    if (!pick || pick->booster.size() > kMaxLimitedBoosterCards) {
      return refused("пик %d записан неверно.", static_cast<std::int64_t>(at + 1));
    }
    for (const std::string& id : pick->booster) {
      if (!cards.cardById(id)) return refused("карты %q нет в базе карт.", id);
    }
    const auto in = [&](const std::string& id) { return std::ranges::find(pick->booster, id) != pick->booster.end(); };
    if (!in(pick->taken)) {
      return refused("в бустере %d, пик %d взята карта %q, которой в нём нет.", static_cast<std::int64_t>(pick->round),
                     static_cast<std::int64_t>(pick->pick), pick->taken);
    }
    // The best card is only advice, so a wrong one is cleared and the file is still accepted.
    if (!pick->best.empty() && !in(pick->best)) pick->best.clear();
    if (!log.picks.empty()) {
      const LoggedPick& last = log.picks.back();
      // Pairs compare by round first, then pick: (1, 12) comes before (2, 1). An equal position is
      // refused too, but gaps are allowed.
      if (std::pair(pick->round, pick->pick) <= std::pair(last.round, last.pick)) {
        return refused("пики идут не по порядку.");
      }
    }
    log.picks.push_back(std::move(*pick));
  }
  return log;
}

// Once either log has a key, the keys alone decide: a log with a key never matches one without,
// even over equal boosters. Two logs with neither key nor boosters do not match.
bool sameBoosters(const DraftLog& a, const DraftLog& b) {
  if (!a.draftKey.empty() || !b.draftKey.empty()) return a.draftKey == b.draftKey;
  return !a.boosters.is_null() && a.boosters == b.boosters;
}

// Here pick is a position in log.picks counted from 0, not the pick number within a round.
std::vector<std::string> poolBefore(const DraftLog& log, std::size_t pick) {
  std::vector<std::string> pool;
  for (std::size_t at = 0; at < pick && at < log.picks.size(); ++at) pool.push_back(log.picks[at].taken);
  return pool;
}

// The rows point into logs, so the logs must outlive them and their picks must not be moved. The
// map's key order puts the rows in order of round, then pick.
std::vector<ReviewRow> reviewRows(const std::vector<DraftLog>& logs) {
  std::map<std::pair<int, int>, ReviewRow> rows;
  for (std::size_t l = 0; l < logs.size(); ++l) {
    for (std::size_t at = 0; at < logs[l].picks.size(); ++at) {
      const LoggedPick& pick = logs[l].picks[at];
      ReviewRow& row = rows[{pick.round, pick.pick}];
      row.round = pick.round;
      row.pick = pick.pick;
      // Only the first visit to a row changes the size. A log without this position keeps its null
      // entry, and its index of 0 then means nothing.
      row.entries.resize(logs.size(), nullptr);
      row.indexes.resize(logs.size(), 0);
      row.entries[l] = &pick;
      row.indexes[l] = at;
    }
  }
  std::vector<ReviewRow> out;
  for (auto& [position, row] : rows) {
    // A null first entry ends the test at once, before front() would be dereferenced.
    row.agreed = std::ranges::all_of(
        row.entries, [&](const LoggedPick* entry) { return entry && entry->taken == row.entries.front()->taken; });
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace zyrk::core::draft
