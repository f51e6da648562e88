/*
 * Drives the limited-format screens from one stored options group. An action usually goes through
 * run(): it copies the group, lets a core::draft function change the copy, stores it when it
 * differs and answers with a view built from the result. viewOf() turns the options into the setup
 * form at step 0 or the table at steps 4 and 5. The title, the booster's display order, the
 * waiting flag and the logs under review are members, not options, so writing the group does not
 * save them. In a room, a pick is stored first and sent afterwards, and the room's replies return
 * through roomEvent().
 */
#include "draft_service.h"

#include <sodium.h>

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <numeric>

#include "common/json_read.h"
#include "file_dialogs.h"
#include "limited/draft_fields.h"
#include "limited/limited_file.h"
#include "limited/pick_models.h"
#include "log.h"
#include "statistics_service.h"
#include "stores/migrations.h"

namespace zyrk::app {

namespace draft = core::draft;
using core::Json;

namespace {

// The settings group that holds the whole draft state; it is read, changed and written back as one
// value.
constexpr char kGroup[] = "draft_options";

const std::vector<protocol::FileFilter> kFileFilter = {{"Файл драфта", {"vlkl"}}};
const std::vector<protocol::FileFilter> kLogFilter = {{"Журнал драфта", {"vlkd"}}};
// Side by side, a review stays readable with this many logs.
constexpr std::size_t kMaxComparedLogs = 8;

// Turns a position from the interface into an unsigned index. A negative one gives nothing,
// because a cast would wrap -1 to the largest size_t. The upper bound is left to the code that
// knows the list.
std::optional<std::size_t> index(std::int64_t value) {
  if (value < 0) return std::nullopt;
  return static_cast<std::size_t>(value);
}

// Anything but an array gives no ids, and entries that are not strings are skipped, so the result
// can be shorter than the list and its positions need not match.
std::vector<std::string> idsOf(const Json& list) {
  std::vector<std::string> ids;
  if (!list.is_array()) return ids;
  for (const Json& id : list) {
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

// Ids the library does not know are dropped, while order and repeated cards are kept. The records
// are borrowed from the card list, not owned by the result.
std::vector<const core::CardRecord*> recordsOf(const Json& list, const core::CardList& cards) {
  std::vector<const core::CardRecord*> records;
  for (const std::string& id : idsOf(list)) {
    if (const core::CardRecord* card = cards.cardById(id)) records.push_back(card);
  }
  return records;
}

// The booster in front of the local player.
Json firstBooster(const Json& options) {
  // value() falls back to the default only when the key is missing; a stored null or other type
  // comes through as it is, hence the array checks on both levels.
  const Json boosters = options.value("boosters", Json::array());
  return boosters.is_array() && !boosters.empty() && boosters[0].is_array() ? boosters[0] : Json::array();
}

// This count doubles as a version number of the draft: pick() compares it with the one the
// interface saw.
std::size_t ownPicks(const Json& options) {
  const Json own = options.value("own_cards", Json::array());
  return own.is_array() ? own.size() : 0;
}

// The other seat whose deck is on view, when look_at names one.
std::optional<std::size_t> lookIndex(const Json& options) {
  // The sign is checked before the conversion to size_t, and the seat against the decks there are.
  // With three decks look_at 2 gives 2, while 3, -1 or a missing value gives nothing, which
  // callers take as the player's own deck.
  const Json look = options.value("look_at", Json());
  const Json theirs = options.value("their_cards", Json::array());
  if (!look.is_number_integer() || look.get<std::int64_t>() < 0 || !theirs.is_array()) return std::nullopt;
  const auto at = look.get<std::size_t>();
  return at < theirs.size() ? std::optional(at) : std::nullopt;
}

// The ids are the values stored under "method". viewOf() shows an empty method as "motd" and one
// it does not know as "motd2".
const std::vector<protocol::LimitedOption> kMethodOptions = {
    {"motd", "MotD (хаотичный)"}, {"motd2", "MotD (фиксированный)"}, {"halvor", "Модель Халвора"}};

}  // namespace

// Checks the byte length before parsing and the parsed value after it, so an overlong file is
// never handed to the JSON reader. Each refusal is logged with its detailed reason and returned
// with the text meant for the user.
core::Result<Json> readLimitedFile(const QByteArray& bytes) {
  const auto refuse = [](const core::Error& error, const std::string& shown) -> core::Result<Json> {
    services::logError("Ошибка импорта драфта:", QString::fromStdString(error.message));
    return std::unexpected(core::Error{shown});
  };
  if (auto refused = core::draft::limitedFileTooLong(static_cast<std::size_t>(bytes.size())))
    return refuse(*refused, refused->message);
  auto value = core::readJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!value) return refuse(value.error(), "Файл драфта не прочитан: в нём не JSON.");
  if (auto refused = core::draft::limitedFileTooLarge(*value)) return refuse(*refused, refused->message);
  return std::move(*value);
}

// cardData may be null, which keeps the testing mode off. The generator behind the boosters is
// seeded from the low 32 bits of the millisecond clock.
DraftService::DraftService(StoreCache& stores, DeckService& decks, protocol::EventSink& events,
                           services::Dialogs* dialogs, services::CardData* cardData, QObject* parent)
    : QObject(parent),
      stores(stores),
      decks(decks),
      events(events),
      dialogs(dialogs),
      cardData(cardData),
      random(static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch())) {}

// The local date with dashes, for deck titles and suggested file names: 5 March becomes "05-03-"
// and the year.
std::string DraftService::today() {
  return QDate::currentDate().toString("dd-MM-yyyy").toStdString();
}

// Gathers what the draft functions need from outside. The result points into cards and its booster
// generator captures this object, so it must outlive neither; it is made anew for each call.
draft::Deps DraftService::deps(const CardLibrary& cards) {
  draft::Deps deps;
  deps.cards = &cards.cards;
  deps.banned = cards.constants.draftBanned();
  // Draws from the service's own generator and advances it, so successive boosters continue one
  // sequence; platformRandom below uses Qt's global generator instead and leaves this sequence
  // alone.
  deps.boosterRandom = [this] { return random.nextNumber(); };
  deps.platformRandom = [] { return QRandomGenerator::global()->generateDouble(); };
  deps.testing = testing;
  deps.newUuid = [] {
    std::array<std::uint8_t, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    return core::uuidV4(bytes);
  };
  return deps;
}

// The view is built from the options passed in, not read back from the store, so the answer shows
// exactly what the step left behind.
DraftService::Answer DraftService::answerOf(const Json& options, const draft::Effects& effects,
                                            const CardLibrary& cards) const {
  Answer out{.clearToasts = effects.clearToasts, .view = viewOf(options, cards)};
  if (effects.toast) out.toast = *effects.toast;
  return out;
}

// The common path of the screen's actions. The step is called at once and not kept, so callers may
// capture their arguments by reference. A refused step simply returns empty effects: nothing is
// written, and the caller still gets a current view.
DraftService::Answer DraftService::run(const CardLibrary& cards, const Step& step) {
  Json options = stores.group(kGroup);
  const Json before = options;
  const draft::Effects effects = step(options, deps(cards));
  // Must come before answerOf(), since viewOf() copies the title member into the view.
  if (effects.resetTitle) title = draft::deckTitle(options, today());
  // The setup form puts old and missing values right whenever it shows.
  if (draft::intOf(options, "step", 0) == 0) draft::normaliseSetup(options, setupRoom());
  // The comparison comes after the setup values were put right, so such a repair is stored even
  // when the step itself changed nothing. The room hears of new settings only on the setup form,
  // and only after they are stored.
  if (options != before) {
    stores.setSettingsGroup(kGroup, options);
    if (room && draft::intOf(options, "step", 0) == 0) room->settingsChanged(options);
  }
  return answerOf(options, effects, cards);
}

// Reads the store without putting setup values right or writing anything, which is why viewOf()
// has to cope with missing and unknown values on its own.
protocol::LimitedView DraftService::view(const CardLibrary& cards) const {
  return viewOf(stores.group(kGroup), cards);
}

// Fills the parts common to all steps first, then the table for steps 4 and 5 or the setup form
// for step 0. With another step both stay unset.
protocol::LimitedView DraftService::viewOf(const Json& o, const CardLibrary& cards) const {
  protocol::LimitedView view{
      .step = draft::intOf(o, "step", 0), .draft = draft::isDraft(o), .title = title, .reviewing = !reviewed.empty()};
  const draft::Menu menu = view.step == 4   ? draft::Menu::Drafting
                           : view.step == 5 ? draft::Menu::Finished
                                            : draft::Menu::Cleared;
  if (auto entries = protocol::read<protocol::DraftMenu>(draft::menuEntries(o, menu))) view.menu = *entries;
  view.sizes = {.booster = draft::gridSize(o, "booster"),
                .draftdeck = draft::gridSize(o, "draftdeck"),
                .deck = draft::gridSize(o, "deck"),
                .side = draft::gridSize(o, "side")};
  if (view.step == 4 || view.step == 5) {
    view.table = tableOf(o, cards);
    return view;
  }
  if (view.step != 0) return view;

