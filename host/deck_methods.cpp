// Decks.* and Statistics.*: the decks store, the deck selection, deck files and figures.
#include "bridge_methods.h"
#include "statistics_service.h"

namespace zyrk::host {

void registerDeckMethods(Bridge& bridge, app::Program& program) {
  app::DeckService& d = program.decks;
  const app::CardLibrarySource& library = program.cardLibrary;
  using Position = app::DeckService::Position;
  using Id = std::string;
  using Ids = std::vector<std::string>;
  bridge.handle("Decks", "Create", [&d] { return d.create(); });
  bridge.handle("Decks", "Duplicate", [&d](std::int64_t deck) { return d.duplicate(deck); });
  bridge.handle("Decks", "Delete", [&d](std::int64_t deck) { return d.remove(deck); });
  bridge.handle("Decks", "Rename", [&d](std::int64_t deck, std::string name) { return d.rename(deck, name); });
  bridge.handle("Decks", "SetTag",
                [&d](std::int64_t deck, std::string tag, bool on, bool only) { return d.setTag(deck, tag, on, only); });
  bridge.handle("Decks", "AddCard", [&d](Position deck, Id id) { return d.addCard(deck, id); });
  bridge.handle("Decks", "RemoveCard", [&d](Position deck, Id id) { return d.removeCard(deck, id); });
  bridge.handle("Decks", "AddSideCard", [&d](Position deck, Id id) { return d.addSideCard(deck, id); });
  bridge.handle("Decks", "RemoveSideCard", [&d](Position deck, Id id) { return d.removeSideCard(deck, id); });
  bridge.handle("Decks", "MoveToSide", [&d](Position deck, Id id) { return d.moveToSide(deck, id); });
  bridge.handle("Decks", "MoveToMain", [&d](Position deck, Id id) { return d.moveToMain(deck, id); });
  bridge.handle("Decks", "SetCount",
                [&d](Position deck, Id id, std::int64_t count) { return d.setCount(deck, id, count); });
  bridge.handle("Decks", "ReplaceLists",
                [&d](std::int64_t deck, Ids main, Ids side) { return d.replaceLists(deck, main, side); });
  bridge.handleWithCards("Decks", "ReorderMain", library,
                         [&d](const app::CardLibrary& cards, Position deck, std::int64_t from, std::int64_t to) {
                           return d.reorderMain(deck, from, to, cards);
                         });
  bridge.handleWithCards("Decks", "DropMissing", library,
                         [&d](const app::CardLibrary& cards, Position deck) { return d.dropMissing(deck, cards); });
  bridge.handle("Decks", "Undo", [&d] { return d.undo(); });
  bridge.handle("Decks", "Redo", [&d] { return d.redo(); });
  bridge.handle("Decks", "Found", [&d](std::string query) { return d.found(query); });
  bridge.handleWithCards("Decks", "Tiles", library,
                         [&d](const app::CardLibrary& cards, std::string query, std::vector<std::int64_t> positions) {
                           return d.tiles(query, std::move(positions), cards);
                         });
  bridge.handle("Decks", "Move", [&d](std::int64_t from, std::int64_t to) { return d.move(from, to); });
  bridge.handle("Decks", "Search", [&d](std::string query) { return d.setSearch(query); });
  bridge.handle("Decks", "TickFilterTag", [&d](std::string tag, bool on) { return d.tickFilterTag(tag, on); });
  bridge.handle("Decks", "SetTileSize", [&d](std::int64_t size) { return d.setTileSize(size); });
  bridge.handle("Decks", "Zoom", [&d](std::int64_t delta) { return d.zoom(delta); });
  bridge.handle("Decks", "RenamePaletteTag",
                [&d](std::int64_t index, std::string text) { return d.renamePaletteTag(index, text); });
  bridge.handle("Decks", "DeletePaletteTag", [&d](std::int64_t index) { return d.deletePaletteTag(index); });
  bridge.handle("Decks", "AppendPaletteTag", [&d] { return d.appendPaletteTag(); });
  bridge.handle("Decks", "TogglePaletteTag",
                [&d](std::int64_t deck, std::int64_t digit) { return d.togglePaletteTag(deck, digit); });
  bridge.handle("Decks", "New", [&d] { return d.createAndSelect(); });
  bridge.handle("Decks", "Remove",
                [&d](std::int64_t deck, bool ask, protocol::Done<bool> done) { d.removeAsking(deck, ask, done); });

  bridge.handle("Decks", "Select", [&d](Position deck) { d.select(deck); });
  bridge.handleWithCards("Decks", "Builder", library, [&d](const app::CardLibrary& cards) { return d.builder(cards); });
  bridge.handleWithCards(
      "Decks", "GridEdit", library,
      [&d](const app::CardLibrary& cards, Id id, app::protocol::GridEdit edit) { return d.gridEdit(id, edit, cards); });
  bridge.handleWithCards(
      "Decks", "GridSetCount", library,
      [&d](const app::CardLibrary& cards, Id id, std::int64_t count) { return d.gridSetCount(id, count, cards); });
  bridge.handle("Decks", "SetSideMode", [&d](bool on) { return d.setSideMode(on); });
  bridge.handle("Decks", "NextOrder", [&d] { return d.nextOrder(); });
  bridge.handle("Decks", "ZoomPictures", [&d](std::int64_t delta) { return d.zoomPictures(delta); });
  bridge.handle("Decks", "RenameFromBuilder", [&d](std::int64_t deck, std::string name, bool fromTitle) {
    return d.renameFromBuilder(deck, name, fromTitle);
  });
  bridge.handle("Decks", "ToggleDetailed", [&d](std::optional<bool> on) { return d.toggleDetailed(on); });
  bridge.handleWithCards("Decks", "SaveText", library,
                         [&d](const app::CardLibrary& cards, std::int64_t deck, protocol::Done<bool> done) {
                           d.saveText(deck, cards, done);
                         });
  bridge.handleWithCards("Decks", "LoadFile", library,
                         [&d](std::shared_ptr<const app::CardLibrary> cards, protocol::Done<bool> done) {
                           d.loadFile(std::move(cards), done);
                         });
  bridge.handleWithCards(
      "Decks", "ExportTabletop", library,
      [&d](const app::CardLibrary& cards, std::int64_t deck, std::optional<bool> withSide, protocol::Done<bool> done) {
        d.exportTabletop(deck, withSide.value_or(true), cards, done);
      });
  bridge.handleWithCards(
      "Decks", "SaveImage", library,
      [&d](std::shared_ptr<const app::CardLibrary> cards, std::int64_t deck, std::optional<bool> toClipboard,
           std::optional<std::string> order, std::optional<int> scale, protocol::Done<bool> done) {
        d.saveImage(deck, toClipboard.value_or(false), order, scale, std::move(cards), done);
      });
  bridge.handleWithCards("Decks", "Print", library,
                         [&d](const app::CardLibrary& cards, protocol::PrintForm form, std::vector<Position> decks,
                              protocol::Done<bool> done) { d.print(form, decks, cards, done); });
  bridge.handleWithCards("Decks", "CopyLink", library,
                         [&d](const app::CardLibrary& cards, std::int64_t deck) { return d.copyLink(deck, cards); });

  bridge.handleWithCards("Statistics", "Selection", library,
                         [](const app::CardLibrary& cards, Ids ids) { return app::statistics::selection(ids, cards); });
  bridge.handleWithCards("Statistics", "Deck", library, [](const app::CardLibrary& cards, Ids main, Ids side) {
    return app::statistics::deck(main, side, cards);
  });
}

}  // namespace zyrk::host
