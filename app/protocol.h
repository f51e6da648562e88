#pragma once

#include <array>

#include "protocol_types.h"

// The records the page and the host exchange, and the host's events, declared once. The page's
// frontend/src/bridge/protocol.ts names the same shapes; a test compares the two.
namespace zyrk::app::protocol {

// Bridge records of the host services.
struct Bootstrap {
  std::string version, userDataDir, storesDir, initialDeepLink;
  bool dev = false;
};
ZYRK_RECORD(Bootstrap, version, userDataDir, storesDir, initialDeepLink, dev)

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
};
ZYRK_RECORD(FileFilter, name, extensions)

struct OpenFileRequest {
  std::string title;
  std::vector<FileFilter> filters;
  bool binary = false;
  std::string pathHint;
};
ZYRK_RECORD(OpenFileRequest, title, filters, binary, pathHint)

struct OpenedFile {
  std::string name, data;
  bool binary = false;
};
ZYRK_RECORD(OpenedFile, name, data, binary)

struct SaveFileRequest {
  std::string title, suggestedName, content;
  bool binary = false;
  std::vector<FileFilter> filters;
  std::string buttonLabel, pathHint;
};
ZYRK_RECORD(SaveFileRequest, title, suggestedName, content, binary, filters, buttonLabel, pathHint)

struct FileDropPayload {
  std::string name, dataB64;
};
ZYRK_RECORD(FileDropPayload, name, dataB64)

struct CardsSummary {
  std::int64_t records = 0, sets = 0;
};
ZYRK_RECORD(CardsSummary, records, sets)

struct StoreNames {
  static constexpr std::array kValues{"settings", "cards", "decks", "featured"};
};
using StoreName = Choice<StoreNames>;

struct StoresData {
  Json settings, cards, decks, featured;
};
ZYRK_RECORD(StoresData, settings, cards, decks, featured)

// The filter panels' option groups.
struct FilterGroups {
  static constexpr std::array kValues{"collection_options", "deckbuilding_options"};
};
using FilterGroup = Choice<FilterGroups>;

struct ShownStatistics {
  std::int64_t selected = 0, total = 0, absent = 0;
};
ZYRK_RECORD(ShownStatistics, selected, total, absent)

// The cards a filter panel shows: ids with their collection figures, index by index.
struct ShownCards {
  std::vector<std::string> ids;
  std::vector<std::int64_t> user_count, user_total_count, user_price;
  ShownStatistics statistics;
  // The count of the list while its search or filters leave cards out; none when it is whole.
  std::optional<std::int64_t> found;
};
ZYRK_RECORD(ShownCards, ids, user_count, user_total_count, user_price, statistics, found)

// Figures of shown cards that changed while the list stayed the same: index → figures.
struct ShownFigures {
  std::int64_t index = 0, user_count = 0, user_total_count = 0, user_price = 0;
};
ZYRK_RECORD(ShownFigures, index, user_count, user_total_count, user_price)

using SectionValues = std::vector<std::pair<std::string, std::vector<std::tuple<std::string, std::string>>>>;

struct StatLine {
  std::string label, value;
};
ZYRK_RECORD(StatLine, label, value)

struct DeckSummaryView {
  std::vector<std::int64_t> colors;
  std::int64_t elite = 0, plain = 0, mainCount = 0;
  bool mainWarning = false;
  std::int64_t sideCount = 0;
  bool sideWarning = false;
};
ZYRK_RECORD(DeckSummaryView, colors, elite, plain, mainCount, mainWarning, sideCount, sideWarning)

// Bar heights from 0 to 1: total mode, then the two bars of the split mode.
struct CostBar {
  std::int64_t cost = 0, elite = 0, plain = 0;
  double totalHeight = 0, eliteHeight = 0, plainHeight = 0;
};
ZYRK_RECORD(CostBar, cost, elite, plain, totalHeight, eliteHeight, plainHeight)

struct ColorBar {
  std::int64_t color = 0, count = 0;
  double height = 0;
};
ZYRK_RECORD(ColorBar, color, count, height)

