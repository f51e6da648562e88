#pragma once

#include <functional>
#include <string>
#include <vector>

#include "card_library.h"
#include "common/js_json.h"
#include "store_cache.h"

namespace zyrk::app {

// The cards each filter panel shows, recomputed when its option group, the collection or the
// favourites change, and pushed to the page as ids with their collection figures.
class CardViews {
 public:
  using Push = std::function<void(const std::string& group, const core::Json& shown)>;
  static constexpr const char* kGroups[] = {"collection_options", "deckbuilding_options"};

  CardViews(const CardLibrarySource* library, StoreCache* stores, Push push)
      : library(library), stores(stores), push(std::move(push)) {}

  // {"ids": [...], "user_count": [...], "user_total_count": [...], "user_price": [...],
  //  "statistics": {"selected": shown cards, "total": their own copies, "absent": those without}}
  core::Json shown(const std::string& group) const;
  // Recomputes every group and pushes it.
  void refresh() const;
  // The deck whose cards pool mode leaves out.
  void setCurrentDeck(std::vector<std::string> ids) { currentDeck = std::move(ids); }

 private:
  const CardLibrarySource* library;
  StoreCache* stores;
  Push push;
  std::vector<std::string> currentDeck;
};

}  // namespace zyrk::app
