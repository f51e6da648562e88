/*
 * Works out which cards a filter panel shows and pushes them to the page as parallel arrays: index
 * i in each array is the same card. Options, favourites and counts are read from the stores on
 * each call, so a refresh needs no earlier state but the current deck.
 */
#include "card_views.h"

#include <cstdint>

#include "collection/filter_cards.h"

namespace zyrk::app {

core::Json CardViews::shown(const std::string& group) const {
  core::Json result = {{"ids", core::Json::array()},
                       {"user_count", core::Json::array()},
                       {"user_total_count", core::Json::array()},
                       {"user_price", core::Json::array()},
                       {"statistics", {{"selected", 0}, {"total", 0}, {"absent", 0}}}};
  const auto future = library->current();
  // Until a library is there, the page gets the same members, empty and with zero figures.
  if (!future.isFinished() || !future.result()) return result;
  const CardLibrary& cards = **future.result();
  const core::Json& settings = stores->data(core::Store::Settings);
  const core::Json options =
      settings.is_object() && settings.contains(group) ? settings.at(group) : core::Json::object();
  const core::Json& featured = stores->data(core::Store::Featured);
  const core::Json favourites = featured.is_object() && featured.contains("") ? featured.at("") : core::Json::array();
  // The inputs hold pointers, so the local favourites must live until filterCards returns.
  const core::FilterInputs inputs{&cards.cards, &stores->data(core::Store::Cards), &favourites, &currentDeck};
  std::int64_t copies = 0;
  std::int64_t absent = 0;
  const auto shownCards = core::filterCards(options, inputs);
  for (const core::ShownCard& card : shownCards) {
    result["ids"].push_back(card.record->id);
    result["user_count"].push_back(card.userCount);
    result["user_total_count"].push_back(card.userTotalCount);
    result["user_price"].push_back(card.userPrice);
    // The figures count each printing's own copies, also when alternates are summed up.
    copies += card.userCount;
    if (card.userCount == 0) ++absent;
  }
  // Three shown cards with 2, 0 and 3 copies give selected 3, total 5, absent 1.
  result["statistics"] = {{"selected", shownCards.size()}, {"total", copies}, {"absent", absent}};
  return result;
}

void CardViews::refresh() const {
  if (!push) return;
  for (const char* group : kGroups) push(group, shown(group));
}

}  // namespace zyrk::app
