#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace zyrk::core {

// A random real from 0 to 1; 1 itself may occur.
using RandomReal = std::function<double()>;

// Fisher–Yates from the last position down, one fresh draw a position.
template <class T>
std::vector<T>& shuffle(std::vector<T>& list, const RandomReal& random) {
  for (std::size_t i = list.size(); i-- > 1;) {
    const auto j = std::min(static_cast<std::size_t>(random() * static_cast<double>(i + 1)), i);
    std::swap(list[i], list[j]);
  }
  return list;
}

// The reference MT19937 (std::mt19937 seeds as init_genrand does) as closed-interval reals.
class Mt19937Real {
 public:
  explicit Mt19937Real(std::uint32_t seed) : engine(seed) {}
  double nextNumber() { return static_cast<double>(engine()) * (1.0 / 4294967295.0); }

 private:
  std::mt19937 engine;
};

}  // namespace zyrk::core
