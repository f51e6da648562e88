/*
 * Runs a draft or sealed event as changes to one JSON object, options, and returns Effects that
 * tell the caller which menu, toast or title change to show. The step field is the phase: 0 idle,
 * 4 drafting, 5 pool ready for deck building. beginDraft or replay starts a local event, pick
 * advances it and calls dealNextRound when the local booster runs out, and finishDraft moves the
 * picks to the side list. In an online event followRoom and takeOnlinePick do this work with
 * boosters sent by the room. The list-editing functions and saveDeck use the same fields.
 */
#include "limited/draft_flow.h"

#include <algorithm>
#include <charconv>

#include "decks/deck_store.h"
#include "decks/grouping.h"
#include "limited/boosters.h"
#include "limited/draft_fields.h"
#include "limited/draft_log.h"
#include "limited/pick_models.h"

namespace zyrk::core::draft {

namespace {

constexpr int kDraftSlots = 4;
// Bots beside the local player, so a local draft has at most 16 seats.
constexpr int kMaxBots = 15;

int setIdOf(const std::string& slot) {
  int setId = 0;
  std::from_chars(slot.data(), slot.data() + slot.size(), setId);
  return setId;
}

Json emptyLists(int count) {
  Json lists = Json::array();
  for (int i = 0; i < count; ++i) lists.push_back(Json::array());
  return lists;
}

// An entry that is not a text becomes a null record instead of being dropped, so a position in the
// result is also the position in the booster. pick relies on this when it erases the card a bot
// chose.
std::vector<const CardRecord*> recordsOf(const Json& ids, const CardList& cards) {
  std::vector<const CardRecord*> records;
  if (!ids.is_array()) return records;
  for (const Json& id : ids) records.push_back(id.is_string() ? cards.cardById(id.get<std::string>()) : nullptr);
  return records;
}

// A round of a replayed file. A referee's tournament holds an empty booster for seat 0 in every
// round; replaying it from an empty booster could never start, so that seat is left out and
// the local player takes the first player's seat.
Json replayRound(const Json& entry) {
  Json round = entry;
  // For example [[], [a, b], [c, d]] becomes a round of two seats with [a, b] in front of the
  // local player. The size test keeps a lone empty booster from turning into a round without
  // seats.
  if (round.is_array() && round.size() > 1 && round[0].is_array() && round[0].empty()) round.erase(round.begin());
  return round;
}

// Reads the booster at index 0, the one in front of the local player, so it has to run after the
// boosters were dealt or passed. When there is nothing to suggest, the effects stay untouched.
void suggest(Effects& effects, const Json& options, const Deps& deps) {
  if (textOf(options, "show_score") != "1") return;
  const auto it = options.find("boosters");
  if (it == options.end() || !it->is_array() || it->empty()) return;
  const auto booster = recordsOf((*it)[0], *deps.cards);
  if (booster.empty()) return;
  effects.clearToasts = true;
  effects.toast = learningSuggestion(booster, deps.platformRandom);
}

// Moves the entry at index of one list to the end of another.
bool moveBetween(Json& options, const char* from, const char* to, std::size_t index) {
  // While another seat's cards are being looked at, the player's own two lists are locked.
  if (!options.value("look_at", Json()).is_null()) return false;
  Json& source = listOf(options, from);
  if (index >= source.size()) return false;
  // The card is copied before the erase, which would invalidate a reference to it.
  Json card = source[index];
  source.erase(source.begin() + static_cast<std::ptrdiff_t>(index));
  listOf(options, to).push_back(std::move(card));
  return true;
}

// The picks become the side list and the deck starts empty, to be built by moving cards over.
// last_full_draft keeps a copy of the whole pool that later moves between the lists do not change.
void finishDraft(Json& options, Effects& effects) {
  options["step"] = 5;
  options["side"] = listOf(options, "own_cards");
  options["own_cards"] = Json::array();
  options["last_full_draft"] = options["side"];
  effects.clearToasts = true;
  effects.menu = Menu::Finished;
}

}  // namespace

// Needs stored rounds and an empty draft_key; a key received from a room's finish event rules a
// replay out.
bool replayPossible(const Json& options) {
  return !options.value("last_boosters", Json()).is_null() && textOf(options, "draft_key").empty();
}

Json menuEntries(const Json& options, Menu menu) {
  Json entries = {{"desktop", Json::array()}, {"mobile", Json::array()}, {"replayButton", false}};
  if (menu == Menu::Drafting) {
    entries["desktop"] = entries["mobile"] = Json::array({"Прервать турнир"});
  } else if (menu == Menu::Finished) {
    const bool again = replayPossible(options) && isDraft(options);
    entries["desktop"] = again ? Json::array({"Переиграть", "Новый турнир"}) : Json::array({"Новый турнир"});
    entries["mobile"] = Json::array({"Назад к турнирам"});
    entries["replayButton"] = again;
  }
  return entries;
}

// The seat is a zero-based index into their_names, while the fallback label counts from 1: seat 0
// without a name gives "бот 1".
std::string deckTitle(const Json& options, const std::string& date, std::optional<int> seat) {
  std::string title = std::string(isDraft(options) ? "Драфт" : "Силед") + " от " + date;
  if (!seat) return title;
  const Json names = options.value("their_names", Json::array());
  const auto index = static_cast<std::size_t>(*seat);
  const bool named =
      names.is_array() && index < names.size() && names[index].is_string() && !names[index].get<std::string>().empty();
  return title + " (" + (named ? names[index].get<std::string>() : "бот " + std::to_string(*seat + 1)) + ")";
}

// Moves options to the next round and returns false when none is left. current_booster holds the
// index of the round dealt last, so -1 makes the search start at 0, and it goes back to -1 at the
// end. A replay takes rounds from last_boosters; otherwise new boosters are generated and recorded
// there.
bool dealNextRound(Json& options, const Deps& deps) {
  const bool replaying = flagOf(options, "replay");
  const Json& file = options["last_boosters"];
  int next = intOf(options, "current_booster", -1) + 1;
  if (replaying) {
    // A replay walks the rounds the file holds, whatever the current set selection: a file
    // from createNewGame keeps its rounds without gaps, one saved after a draft keeps nulls.
    const int rounds = file.is_array() ? std::min(static_cast<int>(file.size()), kDraftSlots) : 0;
    while (next < rounds && !file[static_cast<std::size_t>(next)].is_array()) ++next;
    if (next >= rounds) {
      options["current_booster"] = -1;
      return false;
    }
    options["current_booster"] = next;
    // The round is copied out, so picks shrink the boosters in play and leave the stored file
    // whole for another replay.
    options["boosters"] = replayRound(file[static_cast<std::size_t>(next)]);
    return true;
  }
  const auto slots = slotsOf(options);
  const int last = std::min(static_cast<int>(slots.size()), isDraft(options) ? kDraftSlots : 6) - 1;
  while (next <= last && slots[static_cast<std::size_t>(next)].empty()) ++next;
  if (next > last) {
    options["current_booster"] = -1;
    return false;
  }
  const int setId = setIdOf(slots[static_cast<std::size_t>(next)]);
  Json round = Json::array();
  // One booster per seat, with seat 0 for the local player. The players field must be set before
  // this call; 8 stands in when it is not an integer.
  for (int seat = 0; seat < intOf(options, "players", 8); ++seat)
    round.push_back(getBooster(*deps.cards, setId, deps.boosterRandom, deps.testing, deps.banned));
  options["current_booster"] = next;
  // Two copies are kept: pick empties this one, while the one in last_boosters stays complete for
  // a replay.
  options["boosters"] = round;
  Json& boosters = options["last_boosters"];
  if (!boosters.is_array()) boosters = Json::array({nullptr, nullptr, nullptr, nullptr});
  while (boosters.size() <= static_cast<std::size_t>(next)) boosters.push_back(nullptr);
  boosters[static_cast<std::size_t>(next)] = std::move(round);
  return true;
}

Effects beginDraft(Json& options, const Deps& deps) {
  Effects effects{.menu = Menu::Drafting, .resetTitle = true};
  options["replay"] = false;
  options["on_break"] = false;
  if (!isDraft(options)) {
    // A sealed event has no picking: the opened cards go straight to the side list and the step
    // becomes 5. Here boosters is a flat list of ids, not a list of boosters per seat.
    const auto pool = sealedPool(*deps.cards, slotsOf(options), deps.boosterRandom, deps.testing, deps.banned);
    options["draft_id"] = deps.newUuid();
    options["step"] = 5;
    options["boosters"] = pool;
    options["side"] = pool;
    options["last_full_draft"] = pool;
    options["own_cards"] = options["their_cards"] = options["their_names"] = Json::array();
    options["current_booster"] = -1;
    options["last_boosters"] = nullptr;
    options["look_at"] = nullptr;
    options.erase("draft_log");
    return effects;
  }
  const auto bots = options.find("bots");
  const int botCount = bots != options.end() && bots->is_number_integer() ? bots->get<int>() : 7;
  // The bot count is held between 1 and 15 before the local player is added: 0 gives 2 players, 7
  // gives 8 and 20 gives 16.
  const int players = std::min(std::max(botCount, 1), kMaxBots) + 1;
  options["players"] = players;
  options["draft_key"] = "";
  options["current_booster"] = -1;
  options["last_boosters"] = Json::array({nullptr, nullptr, nullptr, nullptr});
  // dealNextRound reads replay, players and current_booster and writes to last_boosters, so these
  // four are set first.
  dealNextRound(options, deps);
  options["draft_id"] = deps.newUuid();
  options["step"] = 4;
  options["own_cards"] = options["side"] = options["their_names"] = Json::array();
  // One list per bot, so the cards of seat k are at index k - 1.
  options["their_cards"] = emptyLists(players - 1);
  options["look_at"] = nullptr;
  options["last_full_draft"] = nullptr;
  startLog(options, 0);
  suggest(effects, options, deps);
  return effects;
}

// Plays one full turn: the local pick, the picks of the bots, then either passing the boosters or
// ending the round. Outside step 4, during a break, or with an index past the booster, nothing
// changes and the effects are empty.
Effects pick(Json& options, std::size_t index, const Deps& deps) {
  Effects effects;
  if (intOf(options, "step", 0) != 4 || flagOf(options, "on_break")) return effects;
  Json& boosters = listOf(options, "boosters");
  if (boosters.empty() || !boosters[0].is_array() || index >= boosters[0].size()) return effects;
  const std::string method = textOf(options, "method");
  const auto [round, number] = nextPickNumber(options.value("draft_log", Json()));
  // The pick is logged while the booster still contains the chosen card, because the index refers
  // to the full booster.
  appendPick(options, loggedPick(round, number, boosters[0], index, false, method, *deps.cards));
  const Json card = boosters[0][index];
  boosters[0].erase(boosters[0].begin() + static_cast<std::ptrdiff_t>(index));

  // The computer seats pick at once, each from the booster in front of it.
  Json& theirs = listOf(options, "their_cards");
  for (std::size_t seat = 1; seat < boosters.size(); ++seat) {
    Json& booster = boosters[seat];
    if (!booster.is_array() || booster.empty()) continue;
    const auto records = recordsOf(booster, *deps.cards);
    // The index is capped to the last card. The empty check above matters here too: for an empty
    // booster, size() - 1 would wrap around to a huge number.
    const std::size_t taken = std::min(pickIndex(records, method, deps.platformRandom), booster.size() - 1);
    while (theirs.size() < seat) theirs.push_back(Json::array());
    if (!theirs[seat - 1].is_array()) theirs[seat - 1] = Json::array();
    theirs[seat - 1].push_back(booster[taken]);
    booster.erase(booster.begin() + static_cast<std::ptrdiff_t>(taken));
  }

  listOf(options, "own_cards").push_back(card);
  // The local booster running out ends the round. The next one is dealt at once, but on_break
  // makes pick ignore input until continueAfterBreak clears it.
  if (boosters[0].empty()) {
    if (dealNextRound(options, deps)) {
      // The last suggestion was about the booster just emptied.
      options["on_break"] = true;
      effects.clearToasts = true;
    } else {
      finishDraft(options, effects);
    }
    return effects;
  }
  // Pass the boosters: seat k gets seat k + 1's, the last seat the local player's.
  std::rotate(boosters.begin(), boosters.begin() + 1, boosters.end());
  suggest(effects, options, deps);
  return effects;
}

// Gives the suggestion that pick held back when it dealt the new round. Outside a break the call
// does nothing, so repeating it is harmless.
Effects continueAfterBreak(Json& options, const Deps& deps) {
  Effects effects;
  if (!flagOf(options, "on_break")) return effects;
  options["on_break"] = false;
  suggest(effects, options, deps);
  return effects;
}

bool hasFirstRound(const Json& boosters) {
  return boosters.is_array() && !boosters.empty() && boosters[0].is_array() && !boosters[0].empty();
}

// Starts a draft from the supplied rounds, or from the stored last_boosters when the pointer is
// null. The number of players comes from the seats in the first round, not from the bots option.
Effects replay(Json& options, const Json* boosters, const Deps& deps) {
  // A file without a first round leaves the current event as it is.
  if (boosters && !hasFirstRound(*boosters)) return {};
  if (boosters) options["last_boosters"] = *boosters;
  const Json& file = options["last_boosters"];
  if (!hasFirstRound(file)) return {};
  // Copied by value, because the fields of options are rewritten below.
  const Json first = replayRound(file[0]);
  Effects effects{.menu = Menu::Drafting, .resetTitle = true};
  const int players = static_cast<int>(first.size());
  options["players"] = players;
  options["draft_key"] = "";
  options["draft_id"] = deps.newUuid();
  options["step"] = 4;
  options["boosters"] = first;
  // Round 0 is placed directly, without dealNextRound, which therefore continues at index 1 and
  // follows the file because replay is set.
  options["current_booster"] = 0;
  options["own_cards"] = options["side"] = options["their_names"] = Json::array();
  options["their_cards"] = emptyLists(players - 1);
  options["look_at"] = nullptr;
  options["replay"] = true;
  options["on_break"] = false;
  startLog(options, 0);
  suggest(effects, options, deps);
  return effects;
}

// Generates rounds for a file and leaves options as it is. Empty slots are skipped without a gap:
// slots "3", "" and "5" give two rounds, at indexes 0 and 1.
Json newGameBoosters(const Json& options, const Deps& deps) {
  Json file = Json::array();
  const auto slots = slotsOf(options);
  const int players = intOf(options, "players", 8);
  for (std::size_t slot = 0; slot < slots.size() && slot < kDraftSlots; ++slot) {
    if (slots[slot].empty()) continue;
    Json round = Json::array();
    for (int seat = 0; seat < players; ++seat)
      round.push_back(getBooster(*deps.cards, setIdOf(slots[slot]), deps.boosterRandom, deps.testing, deps.banned));
    file.push_back(std::move(round));
  }
  return file;
}

// The boosters, picks and last_boosters are kept, which is what lets continuePrevious resume the
// event later.
Effects stopDraft(Json& options) {
  options["step"] = 0;
  options["on_break"] = false;
  return {.clearToasts = true, .menu = Menu::Cleared};
}

bool canContinuePrevious(const Json& options) {
  const Json boosters = options.value("last_boosters", Json());
  return intOf(options, "step", 0) == 0 && boosters.is_array() && !boosters.empty();
}

// The phase is worked out from what is left: cards in the local booster mean drafting goes on,
// otherwise the pool is ready. After finishDraft that booster is empty, so the result is step 5.
Effects continuePrevious(Json& options) {
  if (!canContinuePrevious(options)) return {};
  const Json boosters = options.value("boosters", Json());
  if (boosters.is_array() && !boosters.empty() && boosters[0].is_array() && !boosters[0].empty()) {
    options["step"] = 4;
    return {.menu = Menu::Drafting};
  }
  options["step"] = 5;
  return {.menu = Menu::Finished};
}

Effects endTournament(Json& options) {
  options["step"] = 0;
  options["draft_key"] = "";
  options["boosters"] = Json::array();
  // An empty array makes canContinuePrevious return false, so the ended event cannot be resumed.
  options["last_boosters"] = Json::array();
  options.erase("draft_log");
  return {.clearToasts = true, .menu = Menu::Cleared};
}

// Restores the menu for the stored phase. With a stored room, an unfinished draft goes back to
// step 0 here, and a later start or resume event in followRoom can set it to 4 again.
Effects openScreen(Json& options, bool roomStored, const CardList& cards) {
  const int step = intOf(options, "step", 0);
  if (step == 4 && roomStored) {
    options["step"] = 0;
    return {};
  }
  if (step > 0) {
    for (const char* list : {"own_cards", "side"}) {
      for (const Json& id : options.value(list, Json::array())) {
        // One id that the card list does not know, in the deck or the side, is enough to stop the
        // event.
        if (!id.is_string() || !cards.cardById(id.get<std::string>())) return stopDraft(options);
      }
    }
  }
  if (step == 5) return {.menu = Menu::Finished};
  if (step == 4) return {.menu = Menu::Drafting};
  return {};
}

bool moveToSide(Json& options, std::size_t index) {
  return moveBetween(options, "own_cards", "side", index);
}
bool moveToDeck(Json& options, std::size_t index) {
  return moveBetween(options, "side", "own_cards", index);
}

// Appends the side cards after the deck in their present order. A false result means nothing
// moved, because the side was empty or another seat was being looked at.
bool allToDeck(Json& options) {
  Json& side = listOf(options, "side");
  if (side.empty() || !options.value("look_at", Json()).is_null()) return false;
  Json& deck = listOf(options, "own_cards");
  deck.insert(deck.end(), side.begin(), side.end());
  side = Json::array();
  return true;
}

bool allToSide(Json& options) {
  Json& deck = listOf(options, "own_cards");
  if (deck.empty() || !options.value("look_at", Json()).is_null()) return false;
  Json& side = listOf(options, "side");
  side.insert(side.end(), deck.begin(), deck.end());
  deck = Json::array();
  return true;
}

bool sortLists(Json& options, const std::string& order, const CardList& cards) {
  if (order != "color" && order != "cost" && order != "rarity") return false;
  const auto sortList = [&](Json& list) {
    if (!list.is_array()) return;
    std::vector<std::string> ids;
    // An entry that is not a text is kept as its JSON text, so a number 12 comes back as "12" and
    // the list keeps its length.
    for (const Json& id : list) ids.push_back(id.is_string() ? id.get<std::string>() : id.dump());
    sortCardIds(ids, cards, order);
    list = ids;
  };
  sortList(listOf(options, "own_cards"));
  sortList(listOf(options, "side"));
  for (Json& list : listOf(options, "their_cards")) sortList(list);
  return true;
}

// Here to is the position the card has afterwards: moving 0 to 2 in [A, B, C, D] gives [B, C, A,
// D]. The list "look" means the cards of the seat stored in look_at.
bool reorder(Json& options, const std::string& list, std::size_t from, std::size_t to) {
  Json* target = nullptr;
  if (list == "deck") target = &listOf(options, "own_cards");
  if (list == "side") target = &listOf(options, "side");
  if (list == "look") {
    const int seat = intOf(options, "look_at", -1);
    Json& theirs = listOf(options, "their_cards");
    if (seat >= 0 && static_cast<std::size_t>(seat) < theirs.size()) target = &theirs[static_cast<std::size_t>(seat)];
  }
  if (!target || !target->is_array() || from >= target->size() || to >= target->size() || from == to) return false;
  Json card = (*target)[from];
  target->erase(target->begin() + static_cast<std::ptrdiff_t>(from));
  target->insert(target->begin() + static_cast<std::ptrdiff_t>(to), std::move(card));
  return true;
}

// No seat returns to the player's own cards by setting look_at to null. Otherwise the seat is an
// index into their_cards, where 0 is the first seat other than the player's, and a sealed event is
// refused.
bool lookAt(Json& options, std::optional<int> seat) {
  if (!seat) {
    options["look_at"] = nullptr;
    return true;
  }
  const Json& theirs = listOf(options, "their_cards");
  if (!isDraft(options) || *seat < 0 || static_cast<std::size_t>(*seat) >= theirs.size()) return false;
  options["look_at"] = *seat;
  return true;
}

// Applies one event from the room to options. The room sends just the local player's booster, so
// boosters is a list with a single entry, in the same place where suggest and takeOnlinePick look
// for it.
Effects followRoom(Json& options, const Json& event, bool guest, const Deps& deps) {
  const std::string kind = event.value("event", "");
  Effects effects;
  const Json ownPicks = event.value("own_cards", Json());
  if (kind == "start") {
    effects = {.menu = Menu::Drafting, .resetTitle = true};
    // A guest takes over the event settings sent with the start; otherwise the player's own
    // settings stay.
    if (guest) {
      const Json config = event.value("config", Json::object());
      for (const char* key : {"variant", "show_score", "method", "boosters_set"}) {
        if (config.contains(key)) options[key] = config[key];
      }
    }
    const int players = event.value("players", 0);
    options["players"] = players;
    options["draft_id"] = deps.newUuid();
    options["step"] = 4;
    options["boosters"] = Json::array({event.value("booster", Json::array())});
    options["current_booster"] = event.value("round", 0);
    options["own_cards"] = options["side"] = options["their_names"] = Json::array();
    // Without a players value the count is 0, and max keeps the number of lists from going
    // negative.
    options["their_cards"] = emptyLists(std::max(players - 1, 0));
    options["look_at"] = options["last_full_draft"] = options["last_boosters"] = nullptr;
    options["replay"] = false;
    options["draft_key"] = "";
    options["on_break"] = false;
    startLog(options, event.value("seat", 0));
    suggest(effects, options, deps);
  } else if (kind == "booster") {
    options["boosters"] = Json::array({event.value("cards", Json::array())});
    options["current_booster"] = event.value("round", 0);
    // The room's list replaces the local one, including cards that takeOnlinePick had added.
    if (ownPicks.is_array()) options["own_cards"] = ownPicks;
    suggest(effects, options, deps);
  } else if (kind == "resume") {
    effects.clearToasts = true;
    const std::string phase = event.value("phase", "drafting");
    if (phase == "drafting") effects.menu = Menu::Drafting;
    // A resume in the finished phase leaves the step as it was.
    if (phase != "finished") options["step"] = 4;
    if (ownPicks.is_array()) options["own_cards"] = ownPicks;
    options["boosters"] = Json::array({event.value("booster", Json::array())});
    options["current_booster"] = event.value("round", 0);
  } else if (kind == "finish") {
    effects = {.clearToasts = true, .menu = Menu::Finished};
    options["step"] = 5;
    // If the event carries no picks, the locally kept ones become the pool.
    options["side"] = ownPicks.is_array() ? ownPicks : listOf(options, "own_cards");
    options["own_cards"] = Json::array();
    options["last_full_draft"] = options["side"];
    options["boosters"] = Json::array();
    options["draft_key"] = event.value("draft_key", "");
    options["their_cards"] = event.value("their_cards", Json::array());
    options["their_names"] = event.value("names", Json::array());
    options["last_boosters"] = event.value("last_boosters", Json());
    options["look_at"] = nullptr;
  } else if (kind == "host_gone") {
    effects.toast = "Организатор недоступен — ждём восстановления…";
  }
  // On a resume the log is started for the right seat before takeRoomLog below receives the
  // entries.
  if (kind == "resume" && event.contains("log")) startLog(options, event.value("seat", 0));
  if (kind == "booster" || kind == "resume" || kind == "finish")
    takeRoomLog(options, event.value("log", Json()), *deps.cards);
  return effects;
}

// Moves the card locally and stops there: no bots pick and no booster is passed, as the next one
// arrives through a booster event in followRoom.
bool takeOnlinePick(Json& options, std::size_t index) {
  Json& boosters = listOf(options, "boosters");
  if (boosters.empty() || !boosters[0].is_array() || index >= boosters[0].size()) return false;
  const Json card = boosters[0][index];
  boosters[0].erase(boosters[0].begin() + static_cast<std::ptrdiff_t>(index));
  listOf(options, "own_cards").push_back(card);
  return true;
}

bool saveDeck(const Json& options, Json& decks, const std::string& title, std::int64_t nowMs) {
  const Json id = options.value("draft_id", Json());
  if (!id.is_string()) return false;
  // A repeated save is refused by comparing the event id with the first stored deck alone;
  // keepPool searches the whole list.
  if (decks.is_object() && decks.contains("decks") && decks["decks"].is_array() && !decks["decks"].empty() &&
      decks["decks"][0].is_object() && decks["decks"][0].value("id", Json()) == id) {
    return false;
  }
  const int seat = intOf(options, "look_at", -1);
  const Json theirs = options.value("their_cards", Json::array());
  Json record = deck_store::newDeck(id.get<std::string>(), nowMs);
  record["name"] = title;
  // When another seat is being looked at, that seat's cards are saved, without a side list. An
  // index past the end gives an empty deck.
  if (seat >= 0) {
    record["cards"] = theirs.is_array() && static_cast<std::size_t>(seat) < theirs.size()
                          ? theirs[static_cast<std::size_t>(seat)]
                          : Json::array();
  } else {
    record["cards"] = options.value("own_cards", Json::array());
    record["side"] = options.value("side", Json::array());
  }
  record["tags"] = Json::array({isDraft(options) ? "Драфт" : "Силед"});
  deck_store::create(decks, std::move(record));
  return true;
}

// Saves the finished pool unless a deck with this event id exists anywhere in the list. It returns
// false before step 5 and for an empty pool, so no blank record is created.
bool keepPool(const Json& options, Json& decks, const std::string& title, std::int64_t nowMs) {
  if (intOf(options, "step", 0) != 5) return false;
  // The pool is the deck in progress and the rest beside it.
  const auto sizeOf = [&](const char* list) {
    const auto it = options.find(list);
    return it != options.end() && it->is_array() ? it->size() : std::size_t{0};
  };
  if (sizeOf("own_cards") + sizeOf("side") == 0) return false;
  const Json id = options.value("draft_id", Json());
  if (!id.is_string()) return false;
  if (decks.is_object() && decks.contains("decks") && decks["decks"].is_array()) {
    for (const Json& deck : decks["decks"]) {
      if (deck.is_object() && deck.value("id", Json()) == id) return false;
    }
  }
  // The player's own deck, not another seat's that was being looked at.
  Json mine = options;
  mine.erase("look_at");
  return saveDeck(mine, decks, title, nowMs);
}

}  // namespace zyrk::core::draft
