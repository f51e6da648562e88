#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_record.h"
#include "common/error.h"
#include "common/js_json.h"

// The draft log: every pick of one seat with the booster as it was offered, the card taken, who
// took it and what the model thought best. A draft keeps it in "draft_options" as "draft_log"
// ({"seat", "picks"}), written with the pick itself, so the log never runs ahead of or behind
// the event. A ".vlkd" file holds it with the tournament's boosters.
namespace zyrk::core::draft {

// One pick; round and pick count from 1.
struct LoggedPick {
  int round = 1;
  int pick = 1;
  std::vector<std::string> booster;  // in the order offered, the taken card included
  std::string taken;
  bool byBot = false;  // the computer took it: time ran out or the player was away
  std::string best;    // the model's best card at that moment, "" for none
  std::string score;   // its learning-mode score ("—" without one)

  Json toJson() const;
};

struct DraftLog {
  Json boosters;         // the limited-file entries of the tournament, null when unknown
  std::string draftKey;  // the tournament key of an online room, "" elsewhere
  int seat = 0;
  std::string method;
  std::vector<LoggedPick> picks;
};

// The most picks a log may hold: four rounds of the largest boosters a limited file allows.
inline constexpr std::size_t kMaxLoggedPicks = 4 * 64;
inline constexpr std::size_t kMaxDraftLogBytes = std::size_t{1} << 20;

// The entry for a pick from booster of the card at index: the model's best card and score come
// from the method (the fixed statistics, or the heaviest card for the weight model).
LoggedPick loggedPick(int round, int pick, const Json& booster, std::size_t index, bool byBot, std::string_view method,
                      const CardList& cards);

// The next pick of the local flow: the first of a round after the booster was emptied.
std::pair<int, int> nextPickNumber(const Json& log);
// Appends a pick to options' draft_log.
void appendPick(Json& options, const LoggedPick& pick);
// A fresh log for a new event at seat.
void startLog(Json& options, int seat);
// The log a room's host keeps for this seat replaces the event's: the host is its source of
// truth. Each pick gains the model's best card of its booster.
void takeRoomLog(Json& options, const Json& picks, const CardList& cards);
// The log as the event's state holds it; picks that do not read are left out.
DraftLog logOf(const Json& options);

// The ".vlkd" text: UTF-8 JSON without indentation.
std::string writeDraftLog(const DraftLog& log);
// A ".vlkd" file read and checked against the card list: JSON, every card known, every taken
// card in its booster, picks in order and no more than a tournament holds.
Result<DraftLog> readDraftLog(std::string_view text, const CardList& cards);
// Whether a text is a draft log, by its content: a JSON object of at most kMaxDraftLogBytes with
// a list of "picks" and the log's "version", "seat" or "method". What merely starts with "{" is not.
bool looksLikeDraftLog(std::string_view text);

// Logs that can be compared: of the same room (tournament key) or the same boosters.
bool sameBoosters(const DraftLog& a, const DraftLog& b);

// The pool before each pick, the taken cards of the earlier picks in order.
std::vector<std::string> poolBefore(const DraftLog& log, std::size_t pick);

// One row of the review: a pick position and each log's pick there (null when it has none).
struct ReviewRow {
  int round = 1;
  int pick = 1;
  std::vector<const LoggedPick*> entries;  // one per log
  std::vector<std::size_t> indexes;        // the entry's position in its log
  bool agreed = false;                     // every log has the pick and took the same card
};
// The pick positions of all logs in order.
std::vector<ReviewRow> reviewRows(const std::vector<DraftLog>& logs);

}  // namespace zyrk::core::draft
