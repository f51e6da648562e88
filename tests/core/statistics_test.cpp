/*
 * Checks the figures shown for a deck or a card selection, from number formatting and draw chances
 * up to summaries, charts and totals. Most tests share one small card list, built afresh by each
 * caller, and describe decks as lists of ids in which a repeated id means another copy. Functions
 * that take ids look the cards up in that list, while selection statistics take card pointers.
 * Expected values are worked out by hand from the fixture, so a change to a card there shifts
 * results in several tests.
 */
#include "decks/statistics.h"

#include <gtest/gtest.h>

#include "common/number_text.h"

using namespace zyrk::core;

namespace {

// The records differ on purpose in what they lack or exceed: 10002 has zero life and no hit, 10004
// has neither field, 10005 has colour 3, which gets no chart row, 10006 costs more than the
// chart's top row, and 99001 has no rating weight.
CardList cards() {
  return CardList(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж","set_id":10,"number":1,"cost":2,"color":1,"life":5,"hit":[1,2,3],"alts":[]},
    {"id":"10002","name":"Волк","set_id":10,"number":2,"cost":5,"color":4,"life":0,"alts":[],
     "icons":{"ova":1,"zom":1}},
    {"id":"10003","name":"Тролль","set_id":10,"number":3,"cost":3,"color":4,"elite":true,"uniq":true,"life":7,
     "move":2,"hit":[2,3,4],"alts":[],"icons":{"ova":5,"armor":2}},
    {"id":"10004","name":"Дракон","set_id":10,"number":4,"cost":6,"color":32,"elite":true,"alts":[]},
    {"id":"10005","name":"Пень","set_id":10,"number":5,"cost":1,"color":3,"alts":[]},
    {"id":"10006","name":"Колосс","set_id":10,"number":6,"cost":25,"color":2,"alts":[]},
    {"id":"99001","name":"Гость","set_id":99,"number":1,"cost":4,"color":8,"life":3,"alts":[]}])")));
}

// Counts must not be negative, since the cast to size_t would turn them into huge ones.
std::vector<std::string> repeat(std::initializer_list<std::pair<const char*, int>> parts) {
  std::vector<std::string> ids;
  for (const auto& [id, n] : parts) ids.insert(ids.end(), static_cast<std::size_t>(n), id);
  return ids;
}

}  // namespace

