#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "card_library.h"
#include "collection/filter_cards.h"
#include "protocol.h"
#include "store_cache.h"

namespace zyrk::app {

// The filter panels: their option groups in the settings and the cards each shows. Only the
// groups whose screen is shown are filtered again after a change; the page gets the figures
// that changed when the list of cards stayed the same, the whole list otherwise.
class FiltersService {
 public:
  using Group = protocol::FilterGroup;

  FiltersService(const CardLibrarySource& library, StoreCache& stores, protocol::EventSink& events)
      : library(library), stores(stores), events(events) {}

  // Option-group edits; each answers whether the group changed (and was written).
  bool toggle(const Group& group, const std::string& member, const std::string& value, bool on);
  bool fold(const Group& group, const std::string& section, bool open);
  bool order(const Group& group, const std::string& order);
  bool zoom(const Group& group, std::int64_t delta);
  bool set(const Group& group, const std::string& member, const core::Json& value);
  bool reset(const Group& group, const CardLibrary& cards);
  bool pool(const Group& group, bool on, const std::string& deckName, const std::vector<std::string>& ids);

  // The cards a group shows now.
  protocol::ShownCards shown(const Group& group);
  // A screen showing the group appeared (on) or went away; shown groups follow every change.
  void watch(const Group& group, bool on);
  // The deck whose cards pool mode leaves out.
  void setCurrentDeck(std::vector<std::string> ids);
  protocol::SectionValues values(const CardLibrary& cards) const;

  // Something the shown cards depend on changed: one collection entry, a whole store, or one
  // option group.
  void collectionChanged(const std::string& id);
  void refresh(bool collectionReplaced = false);
  void groupChanged(const std::string& group);

 private:
  template <class Edit>
  bool editGroup(const Group& group, Edit edit);
  protocol::ShownCards compute(const std::string& group);
  std::size_t wholeCount(const std::string& group, const std::shared_ptr<const CardLibrary>& cards,
                         const core::FilterInputs& inputs);
  // The collection's figures by record, built once per card list and kept up to date entry by
  // entry.
  const core::CollectionIndex& collectionIndex(const std::shared_ptr<const CardLibrary>& cards);
  // Filters a watched group again and tells the page what changed.
  void update(const std::string& group);

  const CardLibrarySource& library;
  StoreCache& stores;
  protocol::EventSink& events;
  std::vector<std::string> currentDeck;
  core::CollectionIndex index;
  std::shared_ptr<const CardLibrary> indexed;  // the library the index is of; none: build anew
  std::set<std::string> watched;
  std::map<std::string, protocol::ShownCards> last;  // of the watched groups, as the page has them
  // The length of each group's whole list, and the cards it was counted on.
  // A weak pointer: a new library is never mistaken for a freed one at the same address.
  std::map<std::string, std::pair<std::weak_ptr<const CardLibrary>, std::size_t>> wholeCounts;
};

}  // namespace zyrk::app