struct DeckTotalsView {
  std::int64_t life = 0;
  std::string hit, rating;
};
ZYRK_RECORD(DeckTotalsView, life, hit, rating)

struct DeckStatistics {
  DeckSummaryView summary;
  std::vector<CostBar> costChart;
  std::vector<ColorBar> colorChart;
  DeckTotalsView totals;
  // Draw odds above each card of the main list: "89% / 50% / 11%".
  std::vector<std::pair<std::string, std::string>> odds;
};
ZYRK_RECORD(DeckStatistics, summary, costChart, colorChart, totals, odds)

struct PrintTypes {
  static constexpr std::array kValues{"1", "2", "3"};
};
struct PrintForm {
  std::string title, date, surname, name, city;
  Choice<PrintTypes> type;
};
ZYRK_RECORD(PrintForm, title, date, surname, name, city, type)

// One deck of the deck list as its tile shows it.
struct CountTones {
  static constexpr std::array kValues{"plain", "amber", "red"};
};
struct DeckTile {
  std::int64_t position = 0;
  std::string name;
  std::vector<std::string> tags;
  std::vector<std::int64_t> colors;
  std::int64_t main = 0, side = 0;
  Choice<CountTones> tone;
};
ZYRK_RECORD(DeckTile, position, name, tags, colors, main, side, tone)

// The deck builder: one line of the deck column (a card group of the main list or side).
struct DeckLineView {
  std::string id, name, cost;
  std::int64_t count = 0, color = 0, rarity = 0;
  bool tooMany = false, banned = false, missing = false, elite = false, unique = false;
};
ZYRK_RECORD(DeckLineView, id, name, cost, count, color, rarity, tooMany, banned, missing, elite, unique)

// A picture of the detailed view: a card group in the deck's own order, with its draw odds.
struct DeckPictureView {
  std::string id;
  std::int64_t count = 0;
  std::string odds;
};
ZYRK_RECORD(DeckPictureView, id, count, odds)

// The selected deck as the deck builder shows it; position -1 when no deck is selected.
struct DeckBuilderView {
  std::int64_t position = -1;
  std::string name;
  std::vector<std::string> tags;
  std::int64_t order = 0;
  std::string orderLabel;
  bool detailed = false, sideMode = false;
  std::vector<DeckLineView> main, side;
  std::int64_t spacing = 0;
  DeckStatistics statistics;
  std::vector<DeckPictureView> pictures, sidePictures;
  // The main list as stored: the filter panel leaves these cards out of a pool.
  std::vector<std::string> cards;
};
ZYRK_RECORD(DeckBuilderView, position, name, tags, order, orderLabel, detailed, sideMode, main, side, spacing,
            statistics, pictures, sidePictures, cards)

// What a click on a card of the deck builder's grid does: to the current list (the side in
// side mode) or to the other one.
struct GridEdits {
  static constexpr std::array kValues{"add", "remove", "addOther", "removeOther"};
};
using GridEdit = Choice<GridEdits>;

// The marks a placed card of the deal table carries (screen state, not stored).
struct SlotMarks {
  bool tapped = false, flipped = false;
};
ZYRK_RECORD(SlotMarks, tapped, flipped)

struct DealOrders {
  static constexpr std::array kValues{"asis", "cost", "color", "rarity", "number"};
};
struct CrystalTurn {
  std::int64_t gold = 0, silver = 0;
};
ZYRK_RECORD(CrystalTurn, gold, silver)

struct CrystalsView {
  std::vector<std::int64_t> elements;
  CrystalTurn first, second;
  std::string rating;
};
ZYRK_RECORD(CrystalsView, elements, first, second, rating)

struct DealView {
  std::optional<std::int64_t> deckId;
  std::string deckName;
  std::int64_t mulligan = 0;
  Choice<DealOrders> order;
  std::string orderLabel;
  std::vector<DeckLineView> hand, rest;
  // How much the hand list tightens: 0, 1 above 21 lines, 2 above 25.
  std::int64_t spacing = 0;
  std::vector<std::optional<std::string>> field;
  std::vector<bool> breaks;
  std::vector<SlotMarks> marks;
  CrystalsView crystals;
  std::vector<std::vector<StatLine>> statistics;
};
ZYRK_RECORD(DealView, deckId, deckName, mulligan, order, orderLabel, hand, rest, spacing, field, breaks, marks,
            crystals, statistics)

