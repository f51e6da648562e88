// Deal.*: the deal table; every call answers with the table as it now stands.
#include "bridge_methods.h"

namespace zyrk::host {

void registerDealMethods(Bridge& bridge, app::Program& program) {
  app::DealService& deal = program.deal;
  const app::CardLibrarySource& library = program.cardLibrary;
  using Cards = const app::CardLibrary&;
  bridge.handleWithCards("Deal", "Enter", library, [&deal](Cards cards) { return deal.enter(cards); });
  bridge.handleWithCards("Deal", "View", library, [&deal](Cards cards) { return deal.view(cards); });
  bridge.handleWithCards("Deal", "New", library, [&deal](Cards cards) { return deal.dealAnew(cards); });
  bridge.handleWithCards("Deal", "Mulligan", library, [&deal](Cards cards) { return deal.mulligan(cards); });
  bridge.handleWithCards("Deal", "Order", library, [&deal](Cards cards) { return deal.nextOrder(cards); });
  bridge.handleWithCards("Deal", "Place", library,
                         [&deal](Cards cards, protocol::Choice<protocol::DealSources> from, std::string id) {
                           return deal.place(from.value, id, cards);
                         });
  bridge.handleWithCards("Deal", "Return", library,
                         [&deal](Cards cards, std::int64_t slot) { return deal.returnToHand(slot, cards); });
  bridge.handleWithCards("Deal", "Swap", library,
                         [&deal](Cards cards, std::int64_t a, std::int64_t b) { return deal.swap(a, b, cards); });
  bridge.handleWithCards("Deal", "SavePicture", library,
                         [&deal](std::shared_ptr<const app::CardLibrary> cards, std::optional<bool> toClipboard,
                                 protocol::Done<bool> done) {
                           deal.savePicture(toClipboard.value_or(false), std::move(cards), std::move(done));
                         });
  bridge.handleWithCards("Deal", "Mark", library,
                         [&deal](Cards cards, std::int64_t slot, protocol::Choice<protocol::MarkKinds> mark) {
                           return deal.toggleMark(slot, mark, cards);
                         });
}

}  // namespace zyrk::host
