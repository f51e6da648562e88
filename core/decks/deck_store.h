#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cards/card_record.h"
#include "common/js_json.h"

namespace zyrk::core {

// One step of the shared edit history: "add", "rem", "add-side", "rem-side" or "mov".
struct DeckEdit {
  std::string operation;
  int deck = 0;
  std::size_t index = 0;
  std::string id;
  std::vector<std::string> previousMain;  // "mov" only
};
using DeckHistory = std::vector<DeckEdit>;

// Operations on the decks store value ({"decks": [...], "tags": [...]}); decks by position.
namespace deck_store {
Json newDeck(const std::string& uuid, std::int64_t nowMs);
void create(Json& store, Json record);
void duplicate(Json& store, int position, const std::string& uuid);
void remove(Json& store, int position);
void rename(Json& store, int position, const std::string& name);
// Ticks (adds once) or unticks (removes) a tag of a deck; only: the deck keeps that tag alone.
void setTag(Json& store, int position, const std::string& tag, bool on, bool only);
void addCard(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history);
void removeCard(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history);
void addSideCard(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history);
void removeSideCard(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history);
void moveToSide(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history);
void moveToMain(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history);
void setCount(Json& store, std::optional<int> position, const std::string& id, int count, DeckHistory& history);
void replaceLists(Json& store, int position, const std::vector<std::string>& main,
                  const std::vector<std::string>& side);
void reorderMain(Json& store, std::optional<int> position, std::size_t from, std::size_t to, const CardList& cards,
                 DeckHistory& history);
void dropMissing(Json& store, std::optional<int> position, const CardList& cards);
void undo(Json& store, DeckHistory& history);
}  // namespace deck_store

}  // namespace zyrk::core