struct MarkKinds {
  static constexpr std::array kValues{"tapped", "flipped"};
};

struct DealSources {
  static constexpr std::array kValues{"deal", "deck"};
};

struct DraftMenu {
  std::vector<std::string> desktop, mobile;
  bool replayButton = false;
};
ZYRK_RECORD(DraftMenu, desktop, mobile, replayButton)

struct DraftVariants {
  static constexpr std::array kValues{"draft", "siled"};
};
struct DraftModes {
  static constexpr std::array kValues{"1", "", "2"};
};
struct DraftMethods {
  static constexpr std::array kValues{"motd", "motd2", "halvor"};
};
struct OnlineModes {
  static constexpr std::array kValues{"join", "create", "referee"};
};
struct DraftGrids {
  static constexpr std::array kValues{"booster", "draftdeck", "deck", "side"};
};

struct LimitedOption {
  std::string value, label;
};
ZYRK_RECORD(LimitedOption, value, label)

// The setup form as it stands: values, what each select offers and what may be pressed.
struct LimitedSetup {
  Choice<DraftVariants> variant;
  Choice<DraftModes> mode;
  Choice<DraftMethods> method;
  bool botsShown = true, setsShown = true;
  std::int64_t bots = 0, botsMin = 0, botsMax = 15;
  bool noBotsNote = false;
  std::vector<LimitedOption> methods, sets;
  std::vector<std::string> setSlots;  // one per select: four for a draft, six for sealed
  bool testingOffered = false, testing = false;
  bool canContinue = false, canStart = false;
  // The online block: shown for a draft or while a room is active.
  bool onlineShown = true, roomActive = false, guest = false;
  Choice<OnlineModes> onlineMode;
  std::string name;
};
ZYRK_RECORD(LimitedSetup, variant, mode, method, botsShown, setsShown, bots, botsMin, botsMax, noBotsNote, methods,
            sets, setSlots, testingOffered, testing, canContinue, canStart, onlineShown, roomActive, guest, onlineMode,
            name)

// A card of the limited tables with its learning-mode score ("" without one).
struct LimitedCard {
  std::string id, label;
};
ZYRK_RECORD(LimitedCard, id, label)

// The drafting or deck-building table.
struct LimitedTable {
  std::vector<LimitedCard> booster;  // in the order shown
  bool onBreak = false, waiting = false, labels = false, faceDown = false;
  std::int64_t picks = 0;              // sent back with a pick, so a stale click takes nothing
  std::vector<std::string> thinking;   // the computer seats, named while they pick
  std::vector<LimitedCard> own, side;  // own: the picks, or the deck on view
  bool ownDeck = true;
  std::int64_t lookAt = -1;        // the other seat whose deck is on view
  std::vector<std::string> decks;  // the deck selector after "Моя колода"
  std::string deckLabel;           // the selector's summary
  DeckStatistics statistics;
  bool charts = true;
  bool saveTournament = false, replayButton = false;
  bool draftLog = false;         // the draft has a log to review
  std::vector<std::string> key;  // the tournament key in two lines
};
ZYRK_RECORD(LimitedTable, booster, onBreak, waiting, labels, faceDown, picks, thinking, own, side, ownDeck, lookAt,
            decks, deckLabel, statistics, charts, saveTournament, replayButton, draftLog, key)

struct LimitedSizes {
  std::int64_t booster = 180, draftdeck = 130, deck = 160, side = 130;
};
ZYRK_RECORD(LimitedSizes, booster, draftdeck, deck, side)

// The limited screen: the setup form at step 0, a table at steps 4 and 5, nothing between.
struct LimitedView {
  std::int64_t step = 0;
  bool draft = true;
  std::string title;
  DraftMenu menu;
  LimitedSizes sizes;
  Omittable<LimitedSetup> setup;
  Omittable<LimitedTable> table;
  bool reviewing = false;  // a draft log is open for review
};
ZYRK_RECORD(LimitedView, step, draft, title, menu, sizes, setup, table, reviewing)