  const draft::SetupRoom seats = setupRoom();
  protocol::LimitedSetup setup;
  setup.variant = view.draft ? "draft" : "siled";
  const std::string mode = draft::textOf(o, "show_score");
  // Only the empty mode and "2" are passed on; any other stored text is shown as "1".
  setup.mode = mode == "" || mode == "2" ? mode : "1";
  const std::string method = draft::textOf(o, "method");
  setup.method = method.empty() ? "motd" : method == "halvor" || method == "motd" ? method : "motd2";
  setup.botsShown = view.draft && !seats.guest;
  setup.setsShown = !seats.guest;
  // The allowed number of bots depends on the options and on the room. The stored number, 7 when
  // missing, is clamped for display only: with a range of 0 to 5 a stored 7 is shown as 5 and
  // stays 7 in these options.
  const draft::BotsRange range = draft::botsRange(o, seats);
  setup.botsMin = range.min;
  setup.botsMax = range.max;
  setup.bots = std::clamp(draft::intOf(o, "bots", 7), range.min, range.max);
  setup.noBotsNote = view.draft && setup.bots == 0 && !seats.active;
  setup.methods = kMethodOptions;
  for (const auto& [id, name] : draft::boosterSets(cards.constants.sets()))
    setup.sets.push_back({std::to_string(id), name});
  setup.setSlots = draft::slotsOf(o);
  // Pads or cuts the list so the form shows exactly as many set choices as the current options
  // call for, whatever number was stored.
  setup.setSlots.resize(draft::slotCount(o));
  setup.testingOffered = cardData && cardData->GetTestingMode();
  // The flag is combined with the current testing mode, so a choice made earlier stops showing
  // once the mode is no longer offered.
  setup.testing = testing && setup.testingOffered;
  setup.canContinue = draft::canContinuePrevious(o);
  setup.canStart = draft::startPossible(o, seats);
  setup.onlineShown = view.draft || seats.active;
  setup.roomActive = seats.active;
  setup.guest = seats.guest;
  const std::string role = draft::textOf(o, "online_mode");
  setup.onlineMode = role == "join" || role == "referee" ? role : "create";
  setup.name = draft::textOf(o, "name");
  view.setup = std::move(setup);
  return view;
}

// Maps shown positions to positions in the booster: {2, 0, 1} puts booster[2] first. A remembered
// order applies only while the booster equals the one it was made for; after a pick or a new
// booster the cards are shown in their stored order.
std::vector<std::size_t> DraftService::shownOrder(const Json& booster) const {
  if (booster == orderedBooster && boosterOrder.size() == booster.size()) return boosterOrder;
  std::vector<std::size_t> order(booster.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  return order;
}

// The one place that decides whose deck is meant, so the table, the tabletop export and the
// picture agree. Another seat's deck comes with an empty side; lookIndex() has already checked
// that the index exists.
std::pair<Json, Json> DraftService::deckOnView(const Json& o) const {
  if (const auto look = lookIndex(o)) return {o["their_cards"][*look], Json::array()};
  return {o.value("own_cards", Json::array()), o.value("side", Json::array())};
}

protocol::LimitedTable DraftService::tableOf(const Json& o, const CardLibrary& cards) const {
  protocol::LimitedTable table;
  const bool draft = draft::isDraft(o);
  const bool learning = draft::textOf(o, "show_score") == "1";
  const std::string method = draft::textOf(o, "method");
  // The library is consulted only when labels are wanted. A card it does not know stays in the
  // list with an empty label.
  const auto cardsOf = [&](const Json& list, bool labels) {
    std::vector<protocol::LimitedCard> out;
    for (const std::string& id : idsOf(list)) {
      const core::CardRecord* card = labels ? cards.cards.cardById(id) : nullptr;
      out.push_back({id, card ? core::scoreLabel(*card, method, !draft) : ""});
    }
    return out;
  };

  // While drafting, the table carries the booster and the picks so far; everything after this
  // branch belongs to the finished draft.
  if (draft::intOf(o, "step", 0) == 4) {
    const Json booster = firstBooster(o);
    const bool online = room && room->active();
    table.onBreak = draft::flagOf(o, "on_break");
    // In a room the player waits either because a pick was sent and not yet answered, or because
    // no booster has arrived.
    table.waiting = online && (onlineWaiting || booster.empty());
    table.labels = learning && draft && !table.onBreak && !booster.empty();
    table.faceDown = draft::textOf(o, "show_score") == "2" && !table.onBreak;
    table.picks = static_cast<std::int64_t>(ownPicks(o));
    // During a break the booster is left out of the view. Otherwise it goes out in display order,
    // so the position a click sends back has to be mapped through shownOrder() again, as pick()
    // does.
    if (!table.onBreak) {
      Json shown = Json::array();
      for (std::size_t i : shownOrder(booster)) shown.push_back(booster[i]);
      table.booster = cardsOf(shown, table.labels);
    }
    table.own = cardsOf(o.value("own_cards", Json::array()), table.labels);
    if (!online) {
      // Seat 0 is the player, so 8 players give "Бот 1" to "Бот 7". In a room these names are not
      // listed.
      for (int seat = 1; seat < draft::intOf(o, "players", 8); ++seat)
        table.thinking.push_back("Бот " + std::to_string(seat));
    }
    return table;
  }

  const auto look = lookIndex(o);
  const auto [deck, side] = deckOnView(o);
  table.ownDeck = !look;
  // -1 stands for the player's own deck.
  table.lookAt = look ? static_cast<std::int64_t>(*look) : -1;
  table.labels = learning && !draft;
  table.own = cardsOf(deck, table.labels);
  table.side = cardsOf(side, table.labels);
  if (draft) {
    const Json names = o.value("their_names", Json::array());
    const Json theirs = o.value("their_cards", Json::array());
    // The names may be missing or fewer than the decks. A deck without a usable name is numbered
    // from one, so index 0 becomes "Колода бота #1".
    for (std::size_t i = 0; theirs.is_array() && i < theirs.size(); ++i) {
      const Json name = names.is_array() && i < names.size() ? names[i] : Json();
      table.decks.push_back(name.is_string() && !name.get<std::string>().empty()
                                ? "Колода: " + name.get<std::string>()
                                : "Колода бота #" + std::to_string(i + 1));
    }
  }
  table.deckLabel = look && *look < table.decks.size() ? table.decks[*look] : "Моя колода";
  table.statistics = statistics::deck(idsOf(deck), idsOf(side), cards);
  table.charts = draft::textOf(o, "show_score") != "2";
  const Json boosters = o.value("last_boosters", Json());
  table.saveTournament = draft && boosters.is_array() && !boosters.empty();
  table.replayButton = draft && draft::replayPossible(o);
  table.draftLog = draft && !draft::logOf(o).picks.empty();
  const std::string key = draft::textOf(o, "draft_key");
  // Splits the key into lines of 32 characters, the last one possibly shorter: 70 characters give
  // 32, 32 and 6. An empty key gives no lines.
  for (std::size_t at = 0; at < key.size(); at += 32) table.key.push_back(key.substr(at, 32));
  return table;
}

// A deck-building edit that only changes lists.
template <class Change>
DraftService::Answer DraftService::edit(const CardLibrary& cards, Change change) {
  // Wraps the change as a step with default effects, so it brings no toast of its own; storing,
  // comparing and building the view remain run()'s work.
  return run(cards, [&](Json& o, const draft::Deps& d) {
    change(o, d);
    return draft::Effects{};
  });
}

DraftService::Answer DraftService::open(const CardLibrary& cards) {
  return run(cards, [&](Json& o, const draft::Deps& d) {
    // The title is a member and starts out empty, so opening the screen derives it from the stored
    // options. This happens before openScreen() may change them; if its effects ask for a new
    // title, run() derives it once more.
    title = draft::deckTitle(o, today());
    return draft::openScreen(o, room && room->stored(), *d.cards);
  });
}

DraftService::Answer DraftService::begin(const CardLibrary& cards) {
  return run(cards, [](Json& o, const draft::Deps& d) { return draft::beginDraft(o, d); });
}

// The position is the shown one; card and picks say what the interface saw when the player
// clicked. All three must still match, so a late or doubled click does nothing: once own_cards
// holds 4 cards, a click that still carries 3 is refused.
DraftService::Answer DraftService::pick(std::int64_t at, const std::string& card, std::int64_t picks,
                                        const CardLibrary& cards) {
  return run(cards, [&](Json& o, const draft::Deps& d) {
    const Json booster = firstBooster(o);
    const auto order = shownOrder(booster);
    const auto shown = index(at);
    if (!shown || *shown >= order.size() || picks != static_cast<std::int64_t>(ownPicks(o))) return draft::Effects{};
    // From here on the index is the one in the stored booster, which both draft::pick() and the
    // room expect.
    const std::size_t i = order[*shown];
    if (booster[i] != card) return draft::Effects{};
    if (!room || !room->active()) return draft::pick(o, i, d);
    // In a room the card is one's own at once; the room hears of it right after this write.
    if (onlineWaiting || !draft::takeOnlinePick(o, i)) return draft::Effects{};
    // Blocks further picks until roomEvent() sees a booster, a resume or a start.
    onlineWaiting = true;
    // The zero delay runs this from the event loop, after run() has stored the pick. The index and
    // card are copied because the locals are gone by then, and the room is tested again because it
    // may have been left meanwhile.
    QTimer::singleShot(0, this, [this, i, card] {
      if (room && room->active()) room->pick(i, card);
    });
    return draft::Effects{};
  });
}

DraftService::Answer DraftService::continueAfterBreak(const CardLibrary& cards) {
  return run(cards, [](Json& o, const draft::Deps& d) { return draft::continueAfterBreak(o, d); });
}

DraftService::Answer DraftService::replay(const std::optional<Json>& boosters, const CardLibrary& cards) {
  // A missing value and a JSON null both become a null pointer. Otherwise the pointer refers to
  // the caller's value, which lives long enough because run() calls the step before it returns.
  return run(cards, [&](Json& o, const draft::Deps& d) {
    return draft::replay(o, boosters && !boosters->is_null() ? &*boosters : nullptr, d);
  });
}

DraftService::Answer DraftService::stop(const CardLibrary& cards) {
  // The room is left first, so the step and the view in its answer come after the leave.
  if (room) room->leave();
  return run(cards, [](Json& o, const draft::Deps&) { return draft::stopDraft(o); });
}

DraftService::Answer DraftService::continuePrevious(const CardLibrary& cards) {
  return run(cards, [](Json& o, const draft::Deps&) { return draft::continuePrevious(o); });
}

DraftService::Answer DraftService::toSide(std::int64_t at, const CardLibrary& cards) {
  // A negative position changes nothing, and the caller still gets the current view.
  return edit(cards, [&](Json& o, const draft::Deps&) {
    if (const auto i = index(at)) draft::moveToSide(o, *i);
  });
}

DraftService::Answer DraftService::toDeck(std::int64_t at, const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps&) {
    if (const auto i = index(at)) draft::moveToDeck(o, *i);
  });
}

