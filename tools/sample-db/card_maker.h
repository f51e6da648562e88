#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/js_json.h"

namespace zyrk::sampledb {

// A small deterministic random source (the same numbers on every platform and compiler).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint32_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ >> 11);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
  }

 private:
  std::uint64_t state_;
};

struct SetPlan {
  int id;
  const char* name;
  int cards;
};

// The sets of the sample database with their card counts.
const std::vector<SetPlan>& setPlans();

// const.json of the sample database.
core::Json makeConstants();
// data.json of the sample database: the base cards in set order.
core::Json makeCards();

}  // namespace zyrk::sampledb