// A limited-flow step: what the screen does besides showing the new view.
struct DraftAnswer {
  bool clearToasts = false;
  Omittable<std::string> toast;
  LimitedView view;
};
ZYRK_RECORD(DraftAnswer, clearToasts, toast, view)

// One log's pick in the review: the booster as offered, the card taken and by whom, the model's
// best card, and the pool before the pick.
struct ReviewEntry {
  std::string taken, best, score;
  bool byBot = false;
  std::vector<std::string> booster, pool;
};
ZYRK_RECORD(ReviewEntry, taken, best, score, byBot, booster, pool)

// A pick position ("Бустер 1, пик 2") with every open log's pick there (null where a log has none).
struct ReviewPick {
  std::string label;
  std::vector<std::optional<ReviewEntry>> entries;
  bool agreed = false;
};
ZYRK_RECORD(ReviewPick, label, entries, agreed)

// The open draft logs: their names, the picks side by side and, for several, how often they
// agreed; own: the current event's log, which can be saved.
struct DraftReview {
  std::vector<std::string> names;
  std::vector<ReviewPick> picks;
  std::string agreement;
  bool own = false;
};
ZYRK_RECORD(DraftReview, names, picks, agreement, own)

struct DraftSorts {
  static constexpr std::array kValues{"color", "cost", "rarity"};
};
struct DraftLists {
  static constexpr std::array kValues{"deck", "side", "look", "booster"};
};

struct RoomRoles {
  static constexpr std::array kValues{"host", "guest"};
};
struct RoomPhases {
  static constexpr std::array kValues{"lobby", "drafting", "finished"};
};
struct RoomConnections {
  static constexpr std::array kValues{"none", "connecting", "connected", "failed"};
};
struct RoomServers {
  static constexpr std::array kValues{"internet", "local"};
};
struct RosterSeat {
  std::int64_t seat = 0;
  std::string name;
  bool bot = false, connected = false, isHost = false, referee = false;
};
ZYRK_RECORD(RosterSeat, seat, name, bot, connected, isHost, referee)

struct RoomPlayer {
  std::int64_t seat = 0;
  std::string name;
  bool picked = false, online = false, bot = false, referee = false;
};
ZYRK_RECORD(RoomPlayer, seat, name, picked, online, bot, referee)

struct RoomView {
  bool active = false;
  std::optional<Choice<RoomRoles>> role;
  std::string roomKey;
  Choice<RoomPhases> phase;
  std::vector<RosterSeat> roster;
  std::vector<RoomPlayer> players;
  std::int64_t bots = 0, total = 0, mySeat = 0, deadline = 0, round = 0;
  std::optional<std::string> error;
  bool connecting = false, hostGone = false, onBreak = false;
  std::int64_t breakReadyCount = 0, breakTotal = 0;
  bool paused = false;
  std::int64_t pausedRemainMs = 0;
  // The host's start condition, and whether the host conducts without playing.
  bool canStart = false, referee = false;
  // Why the host cannot start, shown beside the button.
  std::optional<std::string> startBlock;
  // The link to the relay: one state at a time ("failed" comes with the error).
  Choice<RoomConnections> connection;
  // A room on this computer: the address friends join at and the invitation link to copy.
  std::optional<std::string> inviteAddress, inviteLink;
  // How friends outside the home network reach the room: the port on the router, or why not.
  std::optional<std::string> inviteNote;
};
ZYRK_RECORD(RoomView, active, role, roomKey, phase, roster, players, bots, total, mySeat, deadline, round, error,
            connecting, hostGone, onBreak, breakReadyCount, breakTotal, paused, pausedRemainMs, canStart, referee,
            startBlock, connection, inviteAddress, inviteLink, inviteNote)

// The online block's server: the relay on the Internet, or a room on this computer (a host) or
// on a friend's computer at an address (a player); the error of the last choice.
struct RoomServerView {
  Choice<RoomServers> server;
  std::string friendAddress;
  std::optional<std::string> error;
};
ZYRK_RECORD(RoomServerView, server, friendAddress, error)

