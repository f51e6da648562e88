/*
 * Edits the decks store in place and keeps the steps needed to undo card edits. The small lookups
 * at the top return pointers into the store, or null, and the operations build on them. Adding,
 * removing and reordering cards record a DeckEdit through remember(); undo and redo pass these
 * entries between two stacks through replay(), with revert() and reapply() as the two directions.
 * Edits to names, tags, deck order and whole lists record no step. Pointers to a deck must not be
 * used after the decks array has gained or lost an element.
 */
#include "decks/deck_store.h"

#include <algorithm>

#include "collection/collection_ops.h"
#include "common/utf8.h"
#include "decks/grouping.h"

namespace zyrk::core::deck_store {

namespace {

Json* decksOf(Json& store) {
  if (!store.is_object()) return nullptr;
  const auto decks = store.find("decks");
  return decks != store.end() && decks->is_array() ? &*decks : nullptr;
}

Json* deckAt(Json& store, std::optional<std::int64_t> position) {
  Json* decks = decksOf(store);
  // An empty position, a negative one and one past the end all give null; the sign is tested
  // before the cast to unsigned.
  if (!decks || !position || *position < 0 || static_cast<std::uint64_t>(*position) >= decks->size()) return nullptr;
  Json& deck = (*decks)[static_cast<std::size_t>(*position)];
  return deck.is_object() ? &deck : nullptr;
}

// A list of a deck; null when it has none, so that reading never creates the member.
Json* findList(Json& deck, const char* name) {
  const auto list = deck.find(name);
  return list != deck.end() && list->is_array() ? &*list : nullptr;
}

// Unlike findList, creates the list when it is missing and replaces a member that is not an array,
// so it is for code about to write.
Json& listOf(Json& deck, const char* name) {
  Json& list = deck[name];
  if (!list.is_array()) list = Json::array();
  return list;
}

}  // namespace

}  // namespace zyrk::core::deck_store

// An estimate of the memory an entry takes: the struct, the characters of its texts and, for a
// reorder, every id of the kept main list. Reorder entries therefore grow with the deck, while the
// others stay small.
std::size_t zyrk::core::historyBytes(const DeckEdit& edit) {
  std::size_t bytes = sizeof(DeckEdit) + edit.operation.size() + edit.id.size() + edit.deckId.value_or("").size();
  for (const std::string& card : edit.previousMain) bytes += sizeof(std::string) + card.size();
  return bytes;
}

