#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cards/card_record.h"
#include "common/js_json.h"
#include "common/random.h"

// The local draft and sealed flow over the "draft_options" settings group. Every operation edits
// the group in place; the caller writes it back after each one.
namespace zyrk::core::draft {

struct Deps {
  const CardList* cards = nullptr;
  std::vector<std::string> banned;  // never in a booster
  RandomReal boosterRandom;         // the draft's seeded source
  RandomReal platformRandom;        // the computer seats' models
  bool testing = false;             // testing composition for addon sets
  std::function<std::string()> newUuid;
};

// The header menu the flow asks for.
enum class Menu { Cleared, Drafting, Finished };

// What the page does besides showing the new group.
struct Effects {
  bool clearToasts = false;
  std::optional<std::string> toast;  // the learning suggestion, after the toasts are cleared
  std::optional<Menu> menu;
  bool resetTitle = false;  // the deck title is set anew from the variant and today
};

// The header menu entries as the page shows them: desktop and mobile labels, and whether the
// panel offers "Переиграть".
Json menuEntries(const Json& options, Menu menu);

// "Драфт от 05-03-2025"; another seat's deck adds " (name)", or " (бот N)" without a name.
std::string deckTitle(const Json& options, const std::string& date, std::optional<int> seat = std::nullopt);

Effects beginDraft(Json& options, const Deps& deps);
// Advances to the next round; false when no round is left (current_booster becomes -1).
bool dealNextRound(Json& options, const Deps& deps);
// The local player takes the card at index of the booster on screen; every computer seat picks.
Effects pick(Json& options, std::size_t index, const Deps& deps);
Effects continueAfterBreak(Json& options, const Deps& deps);
// A limited file's first round is there to be played.
bool hasFirstRound(const Json& boosters);
// Replays boosters handed in, or those of last_boosters; nothing without a round at entry 0.
Effects replay(Json& options, const Json* boosters, const Deps& deps);
// A whole tournament for createNewGame: one entry per slot with a set, without gaps.
Json newGameBoosters(const Json& options, const Deps& deps);

Effects stopDraft(Json& options);
bool replayPossible(const Json& options);
bool canContinuePrevious(const Json& options);
Effects continuePrevious(Json& options);
// "Новый турнир" once confirmed: back to the setup with the tournament dropped.
Effects endTournament(Json& options);
Effects openScreen(Json& options, bool roomStored, const CardList& cards);

// Deck building on one's own deck; false when nothing changed.
bool moveToSide(Json& options, std::size_t index);
bool moveToDeck(Json& options, std::size_t index);
bool allToDeck(Json& options);
bool allToSide(Json& options);
bool sortLists(Json& options, const std::string& order, const CardList& cards);
// list: "deck", "side" or "look" (the deck on view).
bool reorder(Json& options, const std::string& list, std::size_t from, std::size_t to);
bool lookAt(Json& options, std::optional<int> seat);

// Following an online room: the room's events (as the room engines raise them) change the group.
// event "start", "booster", "resume", "finish" or "host_gone"; guest: the room settings come
// with "start" and are copied.
Effects followRoom(Json& options, const Json& event, bool guest, const Deps& deps);
// A pick on the screen in an online room: the card leaves the booster for one's picks at once;
// false when there is no such card.
bool takeOnlinePick(Json& options, std::size_t index);

// Puts the game's deck at the front of the deck list unless it is already first there.
bool saveDeck(const Json& options, Json& decks, const std::string& title, std::int64_t nowMs);
// Before another tournament takes the options' place: a finished tournament's pool and deck in
// progress become a deck named by title, unless a deck of that tournament is stored already.
// True when a deck was made.
bool keepPool(const Json& options, Json& decks, const std::string& title, std::int64_t nowMs);

}  // namespace zyrk::core::draft