// The settings popup's relay address ("" for the built-in one) and why a typed one was refused.
struct RelayAddressView {
  std::string address, builtIn;
  std::optional<std::string> error;
};
ZYRK_RECORD(RelayAddressView, address, builtIn, error)

struct ClockStyles {
  static constexpr std::array kValues{"normal", "urgent", "paused"};
};
// The players bar's clock as it stands now.
// Scanner.*: the QR scanner's cameras; the page opens them, the host decides.
struct CameraCapabilities {
  std::vector<std::string> facingModes;
  std::optional<double> minFocusDistance, maxWidth;
};
ZYRK_RECORD(CameraCapabilities, facingModes, minFocusDistance, maxWidth)

struct CameraDevice {
  std::string deviceId, label;
};
ZYRK_RECORD(CameraDevice, deviceId, label)

// The listed cameras ranked; those to open briefly first (none when all are known); the one
// "Другая камера" opens; whether the stored camera is among them.
struct CameraPlan {
  std::vector<std::string> order, probe;
  std::string next;
  bool storedListed = false;
};
ZYRK_RECORD(CameraPlan, order, probe, next, storedListed)

// An opened camera: the focus mode to select ("" for none), whether a tap on the frame focuses
// (a single-shot focus is offered) and the hint lines.
struct CameraOpened {
  std::string focusMode;
  bool tapFocus = false;
  std::vector<std::string> hints;
};
ZYRK_RECORD(CameraOpened, focusMode, tapFocus, hints)

// A camera that did not open: the text shown, and whether to fall back to another camera.
struct CameraFailure {
  std::string text;
  bool refused = false, missing = false;
};
ZYRK_RECORD(CameraFailure, text, refused, missing)

// Update.*: the newest build of the program for this machine, when the site offers one.
struct UpdateCandidate {
  std::string os, version, arch, url;
};
ZYRK_RECORD(UpdateCandidate, os, version, arch, url)

// Settings.*: the settings popup: the three options, the stores folder, testing mode and the
// installed test addons (file name and the name shown).
struct OtherOptions {
  static constexpr std::array kValues{"screenshot_size", "screenshot_quality", "collection_all_filters"};
};
using OtherOption = Choice<OtherOptions>;

struct AddonEntry {
  std::string file, name;
};
ZYRK_RECORD(AddonEntry, file, name)

struct SettingsView {
  bool largeScreenshot = false, betterQuality = false, allFilters = false;
  std::string storesDir;
  bool testing = false;
  std::vector<AddonEntry> addons;
};
ZYRK_RECORD(SettingsView, largeScreenshot, betterQuality, allFilters, storesDir, testing, addons)

// An addon installed or removed: whether the list changed, and whether the page reloads (it
// does when testing mode shows the addons' cards).
struct AddonChange {
  bool changed = false, reload = false;
};
ZYRK_RECORD(AddonChange, changed, reload)

// App.About: the about popup's texts that belong to the build.
struct AboutTexts {
  std::string site, developer, email, supporters, testers, publisher;
};
ZYRK_RECORD(AboutTexts, site, developer, email, supporters, testers, publisher)

struct RoomClock {
  bool shown = false;
  std::string text;
  Choice<ClockStyles> style;
};
ZYRK_RECORD(RoomClock, shown, text, style)

struct RoomBanners {
  std::optional<std::string> snapshotKey, guestKey;
};
ZYRK_RECORD(RoomBanners, snapshotKey, guestKey)

// Event payloads.
struct StoreValue {
  StoreName store;
  Json data;
};
ZYRK_RECORD(StoreValue, store, data)

// Collection entries that changed: id → the entry, or null when it is gone.
struct CollectionChange {
  std::vector<std::pair<std::string, Json>> entries;
};
ZYRK_RECORD(CollectionChange, entries)

// A change of the decks store's list of decks, as Array.prototype.splice: `removed` decks from
// `at` on give way to `decks`. tiles: those of the inserted decks that the deck list shows now
// (its search and tags hide the others); left out when they could not be made (the card
// database still loading).
struct DeckSplice {
  std::int64_t at = 0, removed = 0;
  std::vector<Json> decks;
  Omittable<std::vector<DeckTile>> tiles;
};
ZYRK_RECORD(DeckSplice, at, removed, decks, tiles)