DraftService::Answer DraftService::allToDeck(const CardLibrary& cards) {
  return edit(cards, [](Json& o, const draft::Deps&) { draft::allToDeck(o); });
}

DraftService::Answer DraftService::allToSide(const CardLibrary& cards) {
  return edit(cards, [](Json& o, const draft::Deps&) { draft::allToSide(o); });
}

DraftService::Answer DraftService::sort(const std::string& order, const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps& d) { draft::sortLists(o, order, *d.cards); });
}

DraftService::Answer DraftService::reorder(const std::string& list, std::int64_t from, std::int64_t to,
                                           const CardLibrary& cards) {
  const auto a = index(from), b = index(to);
  // The deck lists are reordered in the stored options. The booster's order is display only and
  // lives in members, so the stored booster keeps its own indexes, which picks rely on.
  if (list != "booster") {
    return edit(cards, [&](Json& o, const draft::Deps&) {
      if (a && b) draft::reorder(o, list, *a, *b);
    });
  }
  return run(cards, [&](Json& o, const draft::Deps&) {
    const Json booster = firstBooster(o);
    auto order = shownOrder(booster);
    if (!a || !b || *a >= order.size() || *b >= order.size()) return draft::Effects{};
    // The target counts positions after the card is taken out: moving 0 to 2 in {0, 1, 2, 3} first
    // leaves {1, 2, 3}, then gives {1, 2, 0, 3}. The largest allowed target therefore inserts at
    // the end.
    const std::size_t moved = order[*a];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(*a));
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(*b), moved);
    boosterOrder = std::move(order);
    // Remembered with the order so that shownOrder() can tell when the order no longer applies.
    orderedBooster = booster;
    return draft::Effects{};
  });
}