namespace zyrk::core::deck_store {

namespace {

// A missing id and one that is not text both give nothing, and two such results compare equal in
// deckOfEdit.
std::optional<std::string> deckIdOf(const Json& deck) {
  const auto id = deck.find("id");
  if (id != deck.end() && id->is_string()) return id->get<std::string>();
  return std::nullopt;
}

std::int64_t copiesIn(const Json* list, const std::string& id) {
  return list ? std::ranges::count(*list, Json(id)) : 0;
}

// Entries that are not text are kept as their JSON text instead of being skipped, so the result
// has as many entries as the list.
std::vector<std::string> idsOf(const Json& list) {
  std::vector<std::string> ids;
  for (const Json& id : list) ids.push_back(id.is_string() ? id.get<std::string>() : id.dump());
  return ids;
}

// Called after the change has been made. The loop walks back from the newest entry to count how
// many fit both limits, then the older ones are erased from the front. replay() pushes entries
// directly, without this trimming.
void remember(DeckHistory& history, const char* op, std::int64_t position, const Json& deck, std::size_t index,
              const std::string& id, std::vector<std::string> previousMain = {}) {
  history.push_back({op, static_cast<std::size_t>(position), deckIdOf(deck), index, id, std::move(previousMain)});
  std::size_t bytes = 0, kept = 0;
  for (auto it = history.rbegin(); it != history.rend() && kept < kMaxHistorySteps; ++it, ++kept) {
    bytes += historyBytes(*it);
    if (bytes > kMaxHistoryBytes && kept > 0) break;  // the newest step stays, however large
  }
  history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(kept));
}

// Cards in the main list and the side together.
std::int64_t cardsIn(Json& deck) {
  const Json *main = findList(deck, "cards"), *side = findList(deck, "side");
  return static_cast<std::int64_t>((main ? main->size() : 0) + (side ? side->size() : 0));
}

// grows: false when the card is taken from the deck's other list at once (the deck keeps its size).
bool append(Json& store, std::optional<std::int64_t> position, const std::string& id, const char* list, const char* op,
            DeckHistory& history, bool grows = true) {
  Json* deck = deckAt(store, position);
  // The copy limit applies to each list on its own, the size limit to both lists together.
  if (!deck || copiesIn(findList(*deck, list), id) >= kMaxCopies || (grows && cardsIn(*deck) >= kMaxDeckCards))
    return false;
  listOf(*deck, list).push_back(id);
  // The index stays 0 because cards are added at the end, and undoing an add takes off the last
  // entry without looking at it.
  remember(history, op, *position, *deck, 0, id);
  return true;
}

bool removeLast(Json& store, std::optional<std::int64_t> position, const std::string& id, const char* list,
                const char* op, DeckHistory& history) {
  Json* deck = deckAt(store, position);
  Json* cards = deck ? findList(*deck, list) : nullptr;
  if (!cards) return false;
  // Scans from the end, so the last copy goes; the test before the decrement stops the unsigned
  // index at 0. Removing "a" from [a, b, a] erases index 2, and that index is recorded so undo can
  // put it back there.
  for (std::size_t i = cards->size(); i-- > 0;) {
    if ((*cards)[i] == id) {
      cards->erase(i);
      remember(history, op, *position, *deck, i, id);
      return true;
    }
  }
  return false;
}

// The deck an entry was made on: the deck at its position while that deck still has the
// entry's id, otherwise the one deck with that id. Null when the deck is gone, or when several
// decks have the id and none can be told to be the right one.
Json* deckOfEdit(Json& store, const DeckEdit& edit) {
  Json* decks = decksOf(store);
  if (!decks) return nullptr;
  if (edit.deck < decks->size()) {
    Json& deck = (*decks)[edit.deck];
    // Creating, moving or removing decks shifts positions, so the position counts only while the
    // id there matches. A deck without an id matches an entry without one.
    if (deck.is_object() && deckIdOf(deck) == edit.deckId) return &deck;
  }
  // Without an id there is nothing to search the other decks by.
  if (!edit.deckId) return nullptr;
  Json* found = nullptr;
  for (Json& deck : *decks) {
    if (!deck.is_object() || deckIdOf(deck) != edit.deckId) continue;
    if (found) return nullptr;
    found = &deck;
  }
  return found;
}

bool revert(Json& deck, const DeckEdit& edit) {
  const auto dropLast = [&deck](const char* name) {
    Json* list = findList(deck, name);
    if (!list || list->empty()) return false;
    list->erase(list->size() - 1);
    return true;
  };
  const auto putBack = [&deck, &edit](const char* name) {
    Json& list = listOf(deck, name);
    // The index is clamped to the list's size, so a list that has become shorter gets the card at
    // its end instead of an insert out of range.
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(edit.index, list.size())), edit.id);
    return true;
  };
  if (edit.operation == "add") return dropLast("cards");
  if (edit.operation == "add-side") return dropLast("side");
  if (edit.operation == "rem") return putBack("cards");
  if (edit.operation == "rem-side") return putBack("side");
  if (edit.operation == "mov") {
    Json previous(edit.previousMain);
    // When the order is already the one kept, the step reports no change.
    if (const Json* cards = findList(deck, "cards"); cards && identicalJson(*cards, previous)) return false;
    deck["cards"] = std::move(previous);
    return true;
  }
  return false;
}

