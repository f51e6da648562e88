#pragma once

#include <QByteArray>
#include <QObject>
#include <optional>
#include <string>

#include "card_data.h"
#include "card_library.h"
#include "common/random.h"
#include "deck_service.h"
#include "dialogs.h"
#include "limited/draft_flow.h"
#include "limited/draft_log.h"
#include "limited/draft_setup.h"
#include "protocol.h"
#include "store_cache.h"

namespace zyrk::app {

// What the limited flow needs of the current online room.
class RoomLink {
 public:
  virtual ~RoomLink() = default;
  // An online room is current: picks go to it.
  virtual bool active() const = 0;
  virtual void pick(std::size_t index, const std::string& card) = 0;
  // Leaving the limited game leaves its room too (a host forgets its snapshot).
  virtual void leave() = 0;
  // A hosted-room snapshot or a guest key is stored while no room is current.
  virtual bool stored() const = 0;
  // The room as the setup form counts seats.
  virtual core::draft::SetupRoom setupRoom() const { return {.active = active(), .humans = active() ? 1 : 0}; }
  // The setup's settings changed: a hosted room in its lobby takes them.
  virtual void settingsChanged(const core::Json& /*options*/) {}
  // "Новый турнир" ended a tournament: a hosted room whose draft finished opens its lobby again.
  virtual void tournamentEnded() {}
};

// The draft and sealed flow over the stored "draft_options" group, its files and the deck title.
// Every step writes the group when it changed and answers what the screen does besides.
class DraftService : public QObject {
  Q_OBJECT
 public:
  using Answer = protocol::DraftAnswer;

  DraftService(StoreCache& stores, DeckService& decks, protocol::EventSink& events, services::Dialogs* dialogs,
               services::CardData* cardData, QObject* parent = nullptr);
  void setRoom(RoomLink* link) { room = link; }

  Answer open(const CardLibrary& cards);
  // The screen as it stands, for a change it did not ask for.
  protocol::LimitedView view(const CardLibrary& cards) const;
  Answer begin(const CardLibrary& cards);
  // The card at index of the booster as shown; picks is what the screen showed of one's own
  // picks, so that a double click or a click on a booster just passed on takes nothing.
  Answer pick(std::int64_t index, const std::string& card, std::int64_t picks, const CardLibrary& cards);
  Answer continueAfterBreak(const CardLibrary& cards);
  // The "start-draft" event's file, or the stored boosters when none is given.
  Answer replay(const std::optional<core::Json>& boosters, const CardLibrary& cards);
  Answer stop(const CardLibrary& cards);
  Answer continuePrevious(const CardLibrary& cards);
  Answer toSide(std::int64_t index, const CardLibrary& cards);
  Answer toDeck(std::int64_t index, const CardLibrary& cards);
  Answer allToDeck(const CardLibrary& cards);
  Answer allToSide(const CardLibrary& cards);
  Answer sort(const std::string& order, const CardLibrary& cards);
  // list: "deck", "side", "look" (the deck on view) or "booster" (its order on screen only, kept
  // until its cards change).
  Answer reorder(const std::string& list, std::int64_t from, std::int64_t to, const CardLibrary& cards);
  // Another seat's deck, or one's own (nothing); the title follows.
  Answer lookAt(std::optional<std::int64_t> seat, const CardLibrary& cards);

  // The setup form's selects.
  Answer setVariant(const std::string& variant, const CardLibrary& cards);
  Answer setMode(const std::string& mode, const CardLibrary& cards);
  Answer setBots(std::int64_t bots, const CardLibrary& cards);
  Answer setMethod(const std::string& method, const CardLibrary& cards);
  Answer setSlot(std::int64_t slot, const std::string& setId, const CardLibrary& cards);
  // The online block: the role and the player's name (at most 24 characters).
  Answer setOnlineMode(const std::string& mode, const CardLibrary& cards);
  Answer setName(const std::string& name, const CardLibrary& cards);
  // Shift+wheel over one of the four grids.
  bool zoom(const std::string& grid, std::int64_t delta);

  void setTitle(std::string text) { title = std::move(text); }
  // The testing composition can be asked for only in the testing mode.
  bool setTesting(bool on);
  // "Сохранить" / "Раздать колоду": the game's deck at the front of the deck list, selected.
  bool saveDeck();

