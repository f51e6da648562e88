// Draft.*: the limited flow, its files and the deck title.
#include "bridge_methods.h"

namespace zyrk::host {

void registerDraftMethods(Bridge& bridge, app::Program& program) {
  app::DraftService& d = program.draft;
  const app::CardLibrarySource& library = program.cardLibrary;
  using Cards = const app::CardLibrary&;
  using Shared = std::shared_ptr<const app::CardLibrary>;
  using Answer = protocol::DraftAnswer;
  bridge.handleWithCards("Draft", "Open", library, [&d](Cards cards) { return d.open(cards); });
  bridge.handleWithCards("Draft", "View", library, [&d](Cards cards) { return d.view(cards); });
  bridge.handleWithCards("Draft", "Begin", library, [&d](Cards cards) { return d.begin(cards); });
  bridge.handleWithCards("Draft", "Pick", library,
                         [&d](Cards cards, std::int64_t index, std::string card, std::int64_t picks) {
                           return d.pick(index, card, picks, cards);
                         });
  bridge.handleWithCards("Draft", "Continue", library, [&d](Cards cards) { return d.continueAfterBreak(cards); });
  bridge.handleWithCards("Draft", "Replay", library,
                         [&d](Cards cards, core::Json boosters) { return d.replay(boosters, cards); });
  bridge.handleWithCards("Draft", "Stop", library, [&d](Cards cards) { return d.stop(cards); });
  bridge.handleWithCards("Draft", "ContinuePrevious", library, [&d](Cards cards) { return d.continuePrevious(cards); });
  bridge.handleWithCards("Draft", "ToSide", library,
                         [&d](Cards cards, std::int64_t index) { return d.toSide(index, cards); });
  bridge.handleWithCards("Draft", "ToDeck", library,
                         [&d](Cards cards, std::int64_t index) { return d.toDeck(index, cards); });
  bridge.handleWithCards("Draft", "AllToDeck", library, [&d](Cards cards) { return d.allToDeck(cards); });
  bridge.handleWithCards("Draft", "AllToSide", library, [&d](Cards cards) { return d.allToSide(cards); });
  bridge.handleWithCards("Draft", "Sort", library, [&d](Cards cards, protocol::Choice<protocol::DraftSorts> order) {
    return d.sort(order.value, cards);
  });
  bridge.handleWithCards("Draft", "Reorder", library,
                         [&d](Cards cards, protocol::Choice<protocol::DraftLists> list, std::int64_t from,
                              std::int64_t to) { return d.reorder(list.value, from, to, cards); });
  bridge.handleWithCards("Draft", "LookAt", library,
                         [&d](Cards cards, std::optional<std::int64_t> seat) { return d.lookAt(seat, cards); });
  bridge.handleWithCards(
      "Draft", "SetVariant", library,
      [&d](Cards cards, protocol::Choice<protocol::DraftVariants> v) { return d.setVariant(v.value, cards); });
  bridge.handleWithCards("Draft", "SetMode", library, [&d](Cards cards, protocol::Choice<protocol::DraftModes> mode) {
    return d.setMode(mode.value, cards);
  });
  bridge.handleWithCards("Draft", "SetBots", library,
                         [&d](Cards cards, std::int64_t bots) { return d.setBots(bots, cards); });
  bridge.handleWithCards(
      "Draft", "SetMethod", library,
      [&d](Cards cards, protocol::Choice<protocol::DraftMethods> method) { return d.setMethod(method.value, cards); });
  bridge.handleWithCards("Draft", "SetSlot", library, [&d](Cards cards, std::int64_t slot, std::string setId) {
    return d.setSlot(slot, setId, cards);
  });
  bridge.handleWithCards(
      "Draft", "SetOnlineMode", library,
      [&d](Cards cards, protocol::Choice<protocol::OnlineModes> mode) { return d.setOnlineMode(mode.value, cards); });
  bridge.handleWithCards("Draft", "SetName", library,
                         [&d](Cards cards, std::string name) { return d.setName(name, cards); });
  bridge.handle("Draft", "Zoom", [&d](protocol::Choice<protocol::DraftGrids> grid, std::int64_t delta) {
    return d.zoom(grid.value, delta);
  });
  bridge.handle("Draft", "SetTitle", [&d](std::string title) { d.setTitle(std::move(title)); });
  bridge.handle("Draft", "SetTesting", [&d](bool on) { return d.setTesting(on); });
  bridge.handleWithCards("Draft", "ExportTabletop", library,
                         [&d](Cards cards, protocol::Done<bool> done) { d.exportTabletop(cards, done); });
  bridge.handleWithCards("Draft", "SaveImage", library, [&d](Shared cards, bool clipboard, protocol::Done<bool> done) {
    d.saveImage(clipboard, std::move(cards), done);
  });
  bridge.handle("Draft", "SaveDeck", [&d] { return d.saveDeck(); });
  bridge.handleWithCards(
      "Draft", "NewTournament", library,
      [&d](Shared cards, protocol::Done<std::optional<Answer>> done) { d.newTournament(std::move(cards), done); });
  bridge.handle("Draft", "SaveTournament", [&d](protocol::Done<bool> done) { d.saveTournament(done); });
  bridge.handleWithCards("Draft", "NewGame", library,
                         [&d](Shared cards, protocol::Done<Answer> done) { d.newGame(std::move(cards), done); });
  bridge.handle("Draft", "Review", [&d] { return d.review(); });
  bridge.handle("Draft", "ReviewView", [&d] { return d.reviewView(); });
  bridge.handle("Draft", "CloseReview", [&d] { d.closeReview(); });
  bridge.handle("Draft", "SaveLog", [&d](protocol::Done<bool> done) { d.saveLog(done); });
  bridge.handleWithCards("Draft", "AddLog", library,
                         [&d](Shared cards, protocol::Done<std::optional<protocol::DraftReview>> done) {
                           d.addLogFile(std::move(cards), done);
                         });
  bridge.handleWithCards("Draft", "LoadFile", library, [&d](Shared cards, protocol::Done<std::optional<Answer>> done) {
    d.loadFile(std::move(cards), done);
  });
}

}  // namespace zyrk::host