DraftService::Answer DraftService::lookAt(std::optional<std::int64_t> seat, const CardLibrary& cards) {
  return run(cards, [&](Json& o, const draft::Deps&) {
    // No seat means the player's own deck. A number outside 0 to 1000 is ignored rather than taken
    // for no seat, and the limit keeps the narrowing to int exact. The title changes only when
    // draft::lookAt() accepts the seat.
    std::optional<int> at;
    if (seat && *seat >= 0 && *seat <= 1000) at = static_cast<int>(*seat);
    if (seat && !at) return draft::Effects{};
    if (draft::lookAt(o, at)) title = draft::deckTitle(o, today(), at);
    return draft::Effects{};
  });
}

DraftService::Answer DraftService::setVariant(const std::string& variant, const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps&) { draft::setVariant(o, variant); });
}

DraftService::Answer DraftService::setMode(const std::string& mode, const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps&) { draft::setMode(o, mode); });
}

DraftService::Answer DraftService::setBots(std::int64_t bots, const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps&) {
    // Numbers outside 0 to 16 are dropped before the narrowing to int; the finer range depends on
    // the room and is passed along with it.
    if (bots >= 0 && bots <= 16) draft::setBots(o, static_cast<int>(bots), setupRoom());
  });
}

DraftService::Answer DraftService::setMethod(const std::string& method, const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps&) { draft::setMethod(o, method); });
}

