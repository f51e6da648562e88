#include "statistics_service.h"

#include "common/number_text.h"
#include "decks/grouping.h"
#include "decks/statistics.h"

namespace zyrk::app::statistics {

std::vector<std::vector<protocol::StatLine>> lines(const std::vector<std::vector<core::StatLine>>& groups) {
  std::vector<std::vector<protocol::StatLine>> out;
  for (const auto& group : groups) {
    auto& lines = out.emplace_back();
    for (const core::StatLine& line : group) lines.push_back({line.label, line.value});
  }
  return out;
}

std::vector<std::vector<protocol::StatLine>> selection(const std::vector<std::string>& ids, const CardLibrary& cards) {
  std::vector<const core::CardRecord*> records;
  for (const std::string& id : ids) {
    if (const core::CardRecord* card = cards.cards.cardById(id)) records.push_back(card);
  }
  return lines(core::selectionStatistics(records));
}

protocol::DeckStatistics deck(const std::vector<std::string>& main, const std::vector<std::string>& side,
                              const CardLibrary& library) {
  const core::CardList& cards = library.cards;
  protocol::DeckStatistics out;
  const core::DeckSummary summary = core::deckSummary(main, side, cards);
  out.summary = {.colors = {summary.colors.begin(), summary.colors.end()},
                 .elite = summary.elite,
                 .plain = summary.plain,
                 .mainCount = summary.mainCount,
                 .mainWarning = summary.mainWarning,
                 .sideCount = summary.sideCount,
                 .sideWarning = summary.sideWarning};
  for (const core::CostRow& row : core::costChart(main, cards))
    out.costChart.push_back({row.cost, row.elite, row.plain, row.totalHeight, row.eliteHeight, row.plainHeight});
  for (const core::ColorRow& row : core::colorChart(main, cards))
    out.colorChart.push_back({row.color, row.count, row.height});
  const core::DeckTotals totals = core::deckTotals(main, cards);
  out.totals = {
      totals.life,
      std::to_string(totals.hit[0]) + "-" + std::to_string(totals.hit[1]) + "-" + std::to_string(totals.hit[2]),
      core::toFixed(totals.rating, 1)};
  const int size = static_cast<int>(main.size());
  for (const core::CardGroup& group : core::groupCards(main, cards, "asis"))
    out.odds.emplace_back(group.id, core::drawOddsText(size, group.count));
  return out;
}

}  // namespace zyrk::app::statistics
