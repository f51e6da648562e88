#include "decks/deck_column.h"

#include <algorithm>
#include <unordered_map>

namespace zyrk::core::deck_column {

int orderIndex(const Json& options) {
  const auto it = options.is_object() ? options.find("order") : options.end();
  if (it == options.end() || !it->is_number_integer()) return 0;
  const auto value = it->get<std::int64_t>();
  return value >= 0 && value < static_cast<std::int64_t>(kOrders.size()) ? static_cast<int>(value) : 0;
}

int nextOrder(int index) {
  return (std::clamp(index, 0, static_cast<int>(kOrders.size()) - 1) + 1) % static_cast<int>(kOrders.size());
}

std::vector<Line> lines(const std::vector<std::string>& list, const std::vector<std::string>& main,
                        const std::vector<std::string>& side, const CardList& cards, std::string_view order) {
  std::unordered_map<std::string_view, int> copies;
  for (const auto* ids : {&main, &side}) {
    for (const std::string& id : *ids) ++copies[id];
  }
  std::vector<Line> out;
  for (CardGroup& group : groupCards(list, cards, order)) {
    const int limit = group.card && group.card->horde ? 6 : 3;
    const bool tooMany = group.card && copies[group.id] > limit;
    out.push_back({std::move(group), tooMany});
  }
  return out;
}

int spacing(std::size_t groups) {
  return groups > 25 ? 2 : groups > 21 ? 1 : 0;
}

std::string baseId(const std::string& id, const CardList& cards) {
  const CardRecord* card = cards.cardById(id);
  return card && card->altto ? *card->altto : id;
}

}  // namespace zyrk::core::deck_column