// A plain range check: the bytes of Cyrillic text in UTF-8 are simply no digits, with no negative
// char passed to a library classifier.
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// White space as the C locale classes it: space, tab, line feed, vertical tab, form feed, return.
bool isSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A decimal number of any length plus one; leading zeros go, as when the number is read.
std::string plusOne(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  std::string number(digits);
  // Carries from the last digit: "199" turns both nines to 0 and the 1 to 2, giving "200". With
  // nines only, "99" becomes "00" and the line after the loop puts a 1 in front. Working on text
  // means no number can overflow.
  for (auto digit = number.rbegin(); digit != number.rend(); ++digit) {
    if (*digit != '9') {
      ++*digit;
      return number;
    }
    *digit = '0';
  }
  return "1" + number;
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

std::string duplicateName(std::string_view name) {
  // Scanned from the end, so that a long name costs one pass and any number fits.
  std::size_t digits = name.size();
  while (digits > 0 && isDigit(name[digits - 1])) --digits;
  // Only a lower-case v directly before the final digits counts as a version. "Deck", "2024" and
  // "Deck V2" all get " v1" added.
  if (digits == name.size() || digits == 0 || name[digits - 1] != 'v') return std::string(name) + " v1";
  // start moves left from the v over the white space before it, which is then written as one
  // space: "Deck   v9" becomes "Deck v10" and "Deckv2" becomes "Deck v3".
  std::size_t start = digits - 1;
  while (start > 0 && isSpace(name[start - 1])) --start;
  return std::string(name.substr(0, start)) + " v" + plusOne(name.substr(digits));
}

bool create(Json& store, Json record) {
  if (!store.is_object()) store = Json::object();
  Json& decks = store["decks"];
  if (!decks.is_array()) decks = Json::array();
  // New decks go to the front, so every deck already there moves up by one position and positions
  // held elsewhere must be adjusted.
  decks.insert(decks.begin(), std::move(record));
  return true;
}

bool duplicate(Json& store, std::int64_t position, const std::string& uuid) {
  const Json* deck = deckAt(store, position);
  if (!deck) return false;
  // Copied before create() inserts into the array, since that insert can move the decks and leave
  // the pointer dangling. Members other than id and name carry over unchanged.
  Json copy = *deck;
  const auto name = copy.find("name");
  const std::string copyName = duplicateName(name != copy.end() && name->is_string() ? name->get<std::string>() : "");
  copy["id"] = uuid;
  copy["name"] = copyName;
  return create(store, std::move(copy));
}

bool remove(Json& store, std::int64_t position) {
  if (!deckAt(store, position)) return false;
  // Decks after this one move down by one. History entries of the removed deck stay until replay()
  // meets them and drops them.
  store["decks"].erase(static_cast<std::size_t>(position));
  return true;
}

bool rename(Json& store, std::int64_t position, const std::string& name) {
  Json* deck = deckAt(store, position);
  if (!deck) return false;
  if (const auto current = deck->find("name"); current != deck->end() && current->is_string() && *current == name) {
    return false;
  }
  (*deck)["name"] = name;
  return true;
}

bool setTag(Json& store, std::int64_t position, const std::string& tag, bool on, bool only) {
  Json* deck = deckAt(store, position);
  if (!deck) return false;
  const auto current = deck->find("tags");
  // Works on a copy so that it can be compared with the stored list at the end. With only set, it
  // starts from an empty list: switching a tag on leaves just that one, switching it off leaves
  // none.
  Json tags = current != deck->end() && current->is_array() && !only ? *current : Json::array();
  const auto found = std::ranges::find(tags, Json(tag));
  // push_back may invalidate found; the next line does not use it then, because it tests on first.
  if (on && found == tags.end()) tags.push_back(tag);
  if (!on && found != tags.end()) tags.erase(found);
  // No list and nothing to put in one is no change either.
  if (current == deck->end() ? tags.empty() : identicalJson(*current, tags)) return false;
  (*deck)["tags"] = std::move(tags);
  return true;
}

bool move(Json& store, std::int64_t from, std::int64_t to) {
  Json* decks = decksOf(store);
  if (!decks || from == to || from < 0 || to < 0) return false;
  const auto size = static_cast<std::uint64_t>(decks->size());
  if (static_cast<std::uint64_t>(from) >= size || static_cast<std::uint64_t>(to) >= size) return false;
  Json deck = std::move((*decks)[static_cast<std::size_t>(from)]);
  // to is the deck's final position, counted after the removal: moving 0 to 2 in [a, b, c, d]
  // gives [b, c, d], then [b, c, a, d]. Since to was below the old size, it is at most the end of
  // the shortened array.
  decks->erase(decks->begin() + from);
  decks->insert(decks->begin() + to, std::move(deck));
  return true;
}

namespace {

Json* paletteOf(Json& store) {
  if (!store.is_object()) return nullptr;
  const auto tags = store.find("tags");
  return tags != store.end() && tags->is_array() ? &*tags : nullptr;
}

// Removes every equal entry and leaves a value that is not an array alone. text must not refer to
// an element of list, because the removal moves elements while still comparing with it.
void eraseText(Json& list, const Json& text) {
  if (!list.is_array()) return;
  list.erase(std::remove(list.begin(), list.end(), text), list.end());
}

}  // namespace

bool renamePaletteTag(Json& store, std::int64_t index, const std::string& text) {
  Json* palette = paletteOf(store);
  if (!palette || index < 0 || static_cast<std::uint64_t>(index) >= palette->size()) return false;
  Json& tag = (*palette)[static_cast<std::size_t>(index)];
  // Cut before the comparison, so a text that differs only past the limit counts as no change.
  // Only the palette entry is rewritten; decks carrying the old text keep it.
  const std::string_view cut = firstCodePoints(text, kMaxTagLength);
  if (tag.is_string() && tag.get_ref<const std::string&>() == cut) return false;
  tag = std::string(cut);
  return true;
}

bool deletePaletteTag(Json& store, Json& filterTags, std::int64_t index) {
  Json* palette = paletteOf(store);
  if (!palette || index < 0 || static_cast<std::uint64_t>(index) >= palette->size()) return false;
  // Must be a copy: the erase below destroys the palette element, and its text is still needed to
  // clear the filter and the decks.
  const Json tag = (*palette)[static_cast<std::size_t>(index)];
  palette->erase(palette->begin() + index);
  eraseText(filterTags, tag);
  if (Json* decks = decksOf(store)) {
    for (Json& deck : *decks) {
      // contains() comes first because deck["tags"] would create the member on a deck that has
      // none.
      if (deck.is_object() && deck.contains("tags")) eraseText(deck["tags"], tag);
    }
  }
  return true;
}

bool appendPaletteTag(Json& store) {
  if (!store.is_object()) return false;
  if (!paletteOf(store)) store["tags"] = Json::array();
  Json* palette = paletteOf(store);
  // Numbered from the size before the push: a palette of 3 tags gets "Тег 4".
  palette->push_back("Тег " + std::to_string(palette->size() + 1));
  return true;
}

bool togglePaletteTag(Json& store, std::int64_t position, std::int64_t digit) {
  Json* palette = paletteOf(store);
  Json* deck = deckAt(store, position);
  // digit counts from 1, so 3 means the palette entry at index 2; only the first nine tags can be
  // reached.
  if (!palette || !deck || digit < 1 || digit > 9 || static_cast<std::uint64_t>(digit) > palette->size()) return false;
  const Json& tag = (*palette)[static_cast<std::size_t>(digit - 1)];
  if (!tag.is_string()) return false;
  const auto tags = deck->find("tags");
  const bool has = tags != deck->end() && tags->is_array() && std::ranges::find(*tags, tag) != tags->end();
  return setTag(store, position, tag.get<std::string>(), !has, false);
}

bool addCard(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history) {
  return append(store, position, id, "cards", "add", history);
}
bool removeCard(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history) {
  return removeLast(store, position, id, "cards", "rem", history);
}
bool addSideCard(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history) {
  return append(store, position, id, "side", "add-side", history);
}
bool removeSideCard(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history) {
  return removeLast(store, position, id, "side", "rem-side", history);
}

bool moveToSide(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history) {
  // A full side refuses the move before the main list loses the card.
  Json* deck = deckAt(store, position);
  if (!deck || copiesIn(findList(*deck, "side"), id) >= kMaxCopies) return false;
  // Removing first makes room in a deck that is exactly full, where adding first would be refused.
  // This records two steps, "rem" and "add-side", so taking a move back needs two undos.
  removeCard(store, position, id, history);
  return addSideCard(store, position, id, history);
}

bool moveToMain(Json& store, std::optional<std::int64_t> position, const std::string& id, DeckHistory& history) {
  Json* deck = deckAt(store, position);
  const bool fromSide = deck && copiesIn(findList(*deck, "side"), id) > 0;
  // Adds before removing, and the size limit is lifted when the side has a copy, because that copy
  // leaves right after. Without one on the side this is an ordinary add under the usual limit.
  if (!append(store, position, id, "cards", "add", history, !fromSide)) return false;
  removeSideCard(store, position, id, history);
  return true;
}

bool setCount(Json& store, std::optional<std::int64_t> position, const std::string& id, std::int64_t count,
              DeckHistory& history) {
  Json* deck = deckAt(store, position);
  if (!deck || count > kMaxCopies) return false;
  const std::int64_t wanted = std::max<std::int64_t>(count, 0);
  std::int64_t present = copiesIn(findList(*deck, "cards"), id);
  // The room for all new copies is checked before the first is added, so a refusal leaves the list
  // untouched.
  if (present == wanted || (wanted > present && cardsIn(*deck) + (wanted - present) > kMaxDeckCards)) return false;
  // Each copy is its own step in the history: going from 1 to 3 records two adds, which take two
  // undos.
  for (; present < wanted; ++present) {
    listOf(*deck, "cards").push_back(id);
    remember(history, "add", *position, *deck, 0, id);
  }
  for (; present > wanted; --present) removeCard(store, position, id, history);
  return true;
}

bool replaceLists(Json& store, std::int64_t position, const std::vector<std::string>& main,
                  const std::vector<std::string>& side) {
  Json* deck = deckAt(store, position);
  if (!deck) return false;
  Json newMain(main), newSide(side);
  const Json *oldMain = findList(*deck, "cards"), *oldSide = findList(*deck, "side");
  // Counts as unchanged only when both lists exist; a missing list is written even if the new one
  // is empty.
  if (oldMain && oldSide && identicalJson(*oldMain, newMain) && identicalJson(*oldSide, newSide)) return false;
  (*deck)["cards"] = std::move(newMain);
  (*deck)["side"] = std::move(newSide);
  return true;
}

bool reorderMain(Json& store, std::optional<std::int64_t> position, std::size_t from, std::size_t to,
                 const CardList& cards, DeckHistory& history) {
  Json* deck = deckAt(store, position);
  Json* main = deck ? findList(*deck, "cards") : nullptr;
  if (!main) return false;
  std::vector<std::string> previous = idsOf(*main);
  // from and to count groups, not cards. With groups of 2 a, 1 b and 1 c, moving 0 to 1 gives b,
  // a, c and the list [b, a, a, c]. A to past the end puts the group last.
  std::vector<CardGroup> groups = groupCards(previous, cards, "asis");
  if (from >= groups.size()) return false;
  const CardGroup moved = groups[from];
  groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(from));
  groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(std::min(to, groups.size())), moved);
  Json rebuilt = Json::array();
  for (const CardGroup& group : groups) {
    for (int i = 0; i < group.count; ++i) rebuilt.push_back(group.id);
  }
  // Tested before recording, so a drop back in the same place leaves no step to undo.
  if (identicalJson(*main, rebuilt)) return false;
  *main = std::move(rebuilt);
  remember(history, "mov", *position, *deck, 0, {}, std::move(previous));
  return true;
}

