#pragma once

#include <QByteArray>
#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "card_library.h"
#include "decks/deck_formats.h"
#include "decks/deck_list.h"
#include "decks/deck_store.h"
#include "decks/tabletop_export.h"
#include "dialogs.h"
#include "paths.h"
#include "protocol.h"
#include "store_cache.h"
#include "system.h"

namespace zyrk::app {

// A card group as a line of the deck screens' lists; card is null for an id no record has.
protocol::DeckLineView deckLineView(const std::string& id, const core::CardRecord* card, std::int64_t count,
                                    bool tooMany);

// The decks store's operations with the shared undo history, the selected deck and the deck
// files: text, tabletop export, deck pictures and the printed deck lists.
class DeckService : public QObject {
  Q_OBJECT
 public:
  using Position = std::optional<std::int64_t>;

  DeckService(StoreCache& stores, protocol::EventSink& events, const CardLibrarySource& library,
              const services::Paths& paths, services::Dialogs* dialogs, services::System* system,
              QObject* parent = nullptr);

  // Store edits; each answers whether the decks changed. A change is written and raised as
  // "decks:changed" with the decks it touched; no change, no write and no event. A card edit's
  // position may be nothing: the selected deck.
  bool create();
  bool duplicate(std::int64_t position);
  bool remove(std::int64_t position);
  bool rename(std::int64_t position, const std::string& name);
  // A tag ticked or unticked in the viewer; only: the deck keeps that tag alone.
  bool setTag(std::int64_t position, const std::string& tag, bool on, bool only);
  bool addCard(Position position, const std::string& id);
  bool removeCard(Position position, const std::string& id);
  bool addSideCard(Position position, const std::string& id);
  bool removeSideCard(Position position, const std::string& id);
  bool moveToSide(Position position, const std::string& id);
  bool moveToMain(Position position, const std::string& id);
  bool setCount(Position position, const std::string& id, std::int64_t count);
  bool replaceLists(std::int64_t position, const std::vector<std::string>& main, const std::vector<std::string>& side);
  bool reorderMain(Position position, std::int64_t from, std::int64_t to, const CardLibrary& cards);
  bool dropMissing(Position position, const CardLibrary& cards);
  bool undo();
  // Makes again what undo took back, until a new edit.
  bool redo();

  // The deck list: the positions of the decks found by a search text and the ticked tags of
  // "deal_options", and the tiles of some of them (the list asks for those in view, at most
  // kMaxTilesAsked at once; positions past that are left out).
  static constexpr std::size_t kMaxTilesAsked = 1000;
  std::vector<std::int64_t> found(const std::string& query) const;
  std::vector<protocol::DeckTile> tiles(const std::string& query, std::vector<std::int64_t> positions,
                                        const CardLibrary& cards) const;
  bool move(std::int64_t from, std::int64_t to);
  // The deck list's view in "deal_options": search text, ticked tags and tile size (kept between
  // 80 and 300; a zoom steps it).
  bool setSearch(const std::string& query);
  bool tickFilterTag(const std::string& tag, bool on);
  bool setTileSize(std::int64_t size);
  bool zoom(std::int64_t delta);
  // The tag palette; deleting also unticks the tag in the deck list's filter.
  bool renamePaletteTag(std::int64_t index, const std::string& text);
  bool deletePaletteTag(std::int64_t index);
  bool appendPaletteTag();
  bool togglePaletteTag(std::int64_t position, std::int64_t digit);
  // "+ Новая колода": a new empty deck first in the list, selected.
  bool createAndSelect();
  // Deletes a deck, after the confirmation unless ask is false; the selection is cleared.
  void removeAsking(std::int64_t position, bool ask, protocol::Done<bool> done);

  // The deck builder: the selected deck's column, pictures and figures.
  protocol::DeckBuilderView builder(const CardLibrary& cards) const;
  // A grid card added to or removed from the current list (the side in side mode) or the
  // other one, as its base print.
  bool gridEdit(const std::string& id, const protocol::GridEdit& edit, const CardLibrary& cards);
  // A digit over a grid card: its base print gets that many copies in the main list.
  bool gridSetCount(const std::string& id, std::int64_t count, const CardLibrary& cards);
  bool setSideMode(bool on);
  // The order button: the next of the five orders.
  bool nextOrder();
  // The detailed view's picture size, between 80 and 300.
  bool zoomPictures(std::int64_t delta);
  // The builder's name field renames the deck it shows to any text; the narrow layout's title
  // refuses a blank one. The deck is named by position: the edit may arrive after the builder
  // has closed and the selection is gone.
  bool renameFromBuilder(std::int64_t position, const std::string& name, bool fromTitle);
  // Messages for the user that no call answers (the deck image in the clipboard).
  void setNotifier(std::function<void(const std::string&)> notifier) { notify = std::move(notifier); }

  void select(Position position) { selectedDeck = position; }
  Position selected() const { return selectedDeck; }
  bool toggleDetailed(std::optional<bool> on);
  // The main list and side of a deck; nothing when there is no deck at the position.
  std::optional<core::DeckLists> lists(Position position) const;

