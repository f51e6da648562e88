#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cards/card_record.h"
#include "common/html.h"

namespace zyrk::core {

// The tournament deck-list form as the player filled it in.
struct PrintForm {
  std::string title;
  std::string date;
  std::string surname;
  std::string name;
  std::string city;
  std::string type = "1";  // "1" several decks, "2" one deck with side, "3" one deck, side hidden
};

struct PrintedDeck {
  std::vector<std::string> main;
  std::vector<std::string> side;
};

// The self-contained page to print; choices: the three deck choices in order, nothing for an
// empty one.
std::string printPage(const PrintForm& form, const std::vector<std::optional<PrintedDeck>>& choices,
                      const CardList& cards);

}  // namespace zyrk::core