  // "Новый турнир": straight back to the setup when the game can be replayed, else confirmed.
  void newTournament(std::shared_ptr<const CardLibrary> cards, protocol::Done<std::optional<Answer>> done);
  // "Сохранить турнир": the tournament's boosters as they were dealt.
  void saveTournament(protocol::Done<bool> done);
  // "Сохранить в TTS": the deck on view with the pool and, after an online draft, its signature.
  void exportTabletop(const CardLibrary& cards, protocol::Done<bool> done);
  // "Сохранить в JPG": the deck on view as a picture, or copied to the clipboard.
  void saveImage(bool toClipboard, std::shared_ptr<const CardLibrary> cards, protocol::Done<bool> done);
  // A whole tournament saved as a file, then replayed (also when the save is cancelled).
  void newGame(std::shared_ptr<const CardLibrary> cards, protocol::Done<Answer> done);
  // "Загрузить драфт": a limited file replayed; nothing when cancelled, an error when unreadable.
  void loadFile(std::shared_ptr<const CardLibrary> cards, protocol::Done<std::optional<Answer>> done);

  // "Журнал драфта": the current event's log opened for review.
  std::expected<protocol::DraftReview, core::Error> review();
  // The open review, nothing when none is open.
  std::optional<protocol::DraftReview> reviewView() const;
  void closeReview() { reviewed.clear(); }
  // "Сохранить журнал": the current event's log as a ".vlkd" file.
  void saveLog(protocol::Done<bool> done);
  // "Добавить журнал": a ".vlkd" file chosen in the open dialog joins the review.
  void addLogFile(std::shared_ptr<const CardLibrary> cards, protocol::Done<std::optional<protocol::DraftReview>> done);
  // A ".vlkd" file opened or dropped joins the open review (or opens one); the page hears of it
  // as "draft:review". Refused with the reason when it does not read or is of other boosters.
  std::expected<protocol::DraftReview, core::Error> openLog(const std::string& name, const QByteArray& bytes,
                                                            const CardLibrary& cards);

  // An online room's event (start, booster, resume, finish, host_gone) changes the group; the
  // page hears of it as "draft:effects".
  void roomEvent(const core::Json& event, bool guest, const CardLibrary& cards);
  // A limited file opened or dropped: once the page has switched to the limited screen, its
  // boosters reach it 50 ms later as "start-draft". False when the file does not parse.
  bool deliverFile(const QByteArray& bytes);
  // The same for a file already read.
  void deliverLimited(core::Json file);

  // Today as the deck titles write it: "15-12-2026".
  static std::string today();

 private:
  // A finished tournament's pool kept as a deck before another takes its place; what the player
  // is told, or nothing when there was nothing to keep.
  std::optional<std::string> keepPool();
  std::optional<std::string> keptNotice;  // said with the next draft's first booster
  using Step = std::function<core::draft::Effects(core::Json& options, const core::draft::Deps& deps)>;
  Answer run(const CardLibrary& cards, const Step& step);
  Answer answerOf(const core::Json& options, const core::draft::Effects& effects, const CardLibrary& cards) const;
  protocol::LimitedView viewOf(const core::Json& options, const CardLibrary& cards) const;
  protocol::LimitedTable tableOf(const core::Json& options, const CardLibrary& cards) const;
  core::draft::SetupRoom setupRoom() const { return room ? room->setupRoom() : core::draft::SetupRoom{}; }
  // The booster on screen in its shown order: indexes into the stored booster.
  std::vector<std::size_t> shownOrder(const core::Json& booster) const;
  // The deck on view and, on one's own deck, the side.
  std::pair<core::Json, core::Json> deckOnView(const core::Json& options) const;
  core::draft::Deps deps(const CardLibrary& cards);
  template <class Change>
  Answer edit(const CardLibrary& cards, Change change);

  StoreCache& stores;
  DeckService& decks;
  protocol::EventSink& events;
  services::Dialogs* dialogs;
  services::CardData* cardData;
  RoomLink* room = nullptr;
  // The seeded booster source of this run of the program, seeded from the clock.
  core::Mt19937Real random;
  std::string title;
  bool testing = false;
  bool onlineWaiting = false;  // a pick went to the room; the next booster comes from it
  // The booster's order on screen after a drag, and the cards it was made for.
  std::vector<std::size_t> boosterOrder;
  core::Json orderedBooster;
  // The logs open for review and their names; ownLog: the first is the current event's.
  struct ReviewedLog {
    std::string name;
    core::draft::DraftLog log;
  };
  std::vector<ReviewedLog> reviewed;
  bool ownLog = false;
  std::expected<protocol::DraftReview, core::Error> addLog(std::string name, core::draft::DraftLog log);
};

// A limited file's content, or why not (logged): "Файл драфта не прочитан: в нём не JSON." for a
// text that does not parse, or the bound it passes.
core::Result<core::Json> readLimitedFile(const QByteArray& bytes);

}  // namespace zyrk::app