  // "Сохранить колоду (txt)": the deck site's text of a deck.
  void saveText(std::int64_t position, const CardLibrary& cards, protocol::Done<bool> done);
  // A deck file's text: a tabletop object, else one of the deck texts; the reason when it cannot
  // be read or its deck passes the deck builder's bounds.
  static core::Result<core::DeckLists> readDeckFile(const std::string& text, bool tabletop, const CardLibrary& cards);
  // "Загрузить колоду": a text, tabletop or picture file becomes a new imported deck.
  void loadFile(std::shared_ptr<const CardLibrary> cards, protocol::Done<bool> done);
  // A deck as a tabletop saved object; the deal table exports the main list only.
  void exportTabletop(std::int64_t position, bool withSide, const CardLibrary& cards, protocol::Done<bool> done);
  // Any tabletop deck offered for saving as name + ".json".
  void saveTabletop(const std::string& name, const core::TabletopDeck& deck, const CardLibrary& cards,
                    protocol::Done<bool> done);
  // Where a deck picture goes and how large it is made.
  struct PictureTarget {
    bool toClipboard = false;
    // The deck builder's own picture: a copy is announced by a notice; other screens' copies by
    // a console line.
    bool deckBuilder = false;
    std::optional<int> scale;  // the screenshot size setting unless given
  };
  // The deck as a picture: saved as JPEG, or copied to the clipboard as PNG (a JPEG file when
  // the clipboard refuses). Painted off the GUI thread.
  // order: nothing for the deck builder's ("asis" in the detailed view, else the list order).
  void saveImage(std::int64_t position, bool toClipboard, const std::optional<std::string>& order,
                 std::optional<int> scale, std::shared_ptr<const CardLibrary> cards, protocol::Done<bool> done);
  // Any lists as a deck picture, grouped in order.
  void saveListImage(const std::string& name, const std::vector<std::string>& main,
                     const std::vector<std::string>& side, const std::string& order,
                     std::shared_ptr<const CardLibrary> cards, PictureTarget target, protocol::Done<bool> done);
  // The deal table's squad as a picture: the placed cards in slot order with their marks, named
  // after the deck with " (отряд)".
  void saveSquadImage(const std::string& name, const std::vector<std::optional<std::string>>& field,
                      const std::vector<protocol::SlotMarks>& marks, std::shared_ptr<const CardLibrary> cards,
                      PictureTarget target, protocol::Done<bool> done);
  // Makes a PDF of a written page file (the host's browser engine); done gets the PDF's bytes
  // or why there are none.
  using PdfMaker = std::function<void(const QString& pageFile, std::function<void(core::Result<QByteArray>)> done)>;
  void setPdfMaker(PdfMaker maker) { pdfMaker = std::move(maker); }
  // "Распечатать": the form and the three deck choices. The page opens in the browser; where no
  // browser can be started, a PDF of it is offered for saving ("Сохранить PDF"). done: true
  // when the page went to the browser or the PDF was saved, false when the save was cancelled.
  void print(const protocol::PrintForm& form, const std::vector<Position>& decks, const CardLibrary& cards,
             protocol::Done<bool> done);
  // "Скопировать ссылку": a deep link carrying the deck's name and deck code goes to the
  // clipboard; the reason when the deck code cannot carry the deck's cards.
  core::Result<bool> copyLink(std::int64_t position, const CardLibrary& cards);

  // An imported deck ("Импорт") at the front of the deck list, selected.
  void addImported(const core::DeckLists& lists, const std::string& fallbackName);
  // A deck picture read back: its cards by their pictures, else its QR code. done is called on
  // the GUI thread, with nothing when neither way gave a deck.
  void recognizePicture(const QByteArray& bytes, std::shared_ptr<const CardLibrary> cards,
                        std::function<void(std::optional<core::DeckLists>)> done);

 private:
  // Runs an edit of the decks store; when it changed something, writes the store and raises
  // what change() then names.
  template <class Edit, class Change>
  bool editDecks(Edit edit, Change change);
  // An edit of the one deck at a position, in place.
  template <class Edit>
  bool editDeck(std::optional<int> at, Edit edit);
  // The decks from `at` on, `inserted` of them, in place of `removed` decks, with their tiles.
  protocol::DeckSplice splice(std::int64_t at, std::int64_t removed, std::int64_t inserted) const;
  protocol::DecksChange replaced(std::int64_t at) const { return {.splices = {splice(at, 1, 1)}}; }
  protocol::DecksChange insertedFirst() const { return {.splices = {splice(0, 0, 1)}}; }
  // The new palette, and the decks at the touched positions.
  protocol::DecksChange paletteChanged(const std::vector<std::int64_t>& touched) const;
  // The deck list's search text and ticked tags as stored in "deal_options".
  core::deck_list::Filter listFilter() const;
  template <class Edit>
  bool editListView(Edit edit);
  const core::Json* deckAt(Position position) const;
  // One card of a picture: its group, its picture file and the deal table's marks.
  struct PictureCard {
    core::CodeGroup group;
    std::optional<QString> file;
    bool tapped = false, flipped = false;
  };
  PictureCard pictureCard(const core::CardRecord& card, int count, const core::CardConstants& constants) const;
  // Paints the picture off the GUI thread, then copies it or saves it as title + suffix ".jpg".
  void savePicture(const std::string& title, const std::string& suffix, std::vector<PictureCard> main,
                   std::vector<PictureCard> side, std::shared_ptr<const CardLibrary> cards, PictureTarget target,
                   protocol::Done<bool> done);
  Position orSelected(Position position) const { return position ? position : selectedDeck; }

  StoreCache& stores;
  protocol::EventSink& events;
  const CardLibrarySource& library;
  const services::Paths& paths;
  services::Dialogs* dialogs;
  services::System* system;
  core::DeckHistory history;
  core::DeckHistory undone;  // what undo took back, for redo
  Position selectedDeck;
  bool detailed = false;
  bool sideMode = false;
  std::function<void(const std::string&)> notify;
  PdfMaker pdfMaker;
};

}  // namespace zyrk::app
