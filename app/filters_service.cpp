/*
 * Edits the stored filter settings of card groups, works out the cards and figures those settings
 * select, and raises events when a watched group's result changes. Edits share one helper that
 * writes the store but does not itself recompute. A watched group keeps its last result, and each
 * update is compared with it to choose between sending the whole list and sending changed figures.
 * Other groups are computed anew on request. One collection index, tied to one loaded library,
 * serves all groups, so it must be current before a group is recomputed.
 */
#include "filters_service.h"

#include "collection/filter_cards.h"
#include "collection/filter_options.h"

namespace zyrk::app {

namespace options = core::filter_options;
using core::Json;

// Works on a copy and writes it back only when the edit left it different, so false means the
// stored group already had that value and nothing was written.
template <class Edit>
bool FiltersService::editGroup(const Group& group, Edit edit) {
  Json value = stores.group(group.value);
  const Json before = value;
  edit(value);
  if (value == before) return false;
  stores.setSettingsGroup(group.value, std::move(value));
  return true;
}

bool FiltersService::toggle(const Group& group, const std::string& member, const std::string& value, bool on) {
  return editGroup(group, [&](Json& g) { options::toggle(g, member, value, on); });
}

bool FiltersService::fold(const Group& group, const std::string& section, bool open) {
  return editGroup(group, [&](Json& g) { options::fold(g, section, open); });
}

bool FiltersService::order(const Group& group, const std::string& order) {
  return editGroup(group, [&](Json& g) { options::chooseOrder(g, order); });
}

bool FiltersService::zoom(const Group& group, std::int64_t delta) {
  // Clamped before narrowing to int: a delta of 5000000000 becomes 1000 instead of a value mangled
  // by the cast.
  const int step = static_cast<int>(std::clamp<std::int64_t>(delta, -1000, 1000));
  return editGroup(group, [&](Json& g) { options::zoom(g, step); });
}

bool FiltersService::set(const Group& group, const std::string& member, const Json& value) {
  return editGroup(group, [&](Json& g) { g[member] = value; });
}

bool FiltersService::reset(const Group& group, const CardLibrary& cards) {
  return editGroup(group, [&](Json& g) { options::reset(g, group.value, cards.constants); });
}

bool FiltersService::pool(const Group& group, bool on, const std::string& deckName,
                          const std::vector<std::string>& ids) {
  return editGroup(group, [&](Json& g) { options::setPool(g, on, deckName, ids); });
}

// Rebuilt only when the library pointer differs from the indexed one. Edits to the collection
// under the same library go unnoticed here, so collectionChanged and refresh have to handle them.
const core::CollectionIndex& FiltersService::collectionIndex(const std::shared_ptr<const CardLibrary>& cards) {
  if (indexed != cards) {
    index = core::CollectionIndex(stores.data(core::Store::Cards), cards->cards);
    indexed = cards;
  }
  return index;
}

protocol::ShownCards FiltersService::compute(const std::string& group) {
  protocol::ShownCards result;
  const auto cards = library.loaded();
  // Until a library is loaded the result stays empty, and the code below can rely on cards being
  // non-null.
  if (!cards) return result;
  const Json options = stores.group(group);
  const Json& featured = stores.data(core::Store::Featured);
  const auto list = featured.is_object() ? featured.find("") : featured.end();
  // A missing or malformed list counts as no favourites.
  const Json favourites = list != featured.end() && list->is_array() ? *list : Json::array();
  // Holds pointers to locals and to the shared index, so it must not outlive this call.
  const core::FilterInputs inputs{&cards->cards, &collectionIndex(cards), &favourites, &currentDeck};
  const auto shownCards = core::filterCards(options, inputs);
  result.ids.reserve(shownCards.size());
  for (const core::ShownCard& card : shownCards) {
    result.ids.push_back(card.record->id);
    result.user_count.push_back(card.userCount);
    result.user_total_count.push_back(card.userTotalCount);
    result.user_price.push_back(card.userPrice);
    // The figures count each printing's own copies, also when alternates are summed up.
    result.statistics.total += card.userCount;
    if (card.userCount == 0) ++result.statistics.absent;
  }
  result.statistics.selected = static_cast<std::int64_t>(shownCards.size());
  // Fewer cards than the whole list means the search or a filter narrows it.
  if (shownCards.size() < wholeCount(group, cards, inputs)) result.found = result.statistics.selected;
  return result;
}

std::size_t FiltersService::wholeCount(const std::string& group, const std::shared_ptr<const CardLibrary>& cards,
                                       const core::FilterInputs& inputs) {
  // The list the panel shows after "Сбросить фильтры": the reset options hold no search, no
  // collection or favourite filter and no pool, so its length changes only with the cards.
  auto& [counted, count] = wholeCounts[group];
  // Neither pointer ordering before the other means both share one owner, so the count is still
  // good. A new entry starts with an empty pointer and is therefore counted on first use.
  if (counted.owner_before(cards) || cards.owner_before(counted) || counted.expired()) {
    // The reset is applied to a copy; the user's stored filters stay as they are.
    Json whole = stores.group(group);
    options::reset(whole, group, cards->constants);
    count = core::filterCards(whole, inputs).size();
    counted = cards;
  }
  return count;
}

protocol::ShownCards FiltersService::shown(const Group& group) {
  if (watched.contains(group.value)) {
    if (!last.contains(group.value)) last[group.value] = compute(group.value);
    return last[group.value];
  }
  return compute(group.value);
}

void FiltersService::watch(const Group& group, bool on) {
  if (on) {
    watched.insert(group.value);
    // Sets the baseline for update without raising an event.
    last[group.value] = compute(group.value);
  } else {
    watched.erase(group.value);
    last.erase(group.value);
  }
}

void FiltersService::setCurrentDeck(std::vector<std::string> ids) {
  // The comparison includes order, so the same ids rearranged also cause a refresh.
  if (ids == currentDeck) return;
  currentDeck = std::move(ids);
  refresh();
}

protocol::SectionValues FiltersService::values(const CardLibrary& cards) const {
  return protocol::read<protocol::SectionValues>(core::filterValueLists(cards.cards, cards.constants))
      .value_or(protocol::SectionValues{});
}

void FiltersService::update(const std::string& group) {
  protocol::ShownCards now = compute(group);
  protocol::ShownCards& before = last[group];
  // Equal ids in equal order also guarantee equal lengths, which makes indexing both results by i
  // valid below. If only the second of three cards goes from 1 copy to 2, the change carries one
  // entry, with index 1.
  if (now.ids != before.ids) {
    events.raise(protocol::kCardsShown, {group, now});
  } else {
    protocol::FiguresChange change{group, {}, now.statistics};
    for (std::size_t i = 0; i < now.ids.size(); ++i) {
      if (now.user_count[i] != before.user_count[i] || now.user_total_count[i] != before.user_total_count[i] ||
          now.user_price[i] != before.user_price[i]) {
        change.figures.push_back(
            {static_cast<std::int64_t>(i), now.user_count[i], now.user_total_count[i], now.user_price[i]});
      }
    }
    const auto& a = now.statistics;
    const auto& b = before.statistics;
    const bool statisticsChanged = a.selected != b.selected || a.total != b.total || a.absent != b.absent;
    if (!change.figures.empty() || statisticsChanged) events.raise(protocol::kCardsFigures, change);
  }
  // Must come last: the events copy from now, and the comparison needs the old result.
  before = std::move(now);
}

void FiltersService::collectionChanged(const std::string& id) {
  // The index is patched before the groups recompute, because the unchanged library pointer would
  // keep collectionIndex from rebuilding it. With no index yet, the next compute builds it from
  // the store.
  if (indexed) index.update(stores.data(core::Store::Cards), indexed->cards, id);
  for (const std::string& group : watched) update(group);
}

void FiltersService::refresh(bool collectionReplaced) {
  // Forgetting the library forces a full index rebuild at the next compute, even if that is later
  // because no group is watched.
  if (collectionReplaced) indexed.reset();
  for (const std::string& group : watched) update(group);
}

void FiltersService::groupChanged(const std::string& group) {
  if (watched.contains(group)) update(group);
}

}  // namespace zyrk::app