DraftService::Answer DraftService::setSlot(std::int64_t slot, const std::string& setId, const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps&) {
    // The ids of the sets that the form lists, taken from the same source as in viewOf(), so the
    // choice can be checked against what was offered.
    std::vector<int> offered;
    for (const auto& set : draft::boosterSets(cards.constants.sets())) offered.push_back(set.first);
    if (const auto at = index(slot)) draft::setSlot(o, *at, setId, offered);
  });
}

DraftService::Answer DraftService::setOnlineMode(const std::string& mode, const CardLibrary& cards) {
  return edit(cards, [&](Json& o, const draft::Deps&) {
    // Other texts are ignored and the stored role stays.
    if (mode == "join" || mode == "create" || mode == "referee") o["online_mode"] = mode;
  });
}

DraftService::Answer DraftService::setName(const std::string& name, const CardLibrary& cards) {
  // Cut through QString, which counts UTF-16 units and not bytes: 24 Cyrillic letters remain
  // whole, though they take 48 bytes in UTF-8.
  return edit(cards,
              [&](Json& o, const draft::Deps&) { o["name"] = QString::fromStdString(name).left(24).toStdString(); });
}

// Goes past run() because no view is needed: the answer only says whether a size changed, and
// nothing is written if not. The delta is clamped before it is narrowed to int.
bool DraftService::zoom(const std::string& grid, std::int64_t delta) {
  Json options = stores.group(kGroup);
  if (!draft::zoomGrid(options, grid, static_cast<int>(std::clamp<std::int64_t>(delta, -1000, 1000)))) return false;
  stores.setSettingsGroup(kGroup, std::move(options));
  return true;
}

