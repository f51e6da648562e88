#pragma once

#include <mutex>

#include "paths.h"

namespace zyrk::services {

// The card database's host side: testing mode (addons come with their own service methods).
class CardData {
 public:
  explicit CardData(const Paths* paths) : paths(paths) {}

  bool GetTestingMode() {
    std::lock_guard lock(mu);
    return testing;
  }

 private:
  const Paths* paths;
  std::mutex mu;
  bool testing = false;
};

}  // namespace zyrk::services