bool dropMissing(Json& store, std::optional<std::int64_t> position, const CardList& cards) {
  Json* deck = deckAt(store, position);
  Json* main = deck ? findList(*deck, "cards") : nullptr;
  if (!main) return false;
  // An entry that is not text counts as missing too. Only the main list is filtered, and no
  // history step is recorded.
  const auto kept = std::remove_if(main->begin(), main->end(), [&](const Json& id) {
    return !id.is_string() || !cards.cardById(id.get_ref<const std::string&>());
  });
  if (kept == main->end()) return false;
  main->erase(kept, main->end());
  return true;
}

// Moves the newest entry whose deck still exists from one stack to the other, applied by step to
// that deck; entries of decks that are gone are dropped.
template <class Step>
bool replay(Json& store, DeckHistory& from, DeckHistory* to, std::size_t* changed, Step step) {
  while (!from.empty()) {
    // The entry leaves its stack before anything else happens, so one whose deck is gone, or whose
    // step fails, is not tried again.
    DeckEdit edit = std::move(from.back());
    from.pop_back();
    Json* deck = deckOfEdit(store, edit);
    if (!deck) continue;
    // The deck is an element of the decks array, so its distance from the first one is its
    // position now, which may differ from the one in the entry.
    if (changed) *changed = static_cast<std::size_t>(deck - &(*decksOf(store))[0]);
    // A move swaps the main list with the one kept, so the other direction can restore it.
    if (edit.operation == "mov") {
      // Read before the step overwrites the list. Undoing a change from [a, b] to [b, a] restores
      // [a, b] and leaves [b, a] in the entry for redo.
      std::vector<std::string> now = idsOf(listOf(*deck, "cards"));
      if (!step(*deck, edit)) return false;
      edit.previousMain = std::move(now);
    } else if (!step(*deck, edit)) {
      return false;
    }
    // Without a target stack the entry is dropped and cannot be made again.
    if (to) to->push_back(std::move(edit));
    return true;
  }
  return false;
}