// Returns the resulting state, not success: asking for testing while the mode is not offered gives
// false. The flag is a member and is not written to the options.
bool DraftService::setTesting(bool on) {
  testing = on && cardData && cardData->GetTestingMode();
  return testing;
}

void DraftService::exportTabletop(const CardLibrary& cards, protocol::Done<bool> done) {
  const Json o = stores.group(kGroup);
  // Exports the deck on view, which may be another seat's. The pool and the signing seed come from
  // the draft's own options.
  const auto [deck, side] = deckOnView(o);
  const core::TabletopDeck tabletop{.main = recordsOf(deck, cards.cards),
                                    .side = recordsOf(side, cards.cards),
                                    .description = "Драфт",
                                    .pool = recordsOf(o.value("last_full_draft", Json()), cards.cards),
                                    .signingSeed = draft::textOf(o, "draft_key")};
  // Tested on the records found, so a deck whose ids are all unknown to the library also counts as
  // empty and no save is offered.
  if (tabletop.main.empty()) return done(false);
  decks.saveTabletop(title, tabletop, cards, std::move(done));
}

void DraftService::saveImage(bool toClipboard, std::shared_ptr<const CardLibrary> cards, protocol::Done<bool> done) {
  const auto [deck, side] = deckOnView(stores.group(kGroup));
  if (idsOf(deck).empty()) return done(false);
  // The side is left out of the picture, and "asis" is asked for as the card order.
  decks.saveListImage(title, idsOf(deck), {}, "asis", std::move(cards), {.toClipboard = toClipboard}, std::move(done));
}

bool DraftService::saveDeck() {
  // Works on a copy that is stored only when a deck was created. The selection moves to the first
  // deck in either case.
  Json decksStore = stores.data(core::Store::Decks);
  const bool created = draft::saveDeck(stores.group(kGroup), decksStore, title, QDateTime::currentMSecsSinceEpoch());
  if (created) stores.set(core::Store::Decks, std::move(decksStore));
  decks.select(0);
  return created;
}

void DraftService::newTournament(std::shared_ptr<const CardLibrary> cards, protocol::Done<std::optional<Answer>> done) {
  // When the draft can still be replayed it is stopped without a question. Otherwise ending it
  // needs a confirmation, and done receives nothing if the player declines.
  if (draft::replayPossible(stores.group(kGroup))) {
    Answer answer = run(*cards, [](Json& o, const draft::Deps&) { return draft::stopDraft(o); });
    if (room && room->active()) room->tournamentEnded();
    return done(std::move(answer));
  }
  dialogs->Confirm("",
                   "Если не\u00a0закончил и не\u00a0сохранил колоду, повторить набор не\u00a0получится. Уверен, "
                   "что готов завершить?",
                   {"Отмена", "Да, завершить"}, [this, cards, done](int choice) {
                     // The choice is the button's index: 1 is "Да, завершить", and any other value
                     // counts as a refusal. Capturing the shared pointer keeps the card library
                     // alive while the dialog is open.
                     if (choice != 1) return done(std::optional<Answer>());
                     // In a room the next draft follows: the pool is kept rather than lost.
                     const std::optional<std::string> kept = room && room->active() ? keepPool() : std::nullopt;
                     // Follows keepPool(), which reads the pool from the same stored options that
                     // this step ends.
                     Answer answer = run(*cards, [](Json& o, const draft::Deps&) { return draft::endTournament(o); });
                     // Takes the place of any toast the step itself produced.
                     if (kept) answer.toast = *kept;
                     if (room && room->active()) room->tournamentEnded();
                     done(std::move(answer));
                   });
}

void DraftService::saveTournament(protocol::Done<bool> done) {
  const protocol::SaveFileRequest request{.title = "Сохранить драфт",
                                          .suggestedName = title + ".vlkl",
                                          .content = stores.group(kGroup).value("last_boosters", Json()).dump(),
                                          .filters = kFileFilter,
                                          .pathHint = "last"};
  saveFile(dialogs, request, std::move(done));
}

void DraftService::newGame(std::shared_ptr<const CardLibrary> cards, protocol::Done<Answer> done) {
  // The boosters are made once, before the dialog, so the saved file and the game that follows
  // hold the same ones.
  const Json file = draft::newGameBoosters(stores.group(kGroup), deps(*cards));
  const protocol::SaveFileRequest request{.title = "Сохранить драфт",
                                          .suggestedName = "Драфт от " + today() + ".vlkl",
                                          .content = file.dump(),
                                          .filters = kFileFilter,
                                          .pathHint = "last"};
  // The dialog's result is not looked at: the new game starts whether the file was saved or the
  // dialog cancelled.
  dialogs->SaveFile(protocol::write(request), [this, cards, file, done](auto) {
    done(run(*cards, [&file](Json& o, const draft::Deps& d) { return draft::replay(o, &file, d); }));
  });
}