// What an edit changed in the decks store: its splices in order, and the tag palette when it
// changed.
struct DecksChange {
  std::vector<DeckSplice> splices;
  Omittable<Json> tags;
};
ZYRK_RECORD(DecksChange, splices, tags)

struct SettingsGroupChange {
  std::string group;
  Json value;
};
ZYRK_RECORD(SettingsGroupChange, group, value)

struct ShownChange {
  FilterGroup group;
  ShownCards shown;
};
ZYRK_RECORD(ShownChange, group, shown)

struct FiguresChange {
  FilterGroup group;
  std::vector<ShownFigures> figures;
  ShownStatistics statistics;
};
ZYRK_RECORD(FiguresChange, group, figures, statistics)

inline constexpr Event<std::string> kDeepLink{"deeplink"};
inline constexpr Event<std::string> kStoreChanged{"store:changed"};
inline constexpr Event<StoreValue> kStoreValue{"store:value"};
inline constexpr Event<std::tuple<Json, Json, Json>> kRefresh{"refresh"};
inline constexpr Event<std::string> kMenu{"menu"};
inline constexpr Event<FileDropPayload> kFileDrop{"file-drop"};
inline constexpr Event<bool> kFileDrag{"file-drag"};
inline constexpr Event<CollectionChange> kCollectionChanged{"collection:changed"};
inline constexpr Event<DecksChange> kDecksChanged{"decks:changed"};
inline constexpr Event<SettingsGroupChange> kSettingsGroup{"settings:group"};
inline constexpr Event<ShownChange> kCardsShown{"cards:shown"};
inline constexpr Event<FiguresChange> kCardsFigures{"cards:figures"};
inline constexpr Event<Json> kStartDraft{"start-draft"};
inline constexpr Event<RoomView> kRoomView{"room:view"};
inline constexpr Event<DraftAnswer> kDraftEffects{"draft:effects"};
// A draft log was opened from a file: the limited screen shows the review.
inline constexpr Event<DraftReview> kDraftReview{"draft:review"};
// Input from outside was imported: the page opens this screen.
inline constexpr Event<std::string> kImportOpen{"import:open"};
// A message for the user that no call answers (a store that could not be written).
inline constexpr Event<std::string> kNotice{"notice"};
// The update check's new result: a newer build (the notice may show), or none.
inline constexpr Event<std::optional<UpdateCandidate>> kUpdate{"update"};

// Every event, for the page protocol's description.
template <class Visit>
void visitEvents(Visit&& visit) {
  visit(kDeepLink);
  visit(kStoreChanged);
  visit(kStoreValue);
  visit(kRefresh);
  visit(kMenu);
  visit(kFileDrop);
  visit(kFileDrag);
  visit(kCollectionChanged);
  visit(kDecksChanged);
  visit(kSettingsGroup);
  visit(kCardsShown);
  visit(kCardsFigures);
  visit(kStartDraft);
  visit(kRoomView);
  visit(kDraftEffects);
  visit(kDraftReview);
  visit(kImportOpen);
  visit(kNotice);
  visit(kUpdate);
}

// Where app services raise events; the host hands them to the page.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emitEvent(const char* name, Json data) = 0;

  // An event already written as JSON text; the default reads it back.
  virtual void emitEventText(const char* name, const std::string& text) { emitEvent(name, Json::parse(text)); }

  template <class T>
  void raise(const Event<T>& event, const T& payload) {
    emitEvent(event.name, write(payload));
  }

  // "store:value" written straight from the store's document: a StoreValue would copy it twice on
  // the way, which for a collection of a million entries stalls the window for seconds.
  void raiseStoreValue(const StoreName& store, const Json& data) {
    emitEventText(kStoreValue.name, R"({"store":)" + write(store).dump() + R"(,"data":)" +
                                        data.dump(-1, ' ', false, Json::error_handler_t::replace) + "}");
  }
};

}  // namespace zyrk::app::protocol
