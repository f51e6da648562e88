/*
 * Edits, imports, exports, draws and prints the decks kept as JSON in the decks store. A deck
 * change runs through editDecks, which applies it, commits the touched positions and raises
 * kDecksChanged; editDeck adds the position check and drops the redo list. Reads go back to the
 * store on each call, so pointers from deckAt hold just until the next edit. List and builder
 * settings live in two option groups, while the selected deck, side mode and detailed mode are
 * fields the builder calls share. Picture work runs on the thread pool and posts its result back
 * to the service's thread.
 */
#include "deck_service.h"

#include <sodium.h>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include "collection/filter_options.h"
#include "deck_image_painter.h"
#include "deck_shot.h"
#include "decks/deck_column.h"
#include "decks/deck_image.h"
#include "decks/deck_list.h"
#include "decks/grouping.h"
#include "decks/print_page.h"
#include "decks/tabletop_export.h"
#include "deep_links.h"
#include "file_dialogs.h"
#include "log.h"
#include "reference_hashes.h"
#include "safe_path.h"
#include "shell/import_route.h"
#include "statistics_service.h"
#include "stores/migrations.h"

namespace zyrk::app {

namespace decks = core::deck_store;
// The option group the deck list keeps its view in (shared with the deal screen).
constexpr char kListGroup[] = "deal_options";
// The deck builder's option group (shared with its filter panel).
constexpr char kBuilderGroup[] = "deckbuilding_options";
using core::Json;
using core::Store;

namespace {

// Sixteen bytes from libsodium's random source become the id text. The id is what tells decks
// apart when positions shift, as in removeAsking.
std::string newUuid() {
  std::array<std::uint8_t, 16> random;
  randombytes_buf(random.data(), random.size());
  return core::uuidV4(random);
}

// A missing name or one that is not a string reads as empty; get<std::string>() on another JSON
// type would throw.
std::string nameOf(const Json& deck) {
  const auto it = deck.find("name");
  return it != deck.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Order and repeats are kept, but ids the library does not know are dropped, so the result can be
// shorter than ids. The pointers lead into the card list and hold no longer than it does.
std::vector<const core::CardRecord*> records(const std::vector<std::string>& ids, const core::CardList& cards) {
  std::vector<const core::CardRecord*> out;
  for (const std::string& id : ids) {
    if (const core::CardRecord* card = cards.cardById(id)) out.push_back(card);
  }
  return out;
}

// The deck position as the store operations take it; out of range reads as no deck.
std::optional<int> narrow(DeckService::Position position) {
  // The bounds are checked before the cast, because a 64-bit position could otherwise wrap onto a
  // real deck: 4294967296 would become 0. Whether the list is long enough is left to deckAt and
  // the store operations.
  if (!position || *position < 0 || *position > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(*position);
}

// Takes the tile by value so that its strings can be moved out; callers hand over a tile they no
// longer need. A tone that is neither Plain nor Amber comes out as "red".
protocol::DeckTile tileView(core::deck_list::Tile tile) {
  using core::deck_list::CountTone;
  return {.position = tile.position,
          .name = std::move(tile.name),
          .tags = std::move(tile.tags),
          .colors = std::vector<std::int64_t>(tile.colors.begin(), tile.colors.end()),
          .main = tile.main,
          .side = tile.side,
          .tone = tile.tone == CountTone::Plain   ? "plain"
                  : tile.tone == CountTone::Amber ? "amber"
                                                  : "red"};
}

// A member of the decks store ("decks", "tags"); null when missing.
const Json& member(const Json& store, const char* name) {
  // Static, because the function returns a reference: a local null would be gone by the time the
  // caller reads it. References into the store itself hold until that member is changed.
  static const Json none;
  const auto it = store.is_object() ? store.find(name) : store.end();
  return it != store.end() ? *it : none;
}

// The positions of the decks that carry the palette tag at an index.
std::vector<std::int64_t> decksTagged(const Json& store, std::int64_t index) {
  // A bad index, or a store without the two arrays, gives an empty result. The sign is tested
  // before the cast to unsigned, where -1 would turn into a huge number.
  std::vector<std::int64_t> out;
  const Json& palette = member(store, "tags");
  const Json& list = member(store, "decks");
  if (!palette.is_array() || index < 0 || static_cast<std::uint64_t>(index) >= palette.size() || !list.is_array())
    return out;
  // Decks carry the tag's value, not its palette index, so the match is by equality. With palette
  // ["a", "b"], index 1 and decks tagged ["b"], ["a"], ["a", "b"], the result is {0, 2}.
  const Json& tag = palette[static_cast<std::size_t>(index)];
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Json& deck = list[i];
    const auto tags = deck.is_object() ? deck.find("tags") : deck.end();
    if (tags != deck.end() && tags->is_array() && std::ranges::find(*tags, tag) != tags->end())
      out.push_back(static_cast<std::int64_t>(i));
  }
  return out;
}

}  // namespace

// Works without a card record: the line keeps the id and count, shows a placeholder name and a
// dash for the cost, and sets missing, which builder() checks before it adds a picture. A ban that
// is not set counts as not banned.
protocol::DeckLineView deckLineView(const std::string& id, const core::CardRecord* card, std::int64_t count,
                                    bool tooMany) {
  return {.id = id,
          .name = card ? card->name : "[ОТСУТСТВУЕТ]",
          .cost = card ? std::to_string(card->cost) : "—",
          .count = count,
          .color = card ? card->color : 0,
          .rarity = card ? card->rarity : 0,
          .tooMany = tooMany,
          .banned = card && card->ban.value_or(false),
          .missing = !card,
          .elite = card && card->elite,
          .unique = card && card->uniq};
}

DeckService::DeckService(StoreCache& stores, protocol::EventSink& events, const CardLibrarySource& library,
                         const services::Paths& paths, services::Dialogs* dialogs, services::System* system,
                         QObject* parent)
    : QObject(parent),
      stores(stores),
      events(events),
      library(library),
      paths(paths),
      dialogs(dialogs),
      system(system) {}

// The shared write path. The edit changes the stored JSON in place and returns whether it did; on
// false nothing is committed or raised, so an edit must leave the JSON untouched when it refuses.
// The change callback runs after the edit and describes the store as it then stands, with
// positions to match.
template <class Edit, class Change>
bool DeckService::editDecks(Edit edit, Change change) {
  if (!edit(stores.edit(Store::Decks))) return false;
  // The change names every deck the edit touched: only those are written anew.
  protocol::DecksChange changed = change();
  // The inserted count is taken from the decks the splice carries, so a change must include each
  // deck it puts in. A replaced deck is removed 1, inserted 1; a deleted one is removed 1,
  // inserted 0.
  std::vector<StoreCache::Splice> splices;
  for (const protocol::DeckSplice& splice : changed.splices) {
    splices.push_back({.at = static_cast<std::size_t>(splice.at),
                       .removed = static_cast<std::size_t>(splice.removed),
                       .inserted = splice.decks.size()});
  }
  stores.commitSplices(Store::Decks, "decks", splices);
  // The change is moved into the event last, since the splices above are still read from it.
  events.raise(protocol::kDecksChanged, std::move(changed));
  return true;
}

// For edits to one existing deck. Without a position it returns false before the store is touched.
// Operations that call editDecks directly, undo and redo among them, leave the redo list as it is;
// if they came through here, one undo would wipe what redo needs.
template <class Edit>
bool DeckService::editDeck(std::optional<int> at, Edit edit) {
  if (!at || !editDecks([&](Json& d) { return edit(d, *at); }, [&] { return replaced(*at); })) return false;
  undone.clear();  // a new edit: what undo took back is no longer redone
  return true;
}

// Reads the store after the edit, so at is a position in the new list. With inserted 0 no deck is
// copied, which is how a removal is told.
protocol::DeckSplice DeckService::splice(std::int64_t at, std::int64_t removed, std::int64_t inserted) const {
  protocol::DeckSplice out{.at = at, .removed = removed};
  const Json& store = stores.data(Store::Decks);
  const Json& list = member(store, "decks");
  const auto cards = library.loaded();
  // Without a loaded library tiles stays unset; with one it is present even when empty, so the two
  // cases can be told apart.
  if (cards) out.tiles.emplace();
  const core::deck_list::Filter filter = listFilter();
  // The end of the list also bounds the loop, so a range that runs past it yields fewer decks.
  for (std::int64_t i = at; i < at + inserted && list.is_array() && static_cast<std::uint64_t>(i) < list.size(); ++i) {
    out.decks.push_back(list[static_cast<std::size_t>(i)]);
    if (!cards) continue;
    // tileAt may give nothing for a deck, and then no tile is added: tiles need not line up with
    // decks by index.
    if (auto tile = core::deck_list::tileAt(store, static_cast<std::size_t>(i), filter, cards->cards))
      out.tiles->push_back(tileView(std::move(*tile)));
  }
  return out;
}

// Null stands for no position, a position outside the list, and an entry that is not an object.
// The pointer leads into the live store, so take what you need from it before the next edit.
const Json* DeckService::deckAt(Position position) const {
  const Json& store = stores.data(Store::Decks);
  const auto at = narrow(position);
  if (!at || !store.is_object()) return nullptr;
  const auto list = store.find("decks");
  if (list == store.end() || !list->is_array() || static_cast<std::size_t>(*at) >= list->size()) return nullptr;
  const Json& deck = (*list)[static_cast<std::size_t>(*at)];
  return deck.is_object() ? &deck : nullptr;
}

// Copies the name and both lists, so unlike deckAt's pointer the result can be kept through later
// edits and slow exports.
std::optional<core::DeckLists> DeckService::lists(Position position) const {
  const Json* deck = deckAt(position);
  if (!deck) return std::nullopt;
  return core::DeckLists{nameOf(*deck), core::textsOf(deck->value("cards", Json())),
                         core::textsOf(deck->value("side", Json()))};
}

bool DeckService::create() {
  return editDecks(
      [](Json& d) { return decks::create(d, decks::newDeck(newUuid(), QDateTime::currentMSecsSinceEpoch())); },
      [this] { return insertedFirst(); });
}

// The copy gets an id of its own; with a shared one removeAsking could not tell it from the
// original.
bool DeckService::duplicate(std::int64_t position) {
  const auto at = narrow(position);
  return at &&
         editDecks([&](Json& d) { return decks::duplicate(d, *at, newUuid()); }, [this] { return insertedFirst(); });
}

// The splice is built after the deletion, with at still naming the place the deck had. Removing
// position 2 of five decks reports {at 2, removed 1} and no decks. The selection is not touched
// here; removeAsking clears it.
bool DeckService::remove(std::int64_t position) {
  const auto at = narrow(position);
  return at && editDecks([&](Json& d) { return decks::remove(d, *at); },
                         [&] { return protocol::DecksChange{.splices = {splice(*at, 1, 0)}}; });
}

bool DeckService::rename(std::int64_t position, const std::string& name) {
  return editDeck(narrow(position), [&](Json& d, int at) { return decks::rename(d, at, name); });
}

bool DeckService::setTag(std::int64_t position, const std::string& tag, bool on, bool only) {
  return editDeck(narrow(position), [&](Json& d, int at) { return decks::setTag(d, at, tag, on, only); });
}

// The query passed in replaces the stored search text for this call, while the stored tag filter
// still applies.
std::vector<std::int64_t> DeckService::found(const std::string& query) const {
  core::deck_list::Filter filter = listFilter();
  filter.query = query;
  return core::deck_list::found(stores.data(Store::Decks), filter);
}

std::vector<protocol::DeckTile> DeckService::tiles(const std::string& query, std::vector<std::int64_t> positions,
                                                   const CardLibrary& cards) const {
  core::deck_list::Filter filter = listFilter();
  filter.query = query;
  // Caps the work one request can ask for; positions beyond the limit get no tile. The vector is
  // taken by value so it can be cut here.
  if (positions.size() > kMaxTilesAsked) positions.resize(kMaxTilesAsked);
  std::vector<protocol::DeckTile> out;
  for (core::deck_list::Tile& tile :
       core::deck_list::tilesAt(stores.data(Store::Decks), positions, filter, cards.cards))
    out.push_back(tileView(std::move(tile)));
  return out;
}

// The stored search text and ticked tags as one filter. Text that is missing or not a string
// counts as an empty query.
core::deck_list::Filter DeckService::listFilter() const {
  const Json options = stores.group(kListGroup);
  const auto query = options.find("searchQuery");
  return {.query = query != options.end() && query->is_string() ? query->get<std::string>() : std::string(),
          .tags = core::deck_list::filterTags(options)};
}

// Works on a copy of the group and writes it back when the edit reports a change; on false the
// copy is dropped and the stored settings stay as they were.
template <class Edit>
bool DeckService::editListView(Edit edit) {
  Json options = stores.group(kListGroup);
  if (!edit(options)) return false;
  stores.setSettingsGroup(kListGroup, std::move(options));
  return true;
}

bool DeckService::setSearch(const std::string& query) {
  return editListView([&](Json& o) {
    // A missing key reads as null, which differs from any string. So the first empty query is
    // still stored, while repeating the same text writes nothing.
    if (o.value("searchQuery", Json()) == Json(query)) return false;
    o["searchQuery"] = query;
    return true;
  });
}

bool DeckService::tickFilterTag(const std::string& tag, bool on) {
  return editListView([&](Json& o) { return core::deck_list::tickFilterTag(o, tag, on); });
}

bool DeckService::setTileSize(std::int64_t size) {
  // Clamped before the comparison, so a request past the limit compares as the limit: 500 becomes
  // 300, and asking for 500 again changes nothing. 20 becomes 80.
  const Json clamped = std::clamp<std::int64_t>(size, 80, 300);
  return editListView([&](Json& o) {
    if (o.value("cardSize", Json()) == clamped) return false;
    o["cardSize"] = clamped;
    return true;
  });
}

bool DeckService::zoom(std::int64_t delta) {
  // Bounded before it is narrowed to int, so a huge delta cannot wrap or change sign: 5000 becomes
  // 1000.
  const int step = static_cast<int>(std::clamp<std::int64_t>(delta, -1000, 1000));
  return editListView([&](Json& o) { return core::filter_options::zoom(o, step); });
}

bool DeckService::move(std::int64_t from, std::int64_t to) {
  return editDecks([&](Json& d) { return decks::move(d, from, to); },
                   [&] {
                     // The splices apply in order: the deck leaves from, then enters at to,
                     // counted in the list without it. Moving 0 to 2 in A B C D gives B C D, then
                     // B C A D. The second splice reads the list after the move, so it picks up A
                     // at position 2.
                     return protocol::DecksChange{.splices = {splice(from, 1, 0), splice(to, 0, 1)}};
                   });
}

// Sends the whole palette as it stands after the edit, and each touched deck as a one-for-one
// replacement. A palette edit with no touched decks passes an empty list, and just the tags
// travel.
protocol::DecksChange DeckService::paletteChanged(const std::vector<std::int64_t>& touched) const {
  protocol::DecksChange change;
  change.tags.emplace(member(stores.data(Store::Decks), "tags"));
  for (const std::int64_t at : touched) change.splices.push_back(splice(at, 1, 1));
  return change;
}

bool DeckService::renamePaletteTag(std::int64_t index, const std::string& text) {
  return editDecks([&](Json& d) { return decks::renamePaletteTag(d, index, text); },
                   [this] { return paletteChanged({}); });
}

// The tagged decks are collected before the edit, while the index still names the tag and the
// decks still carry it. The deletion then changes the decks and the local filter together, and the
// filter is saved after the deck edit has gone through.
bool DeckService::deletePaletteTag(std::int64_t index) {
  Json options = stores.group(kListGroup);
  Json filter = options.value("filter_tags", Json());
  if (!filter.is_array()) filter = Json::array();
  // Taken after the filter is made an array, so a missing or malformed filter_tags does not by
  // itself count as a change and cause a write.
  const Json before = filter;
  // The decks that carry the tag lose it.
  const std::vector<std::int64_t> touched = decksTagged(stores.data(Store::Decks), index);
  if (!editDecks([&](Json& d) { return decks::deletePaletteTag(d, filter, index); },
                 [&] { return paletteChanged(touched); }))
    return false;
  if (filter != before) {
    options["filter_tags"] = std::move(filter);
    stores.setSettingsGroup(kListGroup, std::move(options));
  }
  return true;
}

bool DeckService::appendPaletteTag() {
  return editDecks([](Json& d) { return decks::appendPaletteTag(d); }, [this] { return paletteChanged({}); });
}

bool DeckService::togglePaletteTag(std::int64_t position, std::int64_t digit) {
  return editDeck(narrow(position), [&](Json& d, int at) { return decks::togglePaletteTag(d, at, digit); });
}

// A new deck goes to the head of the list, so its position is 0. If create() fails, the selection
// stays where it was.
bool DeckService::createAndSelect() {
  if (!create()) return false;
  selectedDeck = 0;
  return true;
}

// Answers through done: false for no deck, a refusal or a failed removal, true once the deck is
// gone. Without ask, or with no dialogs to ask through, the removal runs at once.
void DeckService::removeAsking(std::int64_t position, bool ask, protocol::Done<bool> done) {
  const Json* deck = deckAt(position);
  if (!deck) return done(false);
  // The decks may change while the question is open: the deck is found again by its id.
  const Json id = deck->value("id", Json());
  // Captures copies, because it may run long after this call has returned. The deck pointer is
  // left out on purpose: an edit made while the question is open would make it stale.
  const auto removeNow = [this, position, id, done] {
    std::optional<std::int64_t> at;
    const Json& store = stores.data(Store::Decks);
    const auto decks = store.is_object() ? store.find("decks") : store.end();
    // Looks the id up in the list as it is now. If the deck has gone in the meantime, at stays
    // empty and done gets false.
    for (std::size_t i = 0; decks != store.end() && decks->is_array() && i < decks->size(); ++i) {
      const Json& each = (*decks)[i];
      if (each.is_object() && each.value("id", Json()) == id) at = static_cast<std::int64_t>(i);
    }
    // A deck without an id cannot be looked up: its null would equal the null of any other deck
    // without one. The position given at the start is used instead, replacing whatever the loop
    // found.
    if (id.is_null()) at = position;
    const bool removed = at && remove(*at);
    // The selection is a position, and positions after the removed deck have shifted down by one.
    if (removed) selectedDeck.reset();
    done(removed);
  };
  if (!ask || !dialogs) return removeNow();
  const Json name = deck->value("name", Json());
  const QString message = "Вы уверены, что хотите удалить колоду «" +
                          QString::fromStdString(name.is_string() ? name.get<std::string>() : "") + "»?";
  // Choices count from 0 in the order of the buttons, so 1 is the confirming one; any other answer
  // leaves the deck alone.
  dialogs->Confirm("", message, {"Отмена", "Да, удалить"}, [removeNow, done](int choice) {
    if (choice != 1) return done(false);
    removeNow();
  });
}

// The card edits from here to moveToMain share one shape: settle the position, then let the store
// operation change the deck and work with history, the record undo() reads from. If no position
// comes out, editDeck returns false.
bool DeckService::addCard(Position position, const std::string& id) {
  return editDeck(narrow(orSelected(position)), [&](Json& d, int at) { return decks::addCard(d, at, id, history); });
}
bool DeckService::removeCard(Position position, const std::string& id) {
  return editDeck(narrow(orSelected(position)), [&](Json& d, int at) { return decks::removeCard(d, at, id, history); });
}
bool DeckService::addSideCard(Position position, const std::string& id) {
  return editDeck(narrow(orSelected(position)),
                  [&](Json& d, int at) { return decks::addSideCard(d, at, id, history); });
}
bool DeckService::removeSideCard(Position position, const std::string& id) {
  return editDeck(narrow(orSelected(position)),
                  [&](Json& d, int at) { return decks::removeSideCard(d, at, id, history); });
}
bool DeckService::moveToSide(Position position, const std::string& id) {
  return editDeck(narrow(orSelected(position)), [&](Json& d, int at) { return decks::moveToSide(d, at, id, history); });
}
bool DeckService::moveToMain(Position position, const std::string& id) {
  return editDeck(narrow(orSelected(position)), [&](Json& d, int at) { return decks::moveToMain(d, at, id, history); });
}
bool DeckService::setCount(Position position, const std::string& id, std::int64_t count) {
  // Checked before the cast to int: 3000000000 would otherwise turn negative. Zero passes and is
  // left to decks::setCount.
  if (count < 0 || count > std::numeric_limits<int>::max()) return false;
  return editDeck(narrow(orSelected(position)),
                  [&](Json& d, int at) { return decks::setCount(d, at, id, static_cast<int>(count), history); });
}
// Both lists are replaced in one edit. No history is passed, unlike in the single card edits, but
// the redo list is still cleared by editDeck.
bool DeckService::replaceLists(std::int64_t position, const std::vector<std::string>& main,
                               const std::vector<std::string>& side) {
  return editDeck(narrow(orSelected(position)),
                  [&](Json& d, int at) { return decks::replaceLists(d, at, main, side); });
}
bool DeckService::reorderMain(Position position, std::int64_t from, std::int64_t to, const CardLibrary& cards) {
  // A negative index would become a huge one when cast to std::size_t. The upper bounds are left
  // to decks::reorderMain.
  if (from < 0 || to < 0) return false;
  return editDeck(narrow(orSelected(position)), [&](Json& d, int at) {
    return decks::reorderMain(d, at, static_cast<std::size_t>(from), static_cast<std::size_t>(to), cards.cards,
                              history);
  });
}
bool DeckService::dropMissing(Position position, const CardLibrary& cards) {
  return editDeck(narrow(orSelected(position)),
                  [&](Json& d, int at) { return decks::dropMissing(d, at, cards.cards); });
}
// decks::undo reports through reverted which deck it changed. The change callback runs after the
// edit and captures by reference, so it sees that position and not the initial 0. What was taken
// back goes to undone for redo().
bool DeckService::undo() {
  std::size_t reverted = 0;
  return editDecks([&](Json& d) { return decks::undo(d, history, &reverted, &undone); },
                   [&] { return replaced(static_cast<std::int64_t>(reverted)); });
}

// The counterpart of undo(): it draws on undone and reports the changed deck the same way. It
// calls editDecks directly, since editDeck would clear the steps still waiting to be redone.
bool DeckService::redo() {
  std::size_t changed = 0;
  return editDecks([&](Json& d) { return decks::redo(d, history, undone, &changed); },
                   [&] { return replaced(static_cast<std::int64_t>(changed)); });
}

protocol::DeckBuilderView DeckService::builder(const CardLibrary& library) const {
  namespace column = core::deck_column;
  protocol::DeckBuilderView view;
  const Json* deck = deckAt(selectedDeck);
  const Json options = stores.group(kBuilderGroup);
  view.order = column::orderIndex(options);
  view.orderLabel = column::kOrderLabels[static_cast<std::size_t>(view.order)];
  view.detailed = detailed;
  view.sideMode = sideMode;
  // With no deck selected the view still carries the order, its label and both modes, so the
  // builder's controls have their state.
  if (!deck) return view;
  const core::CardList& cards = library.cards;
  // deckAt found a deck, so the selected position is known to hold a value here.
  view.position = *selectedDeck;
  view.name = nameOf(*deck);
  view.tags = core::textsOf(deck->value("tags", Json()));
  const std::vector<std::string> main = core::textsOf(deck->value("cards", Json()));
  const std::vector<std::string> side = core::textsOf(deck->value("side", Json()));
  const std::string_view order = column::kOrders[static_cast<std::size_t>(view.order)];
  // Both lists go to column::lines whichever of them is being laid out; list alone decides which
  // cards become lines.
  const auto linesOf = [&](const std::vector<std::string>& list) {
    std::vector<protocol::DeckLineView> out;
    for (const column::Line& line : column::lines(list, main, side, cards, order))
      out.push_back(deckLineView(line.group.id, line.group.card, line.group.count, line.tooMany));
    return out;
  };
  view.main = linesOf(main);
  view.side = linesOf(side);
  // Spacing depends on the number of lines in both lists together, not on cards: three copies
  // grouped on one line count once. Twelve main lines and four side lines ask for the spacing of
  // 16.
  view.spacing = column::spacing(view.main.size() + view.side.size());
  view.statistics = statistics::deck(main, side, library);
  // The odds set which pictures appear and in what order, and the matching main line supplies the
  // count. An id with no line, or whose card is missing, gets no picture.
  for (const auto& [id, odds] : view.statistics.odds) {
    const auto it = std::find_if(view.main.begin(), view.main.end(), [&](const auto& l) { return l.id == id; });
    if (it != view.main.end() && !it->missing) view.pictures.push_back({id, it->count, odds});
  }
  // Side cards are grouped afresh with "asis", independent of the chosen column order. They carry
  // an empty odds text, and cards without a record are skipped.
  for (const core::CardGroup& group : core::groupCards(side, cards, "asis")) {
    if (group.card) view.sidePictures.push_back({group.id, group.count, ""});
  }
  view.cards = main;
  return view;
}

// Turns a click in the card grid into one of four edits of the selected deck. The id is first
// reduced with baseId, and any value other than "add" and "addOther" is a removal.
bool DeckService::gridEdit(const std::string& id, const protocol::GridEdit& edit, const CardLibrary& cards) {
  const std::string base = core::deck_column::baseId(id, cards.cards);
  const bool other = edit.value == "addOther" || edit.value == "removeOther";
  const bool add = edit.value == "add" || edit.value == "addOther";
  // The "other" edits aim at the list that is not being edited, so the two flags cancel out. Side
  // mode off: "add" goes to main, "addOther" to side. Side mode on: "add" goes to side, "addOther"
  // to main.
  const bool toSide = sideMode != other;
  if (toSide) return add ? addSideCard(selectedDeck, base) : removeSideCard(selectedDeck, base);
  return add ? addCard(selectedDeck, base) : removeCard(selectedDeck, base);
}

bool DeckService::gridSetCount(const std::string& id, std::int64_t count, const CardLibrary& cards) {
  return setCount(selectedDeck, core::deck_column::baseId(id, cards.cards), count);
}

// Returns the mode now in force, not whether the call succeeded: false means side mode is off.
bool DeckService::setSideMode(bool on) {
  sideMode = on;
  return sideMode;
}

// Finds the current order from the stored group and saves the one after it. The group is fetched
// as a copy, so its other keys are written back unchanged.
bool DeckService::nextOrder() {
  Json options = stores.group(kBuilderGroup);
  options["order"] = core::deck_column::nextOrder(core::deck_column::orderIndex(options));
  stores.setSettingsGroup(kBuilderGroup, std::move(options));
  return true;
}

bool DeckService::zoomPictures(std::int64_t delta) {
  Json options = stores.group(kBuilderGroup);
  const Json size = options.value("deckSize", Json());
  const Json next = core::filter_options::steppedSize(size, 130, delta);
  // When the step leads to the same size, for example at a limit, nothing is written and the
  // caller learns that nothing changed.
  if (next == size) return false;
  options["deckSize"] = next;
  stores.setSettingsGroup(kBuilderGroup, std::move(options));
  return true;
}

// An unchanged name is refused, which spares a write and keeps the redo list. A blank name is
// refused just when it comes from the title. Trimming serves the test alone: " A " is passed on
// with its spaces.
bool DeckService::renameFromBuilder(std::int64_t position, const std::string& name, bool fromTitle) {
  const Json* deck = deckAt(position);
  if (!deck || nameOf(*deck) == name) return false;
  if (fromTitle && QString::fromStdString(name).trimmed().isEmpty()) return false;
  return rename(position, name);
}

// With no value the mode flips; with one it is set. As in setSideMode, the result is the new
// state, not success.
bool DeckService::toggleDetailed(std::optional<bool> on) {
  detailed = on.value_or(!detailed);
  return detailed;
}

void DeckService::saveText(std::int64_t position, const CardLibrary& cards, protocol::Done<bool> done) {
  const auto deck = lists(position);
  if (!deck) return done(false);
  app::saveFile(dialogs,
                {.title = "Сохранить колоду",
                 .suggestedName = deck->name + ".txt",
                 .content = core::writeDeckText(deck->name, deck->main, deck->side, cards.cards),
                 .filters = {{"Файл ProDrakvel", {"txt"}}},
                 .pathHint = "last"},
                std::move(done));
}

// The name comes from the deck itself, else from the fallback, else a fixed default: an unnamed
// deck from "elves.txt" is called "elves". The new deck is put first and selected.
void DeckService::addImported(const core::DeckLists& lists, const std::string& fallbackName) {
  Json deck = decks::newDeck(newUuid(), QDateTime::currentMSecsSinceEpoch());
  deck["name"] = !lists.name.empty() ? lists.name : !fallbackName.empty() ? fallbackName : "Новая колода";
  deck["cards"] = lists.main;
  deck["side"] = lists.side;
  deck["tags"] = Json::array({"Импорт"});
  // editDecks calls the edit once, so the deck can be moved into the store instead of copied.
  editDecks([&](Json& d) { return decks::create(d, std::move(deck)); }, [this] { return insertedFirst(); });
  selectedDeck = 0;
}

core::Result<core::DeckLists> DeckService::readDeckFile(const std::string& text, bool tabletop,
                                                        const CardLibrary& cards) {
  return tabletop ? core::readTabletopDeck(text, cards.cards) : core::readDeckText(text, cards.cards);
}

// Asks for a file, then reads it by its extension: pictures go to recognition, .json to the
// tabletop reader, the rest to the deck text reader. Every path that got a deck ends in
// addImported, and done is called once the outcome is known, which for pictures is later.
void DeckService::loadFile(std::shared_ptr<const CardLibrary> loaded, protocol::Done<bool> done) {
  const protocol::OpenFileRequest request{
      .title = "Загрузить колоду",
      .filters = {{"Drakvel файлы, ProDrakvel, TTS или JPG", {"vlkd", "txt", "html", "json", "jpg", "jpeg"}}},
      .binary = true,
      .pathHint = "last"};
  // A file that makes no deck is logged and the user told why.
  const auto refuse = [this, done](const std::string& reason) {
    // notify may be unset, so the log gets the full reason in either case. done receives false
    // rather than an error, since the user has been told already.
    services::logError("Ошибка при чтении файла:", QString::fromStdString(reason));
    if (notify) notify(core::import_route::refusal(reason));
    done(false);
  };
  dialogs->OpenFile(protocol::write(request), [this, loaded, done, refuse](std::expected<Json, core::Error> opened) {
    if (!opened) return refuse(opened.error().message);
    const auto file = protocol::read<protocol::OpenedFile>(*opened);
    // An answer without a file, or a library that is not loaded, ends quietly with false: it does
    // not go through refuse, so nothing is logged or shown.
    if (opened->is_null() || !file || !loaded) return done(false);
    const QString fileName = QString::fromStdString(file->name);
    const QString lower = fileName.toLower();
    const std::string fallback = core::import_route::nameWithoutExtension(file->name);
    // The request asked for binary content, so the data arrives as base64 and is decoded before
    // any reader sees it.
    const QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(file->data));
    // Compared in lower case, so "DECK.JPG" is treated as a picture too.
    if (lower.endsWith(".jpg") || lower.endsWith(".jpeg") || lower.endsWith(".png")) {
      // Recognition finishes later, hence the return below: its callback adds the deck or refuses,
      // and the text readers must not run on picture bytes.
      recognizePicture(bytes, loaded, [this, file, fallback, done, refuse](std::optional<core::DeckLists> lists) {
        if (!lists || lists->main.empty())
          return refuse("на картинке «" + file->name + "» не найдено ни колоды, ни QR-кода колоды");
        addImported(*lists, fallback);
        done(true);
      });
      return;
    }
    const auto lists = readDeckFile(bytes.toStdString(), lower.endsWith(".json"), *loaded);
    if (!lists) return refuse(lists.error().message);
    // A file can be read without error and still yield no main cards; it is refused here so that
    // no empty deck is added.
    if (lists->main.empty()) return refuse(core::import_route::emptyDeckReason(lists->unread, false));
    addImported(*lists, fallback);
    // Entries that could not be read do not stop the import: the deck is already added, and the
    // user is then told what was left out.
    if (const auto notice = core::import_route::unreadNotice(lists->unread); notice && notify) notify(*notice);
    done(true);
  });
}

void DeckService::recognizePicture(const QByteArray& bytes, std::shared_ptr<const CardLibrary> cards,
                                   std::function<void(std::optional<core::DeckLists>)> done) {
  if (!cards) return done(std::nullopt);
  // The paths are copied on this thread so that the worker uses its own values and not the
  // service's fields.
  const QString resources = paths.Resources;
  const QString cache = services::joinPath({paths.UserData, "picture_hashes.json"});
  QPointer<DeckService> self(this);
  (void)QtConcurrent::run([bytes, cards, resources, cache, self, done = std::move(done)] {
    std::optional<core::DeckLists> lists;
    std::vector<std::string> lines;
    // Bytes that Qt cannot decode give a null image. Recognition is then skipped, lists stays
    // empty and done receives nullopt.
    const QImage picture = QImage::fromData(bytes);
    if (!picture.isNull()) {
      lists = services::readDeckPicture(picture,
                                        services::referenceHashes(resources, cache, cards->cards, cards->constants),
                                        cards->constants.setIds(), &lines);
    }
    if (!self) return;
    // Queues the rest onto the service's thread, so the gathered log lines are written there and
    // done may edit the store through addImported.
    QMetaObject::invokeMethod(self.data(), [lines, lists, done] {
      for (const std::string& line : lines) services::logLine(QString::fromStdString(line));
      if (!lists) services::logLine("Не удалось распознать декшот (ни по картам, ни по QR).");
      done(lists);
    });
  });
}

// Cards without a record are dropped by records(). Without withSide the side is passed as empty,
// not left out.
void DeckService::exportTabletop(std::int64_t position, bool withSide, const CardLibrary& cards,
                                 protocol::Done<bool> done) {
  const auto deck = lists(position);
  if (!deck) return done(false);
  saveTabletop(deck->name,
               {.main = records(deck->main, cards.cards),
                .side = withSide ? records(deck->side, cards.cards) : std::vector<const core::CardRecord*>{},
                .description = "Констрактед"},
               cards, std::move(done));
}

void DeckService::saveTabletop(const std::string& name, const core::TabletopDeck& deck, const CardLibrary& cards,
                               protocol::Done<bool> done) {
  // Missing tts_options read as an empty object. The callback returns a random number from 0 up to
  // but not including bound.
  const auto json =
      core::writeTabletopDeck(deck, cards.constants.json().value("tts_options", Json::object()),
                              [](std::uint32_t bound) { return QRandomGenerator::global()->bounded(bound); });
  // A deck that cannot be written reaches done as an error, while a missing deck in exportTabletop
  // is a plain false.
  if (!json) return done(std::unexpected(json.error()));
  app::saveFile(dialogs,
                {.title = "Сохранить колоду",
                 .suggestedName = name + ".json",
                 .content = *json,
                 .filters = {{"Файл экспорта TTS", {"json"}}},
                 .pathHint = "tts"},
                std::move(done));
}

// picturePath starts with a folder that the search directories already stand for, so section('/',
// 1) drops the first part: "cards/7/12.jpg" becomes "7/12.jpg".
DeckService::PictureCard DeckService::pictureCard(const core::CardRecord& card, int count,
                                                  const core::CardConstants& constants) const {
  return {
      .group = {count, card.setId, card.number},
      .file = services::cardPictureFile(services::joinPath({paths.AddonsDir, "cards"}), paths.ShippedCards,
                                        QString::fromStdString(core::picturePath(card, constants)).section('/', 1))};
}

void DeckService::saveImage(std::int64_t position, bool toClipboard, const std::optional<std::string>& chosenOrder,
                            std::optional<int> scale, std::shared_ptr<const CardLibrary> cards,
                            protocol::Done<bool> done) {
  const auto deck = lists(position);
  // An order chosen for this picture wins; next, detailed mode keeps the deck's own order with
  // "asis"; otherwise the builder's stored order applies. A chosen order therefore holds even in
  // detailed mode.
  const std::string order =
      chosenOrder ? *chosenOrder
      : detailed  ? std::string("asis")
                  : std::string(core::deck_column::kOrders[core::deck_column::orderIndex(stores.group(kBuilderGroup))]);
  if (!deck) return done(false);
  saveListImage(deck->name, deck->main, deck->side, order, std::move(cards),
                {.toClipboard = toClipboard, .deckBuilder = true, .scale = scale}, std::move(done));
}

void DeckService::saveListImage(const std::string& name, const std::vector<std::string>& main,
                                const std::vector<std::string>& side, const std::string& order,
                                std::shared_ptr<const CardLibrary> cards, PictureTarget target,
                                protocol::Done<bool> done) {
  if (!cards) return done(false);
  // Repeated ids become one picture with a count. Groups without a card record are left out, so
  // the image can show fewer cards than the deck lists.
  const auto collect = [&](const std::vector<std::string>& ids) {
    std::vector<PictureCard> out;
    for (const core::CardGroup& group : core::groupCards(ids, cards->cards, order)) {
      if (group.card) out.push_back(pictureCard(*group.card, group.count, cards->constants));
    }
    return out;
  };
  // Both lists are collected before the next line moves cards away, because collect reads it by
  // reference.
  std::vector<PictureCard> mainCards = collect(main), sideCards = collect(side);
  savePicture(name, "", std::move(mainCards), std::move(sideCards), std::move(cards), target, std::move(done));
}

void DeckService::saveSquadImage(const std::string& name, const std::vector<std::optional<std::string>>& field,
                                 const std::vector<protocol::SlotMarks>& marks,
                                 std::shared_ptr<const CardLibrary> cards, PictureTarget target,
                                 protocol::Done<bool> done) {
  if (!cards) return done(false);
  std::vector<PictureCard> squad;
  // Each filled slot becomes a picture of its own with count 1, so two copies on the field stay
  // apart and can carry different marks.
  for (std::size_t i = 0; i < field.size(); ++i) {
    const core::CardRecord* card = field[i] ? cards->cards.cardById(*field[i]) : nullptr;
    if (!card) continue;
    PictureCard placed = pictureCard(*card, 1, cards->constants);
    // Marks belong to slots, not to pictures: with field {A, empty, B}, marks[2] goes to B
    // although it is the second picture. A slot beyond the marks stays unmarked.
    if (i < marks.size()) {
      placed.tapped = marks[i].tapped;
      placed.flipped = marks[i].flipped;
    }
    squad.push_back(std::move(placed));
  }
  savePicture(name, " (отряд)", std::move(squad), {}, std::move(cards), target, std::move(done));
}

void DeckService::savePicture(const std::string& title, const std::string& suffix, std::vector<PictureCard> main,
                              std::vector<PictureCard> side, std::shared_ptr<const CardLibrary> cards,
                              PictureTarget target, protocol::Done<bool> done) {
  // A scale given for this picture wins over the stored setting, which is read here, before the
  // work leaves this thread.
  const int scale = target.scale.value_or(core::deckImageScale(stores.group("other_options")));
  const bool toClipboard = target.toClipboard, deckBuilder = target.deckBuilder;
  const QString back = services::joinPath({paths.ShippedCards, "back.jpg"});
  QPointer<DeckService> self(this);
  // Pictures are read and the image painted on the thread pool; the dialogs stay on this thread.
  (void)QtConcurrent::run([self, title, suffix, main = std::move(main), side = std::move(side), cards, scale, back,
                           toClipboard, deckBuilder, done] {
    std::vector<core::CodeGroup> mainGroups, sideGroups;
    // The pointers lead into main and side, which the task owns and does not change, so they hold
    // while it runs. Main cards coming first is what lets an index be split at mainGroups.size()
    // below.
    std::vector<const PictureCard*> all;  // the main cards, then the side's
    for (const PictureCard& card : main) {
      mainGroups.push_back(card.group);
      all.push_back(&card);
    }
    for (const PictureCard& card : side) {
      sideGroups.push_back(card.group);
      all.push_back(&card);
    }
    // A flipped card shows its back.
    const auto fileOf = [&](const PictureCard& card) {
      return card.flipped ? std::optional<QString>(back) : card.file;
    };
    // The first picture that loads sets the cards' aspect.
    QImage first;
    // Starts at all.size(), which stands for no picture loaded; the loop stops at the first one
    // that does.
    std::size_t firstLoaded = all.size();
    for (std::size_t i = 0; i < all.size() && first.isNull(); ++i) {
      if (const auto file = fileOf(*all[i])) first = QImage(*file);
      if (!first.isNull()) firstLoaded = i;
    }
    // Zero stands for no aspect known, and also avoids dividing by a null image's height of 0.
    const double aspect = first.isNull() ? 0 : static_cast<double>(first.width()) / first.height();
    QImage image;
    bool tooLarge = false;
    if (!all.empty()) {
      const core::DeckImageLayout layout =
          core::layoutDeckImage(mainGroups, sideGroups, scale, aspect, cards->constants.setIds());
      tooLarge = layout.tooLarge;
      if (!tooLarge) {
        // Each picture is brought to the card's size as it is read, so a deck of many cards never
        // holds its pictures at full size all at once.
        std::vector<QImage> mainPictures, sidePictures;
        for (std::size_t i = 0; i < all.size(); ++i) {
          const auto file = fileOf(*all[i]);
          // Files already tried are not read again. If 0 and 1 failed and 2 loaded, then 0 and 1
          // stay null, 2 takes the image already in hand, and reading resumes at 3. If none
          // loaded, each index is below firstLoaded and no file is opened a second time.
          QImage picture = i == firstLoaded ? std::move(first) : i < firstLoaded || !file ? QImage() : QImage(*file);
          if (!picture.isNull())
            picture = services::fitCardPicture(picture, layout.cardWidth, layout.cardHeight, all[i]->tapped);
          (i < mainGroups.size() ? mainPictures : sidePictures).push_back(std::move(picture));
        }
        image = services::paintDeckImage(layout, QString::fromStdString(title), mainPictures, sidePictures);
      }
    }
    // The JPEG is made even for the clipboard, because it is what gets saved to a file when the
    // clipboard refuses. The PNG is encoded just for the clipboard.
    QByteArray jpeg, png;
    if (!image.isNull()) {
      QBuffer jpegBuffer(&jpeg);
      jpegBuffer.open(QIODevice::WriteOnly);
      image.save(&jpegBuffer, "JPEG", 90);
      if (toClipboard) {
        QBuffer pngBuffer(&png);
        pngBuffer.open(QIODevice::WriteOnly);
        image.save(&pngBuffer, "PNG");
      }
    }
    if (!self) return;
    QMetaObject::invokeMethod(self.data(), [self, name = title + suffix, jpeg, png, empty = image.isNull(), toClipboard,
                                            deckBuilder, tooLarge, done] {
      if (!self) return;
      // Tested before empty: a deck that is too large also has no image and would otherwise be
      // reported as an empty one.
      if (tooLarge) {
        const QString message = "Декшот не сделан: в колоде слишком много карт для одной картинки";
        services::logLine(message);
        if (self->notify) self->notify(message.toStdString());
        return done(false);
      }
      if (empty) {
        if (toClipboard)
          services::logLine("Буфер обмена недоступен, сохраняем в файл: Нечего копировать: колода пуста");
        return done(false);
      }
      if (toClipboard && self->system) {
        const auto copied =
            png.isEmpty() ? std::expected<bool, core::Error>(std::unexpected(core::Error{"Не удалось получить PNG"}))
                          : self->system->CopyImagePNG(QString::fromLatin1(png.toBase64()));
        // Two things must hold: the call went through and the clipboard took the picture.
        // Otherwise the cause is logged and control falls through to the file dialog, so the user
        // still gets the image.
        if (copied && *copied) {
          if (!deckBuilder) {
            services::logLine("Скриншот сохранён в буфер обмена");
          } else {
            services::logLine("Декшот в буфере обмена");
            if (self->notify) self->notify("Декшот в буфере обмена");
          }
          return done(true);
        }
        services::logLine(
            "Буфер обмена недоступен, сохраняем в файл: " +
            QString::fromStdString(copied ? std::string("буфер не принял картинку") : copied.error().message));
      }
      app::saveFile(self->dialogs,
                    {.title = "Сохранить декшот",
                     .suggestedName = name + ".jpg",
                     .content = jpeg.toBase64().toStdString(),
                     .binary = true,
                     .filters = {{"JPEG", {"jpg"}}},
                     .pathHint = "last"},
                    done);
    });
  });
}

// Writes the page to a file and opens it in the browser. If that fails and a PDF maker is set, the
// same file is turned into a PDF and offered for saving.
void DeckService::print(const protocol::PrintForm& form, const std::vector<Position>& choices, const CardLibrary& cards,
                        protocol::Done<bool> done) {
  const core::PrintForm print{form.title, form.date, form.surname, form.name, form.city, form.type.value};
  std::vector<std::optional<core::PrintedDeck>> printed;
  for (const Position& choice : choices) {
    const auto deck = lists(choice);
    if (!deck) {
      // A choice with no deck keeps its place as an empty entry, so the decks after it do not move
      // up on the page.
      printed.emplace_back();
      continue;
    }
    printed.push_back(core::PrintedDeck{deck->main, deck->side});
  }
  // Logs the cause and passes it to done as an error. It holds its own copy of done, since the PDF
  // and save callbacks use it after this method has returned.
  const auto failed = [done](const core::Error& error) {
    services::logError("Печать не удалась:", QString::fromStdString(error.message));
    done(std::unexpected(error));
  };
  const auto file = system->writePrintFile(QString::fromStdString(core::printPage(print, printed, cards.cards)));
  if (!file) return failed(file.error());
  const auto opened = services::System::openPrintFile(*file);
  if (opened) return done(true);
  // With no way to make a PDF, the failure to open the browser is the final answer.
  if (!pdfMaker) return failed(opened.error());
  // No browser: the same page as a PDF, offered for saving.
  services::logLine("Браузер не открылся: деклист сохраняется в PDF");
  QPointer<DeckService> self(this);
  pdfMaker(*file, [self, done, failed](core::Result<QByteArray> pdf) {
    if (!self) return;
    // The message names both failures, because the PDF was tried after the browser had already
    // failed.
    if (!pdf) return failed(core::errorf("браузер не открылся, а PDF не создан: %s", pdf.error().message));
    app::saveFile(self->dialogs,
                  {.title = "Сохранить PDF",
                   .suggestedName = "Деклист.pdf",
                   .content = pdf->toBase64().toStdString(),
                   .binary = true,
                   .filters = {{"PDF", {"pdf"}}},
                   .pathHint = "last"},
                  [done, failed](const core::Result<bool>& saved) {
                    if (!saved) return failed(saved.error());
                    done(saved.value() ? true : false);
                  });
  });
}

// A missing deck gives false, while a deck that cannot be encoded gives an error with the reason.
// The link carries the deck's name and one code for both lists.
core::Result<bool> DeckService::copyLink(std::int64_t position, const CardLibrary& cards) {
  const auto deck = lists(position);
  if (!deck) return false;
  const auto code = core::deckCodeOf(deck->main, deck->side, cards.cards, cards.constants.setIds());
  if (!code) return std::unexpected(core::errorf("Ссылка не создана: %s.", code.error().message));
  system->CopyText(
      QString::fromStdString(core::import_route::deckLink(services::kDeepLinkScheme, deck->name, code->code)));
  if (notify) {
    // The code counts cards whose special print it could not keep. With none the short message is
    // shown; with 3 the user is told that three will appear as ordinary prints.
    notify(code->otherPrints == 0 ? std::string("Ссылка на колоду скопирована")
                                  : core::textf("Ссылка на колоду скопирована. Особые печати в ней обычные: %d",
                                                static_cast<std::int64_t>(code->otherPrints)));
  }
  return true;
}

}  // namespace zyrk::app
