#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "cards/card_record.h"

namespace zyrk::core {

// One line of the selection statistics: a label and its shown value.
struct StatLine {
  std::string label;
  std::string value;
};

// The selection statistics of records each counted once, in three groups: the general
// values, the experiences and abilities, the protections.
std::vector<std::vector<StatLine>> selectionStatistics(std::span<const CardRecord* const> records);

// The mean of the six of eleven hit values that the record's attack experience reaches.
double expectedHit(const CardRecord& record);

// A mean as the statistics show it: one decimal, or the plain 0 with nothing to average.
std::string meanText(double sum, int count);

// The deck's summary line.
struct DeckSummary {
  std::vector<int> colors;  // distinct colour values of the main list's cards, ascending
  int elite = 0;            // elite copies in the main list
  int plain = 0;            // non-elite copies in the main list
  int mainCount = 0;        // entries of the main list, missing cards included
  int sideCount = 0;
  bool mainWarning = false;  // the main list does not hold 30 entries
  bool sideWarning = false;  // the side holds more than 10 entries
};
DeckSummary deckSummary(const std::vector<std::string>& main, const std::vector<std::string>& side,
                        const CardList& cards);

// One cost of the cost chart with its bar heights in both modes (0 to 1).
struct CostRow {
  int cost = 0;
  int elite = 0;
  int plain = 0;
  double totalHeight = 0;  // total mode: (elite + plain) / the largest total
  double eliteHeight = 0;  // split mode: elite / the largest single value
  double plainHeight = 0;  // split mode: plain / the largest single value
};
std::vector<CostRow> costChart(const std::vector<std::string>& main, const CardList& cards);

// One colour of the colour chart, in the order 1, 2, 4, 8, 16, 32.
struct ColorRow {
  int color = 0;
  int count = 0;
  double height = 0;  // count / the largest count
};
std::vector<ColorRow> colorChart(const std::vector<std::string>& main, const CardList& cards);

// The totals of the detailed deck view.
struct DeckTotals {
  int life = 0;
  std::array<int, 3> hit{};
  double rating = 0;  // sum over the copies of weight / 10 × cost
};
DeckTotals deckTotals(const std::vector<std::string>& main, const CardList& cards);

// The chance to hold at least `atLeast` of a card's `copies` among 15 cards drawn from a list of
// `size` entries. A list of fewer than 15 is drawn whole, so every copy is in hand (chance 1).
double drawChance(int size, int copies, int atLeast);

// The percentages for 1 up to min(copies, 4) copies, "89% / 50% / 11%", rounded half up from
// the exact fraction.
std::string drawOddsText(int size, int copies);

}  // namespace zyrk::core
