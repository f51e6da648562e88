/*
 * Checks the built-in pick statistics: lists that order each set's card numbers by pick, and
 * tables of card weights. The tests look at the raw data for gaps and repeats, then at the lookups
 * over it, including what they return when a set or number has no entry.
 */
#include "limited/pick_tables.h"

#include <gtest/gtest.h>

#include <set>

using namespace zyrk::core;

TEST(PickTables, EverySetListsEachNumberOnceWithTheKnownLeaders) {
  const std::pair<const std::vector<int>*, int> lists[] = {{&pick_data::kOrder10, 200}, {&pick_data::kOrder20, 200},
                                                           {&pick_data::kOrder30, 195}, {&pick_data::kOrder40, 220},
                                                           {&pick_data::kOrder50, 220}, {&pick_data::kOrder60, 220},
                                                           {&pick_data::kOrder70, 220}, {&pick_data::kOrder80, 220}};
  for (const auto& [order, size] : lists) {
    ASSERT_EQ(order->size(), static_cast<std::size_t>(size));
    // As many distinct numbers as the size, with 1 the smallest and size the largest, can only be
    // 1 to size with no gaps.
    const std::set<int> numbers(order->begin(), order->end());
    EXPECT_EQ(numbers.size(), order->size());
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), size);
  }
  EXPECT_EQ(std::vector<int>(pick_data::kOrder10.begin(), pick_data::kOrder10.begin() + 5),
            (std::vector<int>{169, 176, 34, 65, 163}));
  EXPECT_EQ(std::vector<int>(pick_data::kOrder80.begin(), pick_data::kOrder80.begin() + 5),
            (std::vector<int>{35, 142, 126, 12, 119}));
}

TEST(PickTables, RankLookupWithItsSentinels) {
  // The rank is the zero-based position in the order list, so 169, first in set 10, has 0 and 163,
  // fifth, has 4.
  EXPECT_EQ(pickRank(10, 169), 0);
  EXPECT_EQ(pickRank(10, 163), 4);
  EXPECT_EQ(pickRank(80, 35), 0);
  EXPECT_EQ(pickRank(30, 196), -1);  // the list exists but lacks the number
  EXPECT_EQ(pickRank(10, 0), -1);
  EXPECT_EQ(pickRank(21, 1), 1000);  // no statistics for the set
  EXPECT_EQ(pickRank(1000, 1), 1000);
}

TEST(PickTables, WeightLookupAndItsText) {
  const double first[] = {6.32, 5.69, 3.33, 2.41, 2.22};
  for (int number = 1; number <= 5; ++number) EXPECT_DOUBLE_EQ(cardWeight(10, number), first[number - 1]);
  EXPECT_EQ(cardWeight(70, 81), 0);  // no entry
  EXPECT_EQ(cardWeight(21, 20), 0);  // outside the table
  EXPECT_EQ(cardWeight(71, 1), 0);   // no table for the set
  // Weights are indexed by card number, so 20 entries end at number 19 and the lookup of 20 above
  // gives 0.
  EXPECT_EQ(pick_data::kWeights21.size(), 20u);
  EXPECT_EQ(pick_data::kWeights22.size(), 37u);
  EXPECT_EQ(pick_data::kWeights30.size(), 200u);
  EXPECT_EQ(pick_data::kWeights80.size(), 221u);
  double lowest = 100, highest = 0;
  int zeros = 0;
  for (const auto* weights : {&pick_data::kWeights10, &pick_data::kWeights40, &pick_data::kWeights70}) {
    // Index 0 is skipped because card numbers start at 1.
    for (std::size_t i = 1; i < weights->size(); ++i) {
      const double w = (*weights)[i];
      // Zero marks a missing weight; counted in, it would become the lowest.
      if (w <= 0) {
        ++zeros;
        continue;
      }
      lowest = std::min(lowest, w);
      highest = std::max(highest, w);
    }
  }
  EXPECT_DOUBLE_EQ(lowest, 0.35);
  EXPECT_DOUBLE_EQ(highest, 18.2);
  EXPECT_GT(zeros, 1);
  EXPECT_EQ(weightText(6.32), "6.32");
  EXPECT_EQ(weightText(12), "12");
  EXPECT_EQ(weightText(cardWeight(10, 1)), "6.32");
}
