#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_record.h"
#include "common/js_json.h"

namespace zyrk::core {

// One step of the shared edit history: "add", "rem", "add-side", "rem-side" or "mov".
struct DeckEdit {
  std::string operation;
  std::size_t deck = 0;               // the deck's position when the edit was made
  std::optional<std::string> deckId;  // its "id": undo finds the deck by it after decks were added or removed
  std::size_t index = 0;
  std::string id;
  std::vector<std::string> previousMain;  // "mov" only
};
using DeckHistory = std::vector<DeckEdit>;

// The history keeps the newest steps only: at most this many, and at most about this much memory
// (a reorder of a long deck keeps its whole previous order). The oldest steps go first.
inline constexpr std::size_t kMaxHistorySteps = 200;
inline constexpr std::size_t kMaxHistoryBytes = 32 * 1024 * 1024;
// What a step holds, roughly, in bytes.
std::size_t historyBytes(const DeckEdit& edit);

// Operations on the decks store value ({"decks": [...], "tags": [...]}); decks by position.
// A position that is missing, negative or past the end names no deck. Each edit returns true
// when the store changed; a call that changes nothing, or is refused, leaves it exactly as it was
// and adds no history entry.
namespace deck_store {

// Most copies of one card id in a deck's main list, and in its side: adding beyond it and
// setting a count above it are refused.
inline constexpr std::int64_t kMaxCopies = 1000;
// Most cards in one deck, main list and side together: ten cards at kMaxCopies, far above any
// deck played, and small enough that the decks store stays quick to write on every edit.
// Adding past it is refused; readers of deck texts, links and codes refuse decks above it.
inline constexpr std::int64_t kMaxDeckCards = 10 * kMaxCopies;

Json newDeck(const std::string& uuid, std::int64_t nowMs);
// The name of a deck's copy: an ending of optional white space, "v" and digits becomes " v" and
// the number plus one ("Колода  v9" → "Колода v10"); any other name gets " v1".
std::string duplicateName(std::string_view name);

bool create(Json& store, Json record);
bool duplicate(Json& store, std::int64_t position, const std::string& uuid);
bool remove(Json& store, std::int64_t position);
bool rename(Json& store, std::int64_t position, const std::string& name);
// Ticks (adds once) or unticks (removes) a tag of a deck; only: the deck keeps that tag alone.
bool setTag(Json& store, std::int64_t position, const std::string& tag, bool on, bool only);
// Moves a deck to another position (the decks between shift by one).
bool move(Json& store, std::int64_t from, std::int64_t to);
// The tag palette ("tags" of the store). Renaming writes the text into that position only: decks
// keep the texts they carry. Deleting takes the tag out of the palette, out of filterTags (an array
// of tag names) and off every deck. Appending adds "Тег N", N the palette's new length. A tag's
// text is cut to kMaxTagLength characters: every tile of the deck list carries it.
inline constexpr std::size_t kMaxTagLength = 40;
bool renamePaletteTag(Json& store, std::int64_t index, const std::string& text);
bool deletePaletteTag(Json& store, Json& filterTags, std::int64_t index);
bool appendPaletteTag(Json& store);
// Digit 1 to 9 over a deck: toggles the palette tag at that position; a digit past the palette
// (or 0) changes nothing.
bool togglePaletteTag(Json& store, std::int64_t position, std::int64_t digit);
bool addCard(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history);
bool removeCard(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history);
bool addSideCard(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history);
bool removeSideCard(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history);
bool moveToSide(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history);
bool moveToMain(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history);
// Negative counts mean 0; counts above kMaxCopies, or that would pass kMaxDeckCards, are refused.
bool setCount(Json& store, std::optional<std::int64_t> position, const std::string& id, std::int64_t count,
              DeckHistory& history);
bool replaceLists(Json& store, std::int64_t position, const std::vector<std::string>& main,
                  const std::vector<std::string>& side);
bool reorderMain(Json& store, std::optional<std::int64_t> position, std::size_t from, std::size_t to,
                 const CardList& cards, DeckHistory& history);
bool dropMissing(Json& store, std::optional<std::int64_t> position, const CardList& cards);
// Reverts the newest entry on the deck it was made on, found by its id when decks were added or
// removed since; entries whose deck is gone are dropped on the way. reverted, when given, is set
// to the position of the deck it changed. undone, when given, receives the reverted entry for redo.
bool undo(Json& store, DeckHistory& history, std::size_t* reverted = nullptr, DeckHistory* undone = nullptr);
// Makes the newest undone entry again and puts it back on the history. The caller empties undone
// on every new edit: redo only replays what undo took back.
bool redo(Json& store, DeckHistory& history, DeckHistory& undone, std::size_t* changed = nullptr);
}  // namespace deck_store

}  // namespace zyrk::core
