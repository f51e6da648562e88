/*
 * Computes the numbers shown for a selection of cards or a deck: averages and icon counts, the
 * summary line, chart rows with bar heights, totals and draw chances. The deck functions first
 * turn the id list into card records, one per copy, and then add up over them. The chances take
 * only list sizes and go through one hypergeometric sum, kept as an exact 128-bit fraction while
 * it fits and estimated with logarithms otherwise. Nothing is kept between calls.
 */
#include "decks/statistics.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "common/number_text.h"
#include "limited/pick_tables.h"

namespace zyrk::core {

namespace {

__extension__ typedef unsigned __int128 Wide;  // exact binomials of lists up to a few thousand cards

int iconCount(std::span<const CardRecord* const> records, std::string_view key) {
  return static_cast<int>(std::ranges::count_if(records, [key](const CardRecord* r) {
    return std::ranges::any_of(r->icons, [key](const auto& icon) { return icon.first == key; });
  }));
}

// Gives the value of the first icon with this name and 0 when there is none, so a card without the
// icon counts like one with value 0.
double iconValue(const CardRecord& record, std::string_view key) {
  for (const auto& [name, value] : record.icons) {
    if (name == key) return value;
  }
  return 0;
}

// Repeated ids give repeated pointers, so sums over the result count each copy. Ids the card list
// does not know are dropped, which can make the result shorter than the deck list.
std::vector<const CardRecord*> copiesOf(const std::vector<std::string>& ids, const CardList& cards) {
  std::vector<const CardRecord*> copies;
  copies.reserve(ids.size());
  for (const std::string& id : ids) {
    if (const CardRecord* card = cards.cardById(id)) copies.push_back(card);
  }
  return copies;
}

// C(n, k) exactly; nothing when it does not fit in 128 bits.
std::optional<Wide> binomial(int n, int k) {
  // Impossible choices must count as zero ways, because odds() asks for them. With 10 cards and 3
  // copies all 10 are drawn, and a = 1 would need 9 others out of 7.
  if (k < 0 || n < 0 || k > n) return Wide{0};
  k = std::min(k, n - k);
  Wide result = 1;
  for (int i = 1; i <= k; ++i) {
    Wide product;
    if (__builtin_mul_overflow(result, static_cast<Wide>(n - k + i), &product)) return std::nullopt;
    // The division leaves no remainder, since after step i the result is C(n - k + i, i). For C(5,
    // 2) the steps are 1 × 4 / 1 = 4 and 4 × 5 / 2 = 10. Dividing before multiplying would lose
    // this.
    result = product / static_cast<Wide>(i);
  }
  return result;
}

// lgamma(n + 1) is the logarithm of n!, so the factorials are subtracted as logarithms and only
// the final quotient is raised back, which keeps the huge factorials themselves out of the
// calculation.
long double binomialApprox(int n, int k) {
  if (k < 0 || n < 0 || k > n) return 0;
  return std::exp(std::lgamma(static_cast<long double>(n) + 1) - std::lgamma(static_cast<long double>(k) + 1) -
                  std::lgamma(static_cast<long double>(n - k) + 1));
}

// Carries either the exact fraction or the estimate: approx is filled only when exact stays empty,
// so exact has to be tested first.
struct Odds {
  std::optional<std::pair<Wide, Wide>> exact;  // favourable and all draws
  long double approx = 0;
};

constexpr int kDrawn = 15;

// Adds up the draws with exactly a copies, C(copies, a) × C(size - copies, drawn - a), for each a
// from atLeast up, and sets them against C(size, drawn). One copy in 30 cards gives C(29, 14) /
// C(30, 15) = 1/2. When atLeast exceeds the copies the loop does not run and the chance is 0; at 0
// or below the sum covers every draw and the chance is 1.
Odds odds(int size, int copies, int atLeast) {
  size = std::max(size, 0);
  copies = std::clamp(copies, 0, size);
  const int drawn = std::min(kDrawn, size);
  const int first = std::max(atLeast, 0), last = std::min(copies, drawn);
  Odds result;
  Wide favourable = 0;
  bool fits = true;
  for (int a = first; a <= last && fits; ++a) {
    const auto x = binomial(copies, a), y = binomial(size - copies, drawn - a);
    Wide term;
    // The order matters: x and y are dereferenced only once both are known to hold a value, and
    // term is added only after its product has fitted.
    fits = x && y && !__builtin_mul_overflow(*x, *y, &term) && !__builtin_add_overflow(favourable, term, &favourable);
  }
  const auto all = binomial(size, drawn);
  if (fits && all) {
    result.exact = std::pair{favourable, *all};
    return result;
  }
  // Lists of thousands of cards: the binomials no longer fit, logarithms are close enough.
  long double approx = 0;
  for (int a = first; a <= last; ++a) approx += binomialApprox(copies, a) * binomialApprox(size - copies, drawn - a);
  const long double allApprox = binomialApprox(size, drawn);
  result.approx = allApprox > 0 ? approx / allApprox : 0;
  return result;
}

// The percentage of a chance rounded half up, exactly where the numbers fit.
long long percent(const Odds& chance) {
  if (chance.exact) {
    const auto [favourable, all] = *chance.exact;
    Wide twice;
    if (!__builtin_mul_overflow(favourable, static_cast<Wide>(200), &twice) && all <= (~Wide{0} - twice)) {
      // This is floor(100 × favourable / all + 1/2) in whole numbers, so halves go up without
      // floating-point error. For 1 of 8 it is (200 + 8) / 16 = 13, from 12.5%.
      return static_cast<long long>((twice + all) / (2 * all));
    }
  }
  return std::llround(std::floor(chance.approx * 100 + 0.5L));
}

}  // namespace

std::string meanText(double sum, int count) {
  return count == 0 ? "0" : toFixed(sum / count, 1);
}

// Slides a window of six over the eleven values, moved right by the "ova" value. A hit of 1-2-3
// averages 1, 1, 1, 2, 2, 3 = 10/6 without it and 1, 1, 2, 2, 3, 3 = 12/6 with 1. The clamp to 5
// keeps the last index at 10, the end of the array; from there on only the third value counts.
double expectedHit(const CardRecord& record) {
  if (!record.hit) return 0;
  const auto& [first, second, third] = *record.hit;
  const std::array<int, 11> values{first, first, first, second, second, third, third, third, third, third, third};
  const int shift = static_cast<int>(std::clamp(iconValue(record, "ova"), 0.0, 5.0));
  double sum = 0;
  for (int i = shift; i < shift + 6; ++i) sum += values[static_cast<std::size_t>(i)];
  return sum / 6;
}

std::vector<std::vector<StatLine>> selectionStatistics(std::span<const CardRecord* const> records) {
  int elite = 0, uniq = 0, lifeCount = 0, moveCount = 0, hitCount = 0;
  double life = 0, move = 0, expected = 0;
  std::array<double, 3> hits{};
  for (const CardRecord* r : records) {
    elite += r->elite ? 1 : 0;
    uniq += r->uniq ? 1 : 0;
    life += r->life;
    // Cards with zero life are left out of the divisor, so they do not pull the average down;
    // moves are treated the same way, and hits are averaged over the cards that have one.
    lifeCount += r->life != 0 ? 1 : 0;
    move += r->move;
    moveCount += r->move != 0 ? 1 : 0;
    if (r->hit) {
      ++hitCount;
      for (std::size_t i = 0; i < 3; ++i) hits[i] += (*r->hit)[i];
      expected += expectedHit(*r);
    }
  }
  const int total = static_cast<int>(records.size());
  // Counts the cards that carry the icon, whatever its value.
  const auto count = [&](std::string_view key) { return std::to_string(iconCount(records, key)); };
  return {
      {
          {"Выбрано карт:", std::to_string(total)},
          {"Элитность:", std::to_string(elite) + " / " + std::to_string(total - elite)},
          {"Уникальных:", std::to_string(uniq)},
          {"Средняя жизнь:", meanText(life, lifeCount)},
          {"Средний ход:", meanText(move, moveCount)},
          {"Средний удар:",
           meanText(hits[0], hitCount) + "-" + meanText(hits[1], hitCount) + "-" + meanText(hits[2], hitCount)},
          // The label starts with a Latin capital C, as the screen has always had it.
          {"Cредний:", meanText(expected, hitCount)},
      },
      {
          {"Опыт в атаке:", count("ova")},
          {"Опыт в защите:", count("ovz")},
          {"Опыт в стрельбе:", count("ovs")},
          {"Регенерация:", count("regen")},
          {"Броня:", count("armor")},
          {"Направленный удар:", count("direct")},
          {"Стойкость:", count("stamina")},
      },
      {
          {"Защита от выстрелов:", count("zov")},
          {"Защита от метания:", count("zot")},
          {"Защита от отравления:", count("zoo")},
          {"Защита от летающих:", count("zoal")},
          {"Защита от магии:", count("zom")},
          {"Защита от заклинаний:", count("zoz")},
          {"Защита от разрядов:", count("zor")},
      },
  };
}

DeckSummary deckSummary(const std::vector<std::string>& main, const std::vector<std::string>& side,
                        const CardList& cards) {
  DeckSummary summary;
  std::set<int> colors;
  for (const CardRecord* card : copiesOf(main, cards)) {
    colors.insert(card->color);
    ++(card->elite ? summary.elite : summary.plain);
  }
  summary.colors.assign(colors.begin(), colors.end());
  // The sizes come from the lists themselves, so with unknown ids elite + plain is less than
  // mainCount.
  summary.mainCount = static_cast<int>(main.size());
  summary.sideCount = static_cast<int>(side.size());
  summary.mainWarning = summary.mainCount != 30;
  summary.sideWarning = summary.sideCount > 10;
  return summary;
}

std::vector<CostRow> costChart(const std::vector<std::string>& main, const CardList& cards) {
  constexpr int kLastAtLeast = 8, kLastAtMost = 20;
  std::map<int, std::pair<int, int>> byCost;
  for (const CardRecord* card : copiesOf(main, cards)) {
    auto& [elite, plain] = byCost[card->cost];
    ++(card->elite ? elite : plain);
  }
  // The chart starts at cost 1 only when a card costs 1 or less, otherwise at 2, and it ends
  // between 8 and 20. Costs 3 and 11 give rows 2 to 11, with empty rows for the costs between.
  // Cards above 20 get no row and do not affect the bar scale.
  const int first = !byCost.empty() && byCost.begin()->first <= 1 ? 1 : 2;
  const int highest = byCost.empty() ? kLastAtLeast : byCost.rbegin()->first;
  const int last = std::min(std::max(highest, kLastAtLeast), kLastAtMost);
  std::vector<CostRow> rows;
  int largestTotal = 0, largestSingle = 0;
  for (int cost = first; cost <= last; ++cost) {
    const auto found = byCost.find(cost);
    CostRow row{.cost = cost};
    if (found != byCost.end()) std::tie(row.elite, row.plain) = found->second;
    largestTotal = std::max(largestTotal, row.elite + row.plain);
    largestSingle = std::max({largestSingle, row.elite, row.plain});
    rows.push_back(row);
  }
  // Heights need a second pass because the largest values are known only after the last row. With
  // no counted cards they stay 0 instead of dividing by zero.
  for (CostRow& row : rows) {
    if (largestTotal > 0) row.totalHeight = static_cast<double>(row.elite + row.plain) / largestTotal;
    if (largestSingle > 0) {
      row.eliteHeight = static_cast<double>(row.elite) / largestSingle;
      row.plainHeight = static_cast<double>(row.plain) / largestSingle;
    }
  }
  return rows;
}

std::vector<ColorRow> colorChart(const std::vector<std::string>& main, const CardList& cards) {
  std::vector<ColorRow> rows;
  for (int color = 1; color <= 32; color *= 2) rows.push_back({.color = color});
  for (const CardRecord* card : copiesOf(main, cards)) {
    // The colour must equal one of the six row values; a value such as 3 finds no row and is not
    // counted.
    const auto row = std::ranges::find(rows, card->color, &ColorRow::color);
    if (row != rows.end()) ++row->count;
  }
  const int largest = std::ranges::max(rows, {}, &ColorRow::count).count;
  for (ColorRow& row : rows) row.height = largest > 0 ? static_cast<double>(row.count) / largest : 0;
  return rows;
}

DeckTotals deckTotals(const std::vector<std::string>& main, const CardList& cards) {
  DeckTotals totals;
  for (const CardRecord* card : copiesOf(main, cards)) {
    totals.life += card->life;
    if (card->hit) {
      for (std::size_t i = 0; i < 3; ++i) totals.hit[i] += (*card->hit)[i];
    }
    totals.rating += cardWeight(card->setId, card->number) / 10 * card->cost;
  }
  return totals;
}

double drawChance(int size, int copies, int atLeast) {
  const Odds chance = odds(size, copies, atLeast);
  if (chance.exact) return static_cast<double>(chance.exact->first) / static_cast<double>(chance.exact->second);
  return static_cast<double>(chance.approx);
}

// Each figure means "at least k copies", so they never rise from left to right and do not add up
// to 100: two copies in 30 cards give "76% / 24%". With no copies the text is empty.
std::string drawOddsText(int size, int copies) {
  std::string text;
  for (int k = 1; k <= std::min(copies, 4); ++k) {
    if (k > 1) text += " / ";
    text += std::to_string(percent(odds(size, copies, k))) + "%";
  }
  return text;
}

}  // namespace zyrk::core