void DraftService::loadFile(std::shared_ptr<const CardLibrary> cards, protocol::Done<std::optional<Answer>> done) {
  // A tournament file is looked for where downloads land, not where the last file went.
  const protocol::OpenFileRequest request{.title = "Загрузить драфт", .filters = kFileFilter, .pathHint = ""};
  // There are three outcomes: an error with a text for the user, nothing when cancelled, or the
  // answer of the replayed draft. The file is checked completely before run(), so a refused one
  // leaves the current draft as it was.
  dialogs->OpenFile(protocol::write(request), [this, cards, done](std::expected<Json, core::Error> opened) {
    if (!opened) {
      services::logError("Ошибка импорта драфта:", QString::fromStdString(opened.error().message));
      return done(std::unexpected(core::Error{"Файл драфта не открылся."}));
    }
    const auto file = protocol::read<protocol::OpenedFile>(*opened);
    if (!file) return done(std::optional<Answer>());  // cancelled
    const auto boosters = readLimitedFile(QByteArray::fromStdString(file->data));
    if (!boosters) return done(std::unexpected(boosters.error()));
    if (!draft::hasFirstRound(*boosters)) return done(std::unexpected(core::Error{"В файле драфта нет бустеров."}));
    done(run(*cards, [&boosters](Json& o, const draft::Deps& d) { return draft::replay(o, &*boosters, d); }));
  });
}

std::expected<protocol::DraftReview, core::Error> DraftService::review() {
  draft::DraftLog log = draft::logOf(stores.group(kGroup));
  if (log.picks.empty()) return std::unexpected(core::Error{"В этом турнире нет журнала драфта."});
  // Cleared only once the own log is known to have picks, so a refusal leaves an open review in
  // place.
  reviewed.clear();
  auto out = addLog("Мой драфт", std::move(log));
  // Set after addLog(), which resets the flag when it starts an empty review. The view it returned
  // was built before this line, so its own field is set separately.
  ownLog = true;
  if (out) out->own = true;
  return out;
}

std::expected<protocol::DraftReview, core::Error> DraftService::addLog(std::string name, draft::DraftLog log) {
  // Comparing with the first log is enough, because each log added later had to match it too. Both
  // refusals come before anything changes, so the review stays as it was.
  if (!reviewed.empty() && !draft::sameBoosters(reviewed.front().log, log))
    return std::unexpected(core::Error{"Журналы от разных бустеров"});
  if (reviewed.size() >= kMaxComparedLogs) {
    return std::unexpected(
        core::errorf("Сравнить можно не больше %d журналов.", static_cast<std::int64_t>(kMaxComparedLogs)));
  }
  if (reviewed.empty()) ownLog = false;
  reviewed.push_back({std::move(name), std::move(log)});
  // The list has just received a log, so reviewView() has a value here.
  return *reviewView();
}

// Puts the logs side by side, one row per pick. The entries and indexes of a row are in the order
// of the logs, and so are the names.
std::optional<protocol::DraftReview> DraftService::reviewView() const {
  if (reviewed.empty()) return std::nullopt;
  protocol::DraftReview out{.own = ownLog};
  std::vector<draft::DraftLog> logs;
  for (const auto& [name, log] : reviewed) {
    out.names.push_back(name);
    logs.push_back(log);
  }
  std::size_t agreed = 0;
  for (const draft::ReviewRow& row : draft::reviewRows(logs)) {
    protocol::ReviewPick pick{.label = core::textf("Бустер %d, пик %d", static_cast<std::int64_t>(row.round),
                                                   static_cast<std::int64_t>(row.pick)),
                              .agreed = row.agreed};
    for (std::size_t l = 0; l < logs.size(); ++l) {
      const draft::LoggedPick* entry = row.entries[l];
      if (!entry) {
        // A log without this pick still gets an empty entry, so the columns stay lined up with the
        // names.
        pick.entries.emplace_back();
        continue;
      }
      // The pool is what that log's player held before this pick, found by the pick's index in
      // that log and not by the row number.
      pick.entries.push_back(protocol::ReviewEntry{.taken = entry->taken,
                                                   .best = entry->best,
                                                   .score = entry->score,
                                                   .byBot = entry->byBot,
                                                   .booster = entry->booster,
                                                   .pool = draft::poolBefore(logs[l], row.indexes[l])});
    }
    agreed += row.agreed ? 1 : 0;
    out.picks.push_back(std::move(pick));
  }
  // Agreement is counted only when there is something to compare. With 30 agreed rows out of 45 it
  // reads "Совпало 30 из 45".
  if (logs.size() > 1) {
    out.agreement =
        core::textf("Совпало %d из %d", static_cast<std::int64_t>(agreed), static_cast<std::int64_t>(out.picks.size()));
  }
  return out;
}

