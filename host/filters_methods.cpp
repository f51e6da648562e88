// Filters.*: the filter panels' option groups and the cards they show.
#include "bridge_methods.h"

namespace zyrk::host {

void registerFiltersMethods(Bridge& bridge, app::Program& program) {
  app::FiltersService& f = program.filters;
  using Group = protocol::FilterGroup;
  bridge.handle("Filters", "Toggle", [&f](Group group, std::string member, std::string value, bool on) {
    return f.toggle(group, member, value, on);
  });
  bridge.handle("Filters", "Fold",
                [&f](Group group, std::string section, bool open) { return f.fold(group, section, open); });
  bridge.handle("Filters", "Order", [&f](Group group, std::string order) { return f.order(group, order); });
  bridge.handle("Filters", "Zoom", [&f](Group group, std::int64_t delta) { return f.zoom(group, delta); });
  bridge.handle("Filters", "Set",
                [&f](Group group, std::string member, core::Json value) { return f.set(group, member, value); });
  bridge.handleWithCards("Filters", "Reset", program.cardLibrary,
                         [&f](const app::CardLibrary& cards, Group group) { return f.reset(group, cards); });
  bridge.handle("Filters", "Pool", [&f](Group group, bool on, std::string name, std::vector<std::string> ids) {
    return f.pool(group, on, name, ids);
  });
  bridge.handle("Filters", "Shown", [&f](Group group) { return f.shown(group); });
  bridge.handle("Filters", "Watch", [&f](Group group, bool on) { f.watch(group, on); });
  // The deck the deck builder shows: pool mode leaves its cards out.
  bridge.handle("Filters", "SetCurrentDeck", [&f](std::vector<std::string> ids) { f.setCurrentDeck(std::move(ids)); });
  bridge.handleWithCards("Filters", "Values", program.cardLibrary,
                         [&f](const app::CardLibrary& cards) { return f.values(cards); });
}

}  // namespace zyrk::host
