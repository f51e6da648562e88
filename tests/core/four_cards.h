/*
 * Offers tests one shared card list, built through expandAlts on the first call and returned by
 * reference to the same object afterwards.
 */
#pragma once

#include <string>

#include "cards/card_record.h"

// Cards 40001 to 40004 of set 40: enough for small boosters and draft logs.
inline const zyrk::core::CardList& fourCards() {
  static const zyrk::core::CardList list = [] {
    zyrk::core::Json all = zyrk::core::Json::array();
    for (int number = 1; number <= 4; ++number) {
      // Ids and names follow the number: 3 gives id "40003" and name "К3". Everything else is
      // equal, so only these tell the cards apart.
      all.push_back({{"id", std::to_string(40000 + number)},
                     {"name", "К" + std::to_string(number)},
                     {"set_id", 40},
                     {"number", number},
                     {"rarity", 1},
                     {"color", 1},
                     {"cost", 1},
                     {"alts", zyrk::core::Json::array()}});
    }
    return zyrk::core::CardList(*zyrk::core::expandAlts(all));
  }();
  return list;
}