// Negative ties round away from zero, so -1.25 gives -1.3, and a value that rounds to zero loses
// its minus sign.
TEST(NumberText, OneDecimalRoundsTiesUpLikeThePage) {
  const std::pair<double, const char*> cases[] = {{1.0 / 6 * 10, "1.7"}, {3, "3.0"},     {0.25, "0.3"},
                                                  {2.45, "2.5"},         {0.05, "0.1"},  {-1.25, "-1.3"},
                                                  {-0.01, "0.0"},        {12.34, "12.3"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(toFixed(value, 1), text) << value;
  EXPECT_EQ(toFixed(2.5, 0), "3");
}

// Value k in the text is the chance of at least k copies among 15 drawn cards. One copy in 30
// cards gives 15 / 30, or 50%. Zero copies give an empty string.
TEST(DrawOdds, ExactHypergeometricPercentages) {
  const struct {
    int size, copies;
    const char* text;
  } cases[] = {
      {30, 3, "89% / 50% / 11%"},
      {30, 2, "76% / 24%"},
      {30, 1, "50%"},
      {30, 6, "99% / 92% / 67% / 33%"},  // never more than four values
      {12, 2, "100% / 100%"},            // fewer than 15 cards: the whole list is drawn
      {15, 3, "100% / 100% / 100%"},
      {1000, 4, "6% / 0% / 0% / 0%"},
      {100000, 4, "0% / 0% / 0% / 0%"},  // beyond 128-bit binomials
      {30, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(drawOddsText(c.size, c.copies), c.text) << c.size << "/" << c.copies;
  // 1 − C(27,15) / C(30,15)
  EXPECT_DOUBLE_EQ(drawChance(30, 3, 1), 1.0 - 17383860.0 / 155117520.0);
  EXPECT_DOUBLE_EQ(drawChance(30, 3, 0), 1.0);
  // With so large a list, drawing without replacement is almost the same as four independent
  // chances of 15 / 100000, hence the tolerance.
  EXPECT_NEAR(drawChance(100000, 4, 1), 1 - std::pow(1 - 15.0 / 100000, 4), 1e-6);
}

TEST(SelectionStatistics, LabelsMeansAndCounts) {
  const CardList list = cards();
  const std::vector<const CardRecord*> three = {list.cardById("10001"), list.cardById("10002"), list.cardById("10003")};
  const auto groups = selectionStatistics(three);
  ASSERT_EQ(groups.size(), 3u);
  std::vector<std::string> lines;
  for (const auto& group : groups) {
    for (const StatLine& line : group) lines.push_back(line.label + line.value);
  }
  // Means skip cards without a positive value: life is (5 + 7) / 2, leaving out the zero of 10002,
  // and move comes from 10003 alone. Icon lines count cards, not icon values, so attack experience
  // of 1 and 5 gives 2.
  const std::vector<std::string> expected = {
      "Выбрано карт:3",
      "Элитность:1 / 2",
      "Уникальных:1",
      "Средняя жизнь:6.0",
      "Средний ход:2.0",
      "Средний удар:1.5-2.5-3.5",
      "Cредний:2.8",
      "Опыт в атаке:2",
      "Опыт в защите:0",
      "Опыт в стрельбе:0",
      "Регенерация:0",
      "Броня:1",
      "Направленный удар:0",
      "Стойкость:0",
      "Защита от выстрелов:0",
      "Защита от метания:0",
      "Защита от отравления:0",
      "Защита от летающих:0",
      "Защита от магии:1",
      "Защита от заклинаний:0",
      "Защита от разрядов:0",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(groups[0].size(), 7u);
  EXPECT_EQ(groups[1].size(), 7u);
  // Takes a single byte, which a Cyrillic letter in UTF-8 could not match.
  EXPECT_EQ(groups[0][6].label.substr(0, 1), "C");  // Latin

  // With nothing to average, the lines read a bare 0, not 0.0.
  const std::vector<const CardRecord*> none = {list.cardById("10004")};
  const auto empty = selectionStatistics(none)[0];
  EXPECT_EQ(empty[3].value, "0");
  EXPECT_EQ(empty[5].value, "0-0-0");
  EXPECT_EQ(empty[6].value, "0");
  EXPECT_EQ(selectionStatistics({})[0][0].value, "0");
}

TEST(SelectionStatistics, ExpectedHitShiftsWithAttackExperience) {
  const CardList list = cards();
  CardRecord record = *list.cardById("10001");
  // Experience raises the result until it reaches the strongest hit, 3, and negative experience
  // gives the same text as none.
  const std::pair<double, const char*> cases[] = {{0, "1.7"}, {1, "2.0"}, {5, "3.0"}, {9, "3.0"}, {-2, "1.7"}};
  for (const auto& [experience, text] : cases) {
    record.icons = {{"ova", experience}};
    EXPECT_EQ(toFixed(expectedHit(record), 1), text) << experience;
  }
  record.hit.reset();
  EXPECT_EQ(expectedHit(record), 0);
}

TEST(DeckSummary, CountsAndWarnings) {
  const CardList list = cards();
  // The unknown id counts towards the 31 cards but is neither elite nor plain. The warning is off
  // at exactly 30.
  const auto full = repeat({{"10001", 20}, {"10003", 10}, {"missing", 1}});
  const DeckSummary over = deckSummary(full, {}, list);
  EXPECT_EQ(over.mainCount, 31);
  EXPECT_TRUE(over.mainWarning);
  EXPECT_EQ(over.elite, 10);
  EXPECT_EQ(over.plain, 20);
  EXPECT_EQ(over.colors, (std::vector<int>{1, 4}));

  const DeckSummary side = deckSummary(repeat({{"10001", 30}}), repeat({{"10002", 11}}), list);
  EXPECT_EQ(side.mainCount, 30);
  EXPECT_FALSE(side.mainWarning);
  EXPECT_EQ(side.sideCount, 11);
  EXPECT_TRUE(side.sideWarning);
  EXPECT_FALSE(deckSummary(repeat({{"10001", 30}}), repeat({{"10002", 10}}), list).sideWarning);
}

TEST(CostChart, RowsAndBarHeights) {
  const CardList list = cards();
  const auto costs = [&](const std::vector<std::string>& ids) {
    const auto rows = costChart(ids, list);
    return std::pair{rows.front().cost, rows.back().cost};
  };
  // The rows span at least costs 2 to 8, even for an empty deck. A cheaper card lowers the start,
  // and cost 25 goes into the last row, 20.
  EXPECT_EQ(costs({}), std::pair(2, 8));
  EXPECT_EQ(costs({"10003", "10004"}), std::pair(2, 8));  // costs 3 and 6
  EXPECT_EQ(costs({"10005", "10002"}), std::pair(1, 8));
  EXPECT_EQ(costs({"10006"}), std::pair(2, 20));

  // Heights are shares of the fullest row, here the four cards of cost 2, so two cards of cost 3
  // give 0.5.
  const auto rows = costChart(repeat({{"10001", 4}, {"10003", 2}, {"10002", 1}}), list);
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].plain, 4);  // cost 2
  EXPECT_EQ(rows[1].elite, 2);  // cost 3
  EXPECT_DOUBLE_EQ(rows[1].totalHeight, 0.5);
  EXPECT_DOUBLE_EQ(rows[1].eliteHeight, 0.5);
  EXPECT_DOUBLE_EQ(rows[3].plainHeight, 0.25);  // cost 5
  EXPECT_EQ(rows[2].elite + rows[2].plain, 0);  // cost 4: empty row

  for (const CostRow& row : costChart(repeat({{"10001", 3}, {"10002", 2}}), list)) {
    EXPECT_EQ(row.elite, 0);
    EXPECT_EQ(row.eliteHeight, 0);
  }
}

TEST(ColorChart, SixColoursInOrderOthersLeftOut) {
  // The nine cards of colour 3 are left out of the scale too: the tallest bar is the 4 of colour
  // 4, making colour 1 2 / 4.
  const auto rows = colorChart(repeat({{"10001", 2}, {"10002", 4}, {"10004", 1}, {"10005", 9}}), cards());
  std::vector<int> counts;
  for (const ColorRow& row : rows) counts.push_back(row.count);
  EXPECT_EQ(counts, (std::vector<int>{2, 0, 4, 0, 0, 1}));
  EXPECT_EQ(rows[5].color, 32);
  EXPECT_DOUBLE_EQ(rows[0].height, 0.5);
  EXPECT_DOUBLE_EQ(rows[2].height, 1.0);
}

TEST(DeckTotals, LifeHitsAndRatingSum) {
  // Unknown ids add nothing. Life is 2 × 5 + 0 + 3, and only the two copies of 10001 add hits.
  const DeckTotals totals = deckTotals(repeat({{"10001", 2}, {"10002", 1}, {"99001", 1}, {"missing", 3}}), cards());
  EXPECT_EQ(totals.life, 13);
  EXPECT_EQ(totals.hit, (std::array<int, 3>{2, 4, 6}));
  // 2 × 6.32 / 10 × 2 + 5.69 / 10 × 5; the set-99 card has no weight.
  EXPECT_NEAR(totals.rating, 2 * 1.264 + 2.845, 1e-9);
  EXPECT_EQ(toFixed(totals.rating, 1), "5.4");
}
