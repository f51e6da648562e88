#include "decks/deck_store.h"

#include <algorithm>

#include "decks/grouping.h"

namespace zyrk::core::deck_store {

namespace {

Json* deckAt(Json& store, std::optional<int> position) {
  if (!position || *position < 0 || !store.is_object() || !store.contains("decks") || !store["decks"].is_array()) {
    return nullptr;
  }
  Json& decks = store["decks"];
  if (static_cast<std::size_t>(*position) >= decks.size() || !decks[static_cast<std::size_t>(*position)].is_object()) {
    return nullptr;
  }
  return &decks[static_cast<std::size_t>(*position)];
}

Json& listOf(Json& deck, const char* name) {
  if (!deck[name].is_array()) deck[name] = Json::array();
  return deck[name];
}

std::vector<std::string> idsOf(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& id : list) ids.push_back(id.is_string() ? id.get<std::string>() : id.dump());
  return ids;
}

void append(Json& store, std::optional<int> position, const std::string& id, const char* list, const char* op,
            DeckHistory& history) {
  Json* deck = deckAt(store, position);
  if (!deck) return;
  listOf(*deck, list).push_back(id);
  history.push_back({op, *position, 0, id, {}});
}

void removeLast(Json& store, std::optional<int> position, const std::string& id, const char* list, const char* op,
                DeckHistory& history) {
  Json* deck = deckAt(store, position);
  if (!deck) return;
  Json& cards = listOf(*deck, list);
  for (std::size_t i = cards.size(); i-- > 0;) {
    if (cards[i] == id) {
      cards.erase(cards.begin() + static_cast<std::ptrdiff_t>(i));
      history.push_back({op, *position, i, id, {}});
      return;
    }
  }
}

}  // namespace

Json newDeck(const std::string& uuid, std::int64_t nowMs) {
  Json deck = Json::object();
  deck["id"] = uuid;
  deck["name"] = "Новая колода";
  deck["cards"] = Json::array();
  deck["side"] = Json::array();
  deck["date"] = nowMs;
  deck["tags"] = Json::array({"Констрактед"});
  return deck;
}

void create(Json& store, Json record) {
  if (!store.is_object()) store = Json::object();
  if (!store["decks"].is_array()) store["decks"] = Json::array();
  store["decks"].insert(store["decks"].begin(), std::move(record));
}

void duplicate(Json& store, int position, const std::string& uuid) {
  const Json* deck = deckAt(store, position);
  if (!deck) return;
  Json copy = *deck;
  copy["id"] = uuid;
  copy["name"] = versionedName(copy.value("name", Json("")).is_string() ? copy.value("name", std::string()) : "");
  create(store, std::move(copy));
}

void remove(Json& store, int position) {
  if (deckAt(store, position)) store["decks"].erase(store["decks"].begin() + position);
}

void rename(Json& store, int position, const std::string& name) {
  if (Json* deck = deckAt(store, position)) (*deck)["name"] = name;
}

void setTag(Json& store, int position, const std::string& tag, bool on, bool only) {
  Json* deck = deckAt(store, position);
  if (!deck) return;
  Json& tags = (*deck)["tags"];
  if (!tags.is_array() || only) tags = Json::array();
  const auto found = std::ranges::find(tags, Json(tag));
  if (on && found == tags.end()) tags.push_back(tag);
  if (!on && found != tags.end()) tags.erase(found);
}

void addCard(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history) {
  append(store, position, id, "cards", "add", history);
}
void removeCard(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history) {
  removeLast(store, position, id, "cards", "rem", history);
}
void addSideCard(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history) {
  append(store, position, id, "side", "add-side", history);
}
void removeSideCard(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history) {
  removeLast(store, position, id, "side", "rem-side", history);
}
void moveToSide(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history) {
  removeCard(store, position, id, history);
  addSideCard(store, position, id, history);
}
void moveToMain(Json& store, std::optional<int> position, const std::string& id, DeckHistory& history) {
  addCard(store, position, id, history);
  removeSideCard(store, position, id, history);
}

void setCount(Json& store, std::optional<int> position, const std::string& id, int count, DeckHistory& history) {
  Json* deck = deckAt(store, position);
  if (!deck) return;
  int present = static_cast<int>(std::ranges::count(listOf(*deck, "cards"), Json(id)));
  for (; present < count; ++present) addCard(store, position, id, history);
  for (; present > std::max(count, 0); --present) removeCard(store, position, id, history);
}

void replaceLists(Json& store, int position, const std::vector<std::string>& main,
                  const std::vector<std::string>& side) {
  if (Json* deck = deckAt(store, position)) {
    (*deck)["cards"] = main;
    (*deck)["side"] = side;
  }
}

void reorderMain(Json& store, std::optional<int> position, std::size_t from, std::size_t to, const CardList& cards,
                 DeckHistory& history) {
  Json* deck = deckAt(store, position);
  if (!deck) return;
  const std::vector<std::string> previous = idsOf(listOf(*deck, "cards"));
  std::vector<CardGroup> groups = groupCards(previous, cards, "asis");
  if (from >= groups.size()) return;
  const CardGroup moved = groups[from];
  groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(from));
  groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(std::min(to, groups.size())), moved);
  Json rebuilt = Json::array();
  for (const CardGroup& group : groups) {
    for (int i = 0; i < group.count; ++i) rebuilt.push_back(group.id);
  }
  (*deck)["cards"] = rebuilt;
  history.push_back({"mov", *position, 0, {}, previous});
}

void dropMissing(Json& store, std::optional<int> position, const CardList& cards) {
  Json* deck = deckAt(store, position);
  if (!deck) return;
  Json& main = listOf(*deck, "cards");
  main.erase(std::remove_if(main.begin(), main.end(),
                            [&](const Json& id) { return !id.is_string() || !cards.cardById(id.get<std::string>()); }),
             main.end());
}

void undo(Json& store, DeckHistory& history) {
  if (history.empty()) return;
  const DeckEdit edit = history.back();
  history.pop_back();
  Json* deck = deckAt(store, edit.deck);
  if (!deck) return;
  const auto insertAt = [&](Json& list) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(edit.index, list.size())), edit.id);
  };
  if (edit.operation == "add" && !listOf(*deck, "cards").empty()) (*deck)["cards"].erase((*deck)["cards"].end() - 1);
  if (edit.operation == "add-side" && !listOf(*deck, "side").empty()) (*deck)["side"].erase((*deck)["side"].end() - 1);
  if (edit.operation == "rem") insertAt(listOf(*deck, "cards"));
  if (edit.operation == "rem-side") insertAt(listOf(*deck, "side"));
  if (edit.operation == "mov") (*deck)["cards"] = edit.previousMain;
}

}  // namespace zyrk::core::deck_store
