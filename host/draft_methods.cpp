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
  bridge.handleWithCards("Draft", "Begin", library, [&d](Cards cards) { return d.begin(cards); });
  bridge.handleWithCards("Draft", "Pick", library,
                         [&d](Cards cards, std::int64_t index) { return d.pick(index, cards); });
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
  bridge.handle("Draft", "SetTitle", [&d](std::string title) { d.setTitle(std::move(title)); });
  bridge.handle("Draft", "SetTesting", [&d](bool on) { return d.setTesting(on); });
  bridge.handleWithCards("Draft", "Scores", library,
                         [&d](Cards cards, std::vector<std::string> ids) { return d.scores(ids, cards); });
  bridge.handle("Draft", "SaveDeck", [&d] { return d.saveDeck(); });
  bridge.handleWithCards(
      "Draft", "NewTournament", library,
      [&d](Shared cards, protocol::Done<std::optional<Answer>> done) { d.newTournament(std::move(cards), done); });
  bridge.handle("Draft", "SaveTournament", [&d](protocol::Done<bool> done) { d.saveTournament(done); });
  bridge.handleWithCards("Draft", "NewGame", library,
                         [&d](Shared cards, protocol::Done<Answer> done) { d.newGame(std::move(cards), done); });
  bridge.handleWithCards("Draft", "LoadFile", library, [&d](Shared cards, protocol::Done<std::optional<Answer>> done) {
    d.loadFile(std::move(cards), done);
  });
}

}  // namespace zyrk::host
