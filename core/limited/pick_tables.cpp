/*
 * Answers how a card ranks or weighs within its set, from fixed data lists. The rank lists hold
 * card numbers in order, so rankTables turns them round once for lookup by number; the weight
 * lists are indexed by number already. Unknown sets and numbers get a fallback value, not an
 * error.
 */
#include "limited/pick_tables.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace zyrk::core {

namespace {

// Ranks by set and number, built once from the lists.
const std::unordered_map<int, std::vector<int>>& rankTables() {
  // Built on the first call; the language makes this initialisation happen once even with several
  // threads.
  static const std::unordered_map<int, std::vector<int>> tables = [] {
    using namespace pick_data;
    const std::pair<int, const std::vector<int>*> lists[] = {{10, &kOrder10}, {20, &kOrder20}, {30, &kOrder30},
                                                             {40, &kOrder40}, {50, &kOrder50}, {60, &kOrder60},
                                                             {70, &kOrder70}, {80, &kOrder80}};
    std::unordered_map<int, std::vector<int>> built;
    for (const auto& [set, order] : lists) {
      // A list must not be empty, or there is no maximum to read.
      std::vector<int> ranks(static_cast<std::size_t>(*std::ranges::max_element(*order)) + 1, -1);
      // An order of 7, 3, 9 gives ten entries: 7 has rank 0, 3 has 1, 9 has 2 and the rest keep
      // -1.
      for (std::size_t i = 0; i < order->size(); ++i)
        ranks[static_cast<std::size_t>((*order)[i])] = static_cast<int>(i);
      built.emplace(set, std::move(ranks));
    }
    return built;
  }();
  return tables;
}

const std::vector<double>* weightsOf(int setId) {
  using namespace pick_data;
  switch (setId) {
    case 10: return &kWeights10;
    case 20: return &kWeights20;
    case 21: return &kWeights21;
    case 22: return &kWeights22;
    case 30: return &kWeights30;
    case 40: return &kWeights40;
    case 50: return &kWeights50;
    case 60: return &kWeights60;
    case 70: return &kWeights70;
    case 80: return &kWeights80;
    default: return nullptr;
  }
}

}  // namespace

int pickRank(int setId, int number) {
  const auto& tables = rankTables();
  const auto it = tables.find(setId);
  // 1000 means the set has no ranks, -1 that this number has none in its set.
  if (it == tables.end()) return 1000;
  if (number < 0 || static_cast<std::size_t>(number) >= it->second.size()) return -1;
  return it->second[static_cast<std::size_t>(number)];
}

double cardWeight(int setId, int number) {
  const auto* weights = weightsOf(setId);
  if (!weights || number < 0 || static_cast<std::size_t>(number) >= weights->size()) return 0;
  const double weight = (*weights)[static_cast<std::size_t>(number)];
  // Negative weights and NaN come out as 0, the same as no weight.
  return weight > 0 ? weight : 0;
}

std::string weightText(double weight) {
  char buffer[32];
  // Writes the shortest text that reads back as the same number, such as 4.5 or 5, whatever the
  // locale.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, weight);
  return ec == std::errc{} ? std::string(buffer, end) : std::string();
}

}  // namespace zyrk::core
