#pragma once

#include <string>
#include <vector>

#include "cards/card_record.h"
#include "common/random.h"

namespace zyrk::core {

// A random choice of k items: the first k of a shuffled copy.
template <class T>
std::vector<T> chooseRandom(std::vector<T> list, std::size_t k, const RandomReal& random) {
  shuffle(list, random);
  if (list.size() > k) list.resize(k);
  return list;
}

enum class Composition { Classic, Modern, Testing };
Composition compositionFor(int setId, bool testing);

// One booster of a set, in slot order: 1 card of rarity 3 or 4, 3 of rarity 2, 8 of rarity 1
// when the set has enough; base prints of the set only, never a banned id.
std::vector<std::string> getBooster(const CardList& cards, int setId, const RandomReal& random, bool testing,
                                    const std::vector<std::string>& banned);

// One booster for each non-empty booster-set slot, in slot order, concatenated.
std::vector<std::string> sealedPool(const CardList& cards, const std::vector<std::string>& slots,
                                    const RandomReal& random, bool testing, const std::vector<std::string>& banned);

}  // namespace zyrk::core