void DraftService::saveLog(protocol::Done<bool> done) {
  const draft::DraftLog log = draft::logOf(stores.group(kGroup));
  // A draft without logged picks answers false and shows no dialog.
  if (log.picks.empty()) return done(false);
  const protocol::SaveFileRequest request{.title = "Сохранить журнал",
                                          .suggestedName = title + ".vlkd",
                                          .content = draft::writeDraftLog(log),
                                          .filters = kLogFilter,
                                          .pathHint = "last"};
  saveFile(dialogs, request, std::move(done));
}

std::expected<protocol::DraftReview, core::Error> DraftService::openLog(const std::string& name,
                                                                        const QByteArray& bytes,
                                                                        const CardLibrary& cards) {
  auto log =
      draft::readDraftLog(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), cards.cards);
  if (!log) return std::unexpected(log.error());
  // Without the extension rfind() gives npos and substr() keeps the whole name. A file called just
  // ".vlkd" leaves an empty name, which is replaced below.
  const std::string base = name.substr(0, name.rfind(".vlkd"));
  return addLog(base.empty() ? "Журнал" : base, std::move(*log));
}

void DraftService::addLogFile(std::shared_ptr<const CardLibrary> cards,
                              protocol::Done<std::optional<protocol::DraftReview>> done) {
  const protocol::OpenFileRequest request{.title = "Открыть журнал", .filters = kLogFilter, .pathHint = "last"};
  dialogs->OpenFile(protocol::write(request), [this, cards, done](std::expected<Json, core::Error> opened) {
    if (!opened) return done(std::unexpected(opened.error()));
    const auto file = protocol::read<protocol::OpenedFile>(*opened);
    if (!file) return done(std::optional<protocol::DraftReview>());  // cancelled
    // Only the last part of the path is kept, since it becomes the log's name in the review.
    auto review = openLog(QFileInfo(QString::fromStdString(file->name)).fileName().toStdString(),
                          QByteArray::fromStdString(file->data), *cards);
    if (!review) return done(std::unexpected(review.error()));
    done(std::optional(std::move(*review)));
  });
}

// Applies a message from the room to the stored options. It does not use run(): the options are
// written even when equal, the room is not told of them in return, and the result goes out as an
// event because no call is waiting for it.
void DraftService::roomEvent(const Json& event, bool guest, const CardLibrary& cards) {
  // Kept as JSON, so an event without a kind is null and matches none of the names below.
  const Json kind = event.value("event", Json());
  // A new draft of the room: the last one's pool is kept as a deck, and its review closes.
  std::optional<std::string> kept;
  if (kind == "start") {
    // Must come before followRoom(): the pool and the title still belong to the previous draft
    // here.
    kept = keepPool();
    reviewed.clear();
  }
  Json options = stores.group(kGroup);
  // The room has answered or begun anew, so the player may pick again.
  if (kind == "booster" || kind == "resume" || kind == "start") onlineWaiting = false;
  const draft::Effects effects = draft::followRoom(options, event, guest, deps(cards));
  if (effects.resetTitle) title = "Драфт от " + today();
  stores.setSettingsGroup(kGroup, options);
  events.raise(protocol::kDraftEffects, answerOf(options, effects, cards));
  // The first booster clears the toasts: the notice of the kept pool comes after it (a host's
  // start carries its first booster; a guest's comes next).
  if (kept) keptNotice = std::move(kept);
  const auto booster = event.find("booster");
  const bool dealt = booster != event.end() && booster->is_array() && !booster->empty();
  // A start that carries a booster raises the notice at once. After a start without one it waits
  // in keptNotice until the next event of another kind, or a start with a booster. The reset makes
  // it appear once.
  if (keptNotice && (kind != "start" || dealt)) {
    events.raise(protocol::kNotice, *keptNotice);
    keptNotice.reset();
  }
}

std::optional<std::string> DraftService::keepPool() {
  // In place: most starts keep nothing, and the decks store may be large.
  if (!draft::keepPool(stores.group(kGroup), stores.edit(core::Store::Decks), title,
                       QDateTime::currentMSecsSinceEpoch()))
    return std::nullopt;
  // Reached only when a deck was kept, so a start that keeps nothing publishes no change of the
  // decks.
  stores.publish(core::Store::Decks);
  return "Колода прошлого турнира сохранена в «Колоды» под именем «" + title + "».";
}

// False means the file was refused; readLimitedFile() has already logged why. True means it was
// accepted for delivery, which happens later.
bool DraftService::deliverFile(const QByteArray& bytes) {
  auto file = readLimitedFile(bytes);
  if (!file) return false;
  deliverLimited(std::move(*file));
  return true;
}

void DraftService::deliverLimited(core::Json file) {
  // The content is handed on, not copied: a file may hold a large value.
  QTimer::singleShot(50, this, [this, value = std::move(file)]() mutable {
    events.emitEvent(protocol::kStartDraft.name, std::move(value));
  });
}

}  // namespace zyrk::app