// The edit made again: the reverse of revert.
bool reapply(Json& deck, const DeckEdit& edit) {
  const auto removeAt = [&deck, &edit](const char* name) {
    Json* list = findList(deck, name);
    if (!list || list->empty()) return false;
    // Takes the card at the recorded index, clamped to the last entry, and only if it still has
    // the recorded id; otherwise the step fails and the list is unchanged.
    const std::size_t at = std::min(edit.index, list->size() - 1);
    if (!(*list)[at].is_string() || (*list)[at].get_ref<const std::string&>() != edit.id) return false;
    list->erase(at);
    return true;
  };
  const auto append = [&deck, &edit](const char* name) {
    listOf(deck, name).push_back(edit.id);
    return true;
  };
  if (edit.operation == "add") return append("cards");
  if (edit.operation == "add-side") return append("side");
  if (edit.operation == "rem") return removeAt("cards");
  if (edit.operation == "rem-side") return removeAt("side");
  if (edit.operation == "mov") return revert(deck, edit);  // previousMain holds the moved order here
  return false;
}

bool undo(Json& store, DeckHistory& history, std::size_t* reverted, DeckHistory* undone) {
  return replay(store, history, undone, reverted, revert);
}

// The same walk with the stacks swapped: entries come from undone and go back to history. The
// editing functions above do not see undone, so emptying it after a new edit is up to the caller.
bool redo(Json& store, DeckHistory& history, DeckHistory& undone, std::size_t* changed) {
  return replay(store, undone, &history, changed, reapply);
}

}  // namespace zyrk::core::deck_store
