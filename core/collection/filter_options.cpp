/*
 * Applies the filter panel's actions to an option group held as JSON, each reporting whether the
 * group changed. Most actions describe their edit as a lambda for editGroup, which compares the
 * edited copy with the original through identicalJson. reset builds a fresh group from the
 * defaults instead and makes the same comparison itself.
 */
#include "collection/filter_options.h"

#include <algorithm>

#include "collection/collection_ops.h"
#include "stores/store_documents.h"

namespace zyrk::core::filter_options {

namespace {

// Runs edit on a copy of the group (an object) and keeps the result only when it differs.
template <class Edit>
bool editGroup(Json& group, Edit edit) {
  Json edited = group.is_object() ? group : Json::object();
  edit(edited);
  if (identicalJson(group, edited)) return false;
  group = std::move(edited);
  return true;
}

}  // namespace

bool toggle(Json& group, const std::string& member, const std::string& value, bool on) {
  // Unticking a value that is not there must not create the list.
  if (!on && !(group.is_object() && group.contains(member) && group[member].is_array())) return false;
  return editGroup(group, [&](Json& g) {
    Json& list = g[member];
    if (!list.is_array()) list = Json::array();
    const auto found = std::find(list.begin(), list.end(), Json(value));
    // Ticking a value already in the list adds no duplicate, so editGroup sees no change and
    // toggle returns false.
    if (on && found == list.end()) list.push_back(value);
    if (!on && found != list.end()) list.erase(found);
  });
}

bool fold(Json& group, const std::string& section, bool open) {
  return editGroup(group, [&](Json& g) { g["details_" + section] = open; });
}

bool chooseOrder(Json& group, const std::string& order) {
  return editGroup(group, [&](Json& g) {
    const bool same = g.contains("sortOrder") && g["sortOrder"] == order;
    if (same) {
      const bool ascending = g.contains("sortAsc") && g["sortAsc"].is_number() && g["sortAsc"].get<double>() == 1;
      // A newly chosen order starts at -1, and choosing it again flips the sign: "cost" gives -1,
      // then 1, then -1.
      g["sortAsc"] = ascending ? -1 : 1;
    } else {
      g["sortOrder"] = order;
      g["sortAsc"] = -1;
    }
  });
}

bool reset(Json& group, const std::string& groupName, const CardConstants& constants) {
  const Json defaults = defaultSettings();
  Json fresh = defaults.contains(groupName) ? defaults.at(groupName) : Json::object();
  for (const char* kept : {"cardSize", "dimAbsent", "showCount"}) {
    // These members survive the reset, copied over the defaults when the group has them.
    if (group.is_object() && group.contains(kept)) fresh[kept] = group[kept];
  }
  Json sets = Json::array();
  if (groupName == "deckbuilding_options") {
    const auto& rotated = constants.setsRotated();
    for (const auto& [id, name] : constants.sets()) {
      const std::string key = std::to_string(id);
      // The rotated list holds ids as text, hence the conversion: sets 1, 2, 3 with "1" rotated
      // give "2", "3". Other groups keep an empty list, which filterCards takes as every set.
      if (std::ranges::find(rotated, key) == rotated.end()) sets.push_back(key);
    }
  }
  fresh["sets"] = sets;
  if (identicalJson(group, fresh)) return false;
  group = std::move(fresh);
  return true;
}

bool setPool(Json& group, bool on, const std::string& deckName, const std::vector<std::string>& deckIds) {
  return editGroup(group, [&](Json& g) {
    g["useCardPool"] = on;
    g["cardPoolName"] = on ? Json(deckName) : Json();
    // deckIds is stored with its repeats, so filterCards can take copies out one by one.
    g["cardPool"] = on ? Json(deckIds) : Json::array();
  });
}

int steppedSize(const Json& size, int fallback, std::int64_t delta) {
  const double now = size.is_number() ? size.get<double>() : fallback;
  const double step = static_cast<double>(std::clamp<std::int64_t>(delta, -1000, 1000));
  // Clamping before the cast keeps the result between 80 and 300: 290 + 20 gives 300, and 180 -
  // 150 gives 80. A fraction is cut off.
  return static_cast<int>(std::clamp(now + step, 80.0, 300.0));
}

bool zoom(Json& group, int delta) {
  // A missing size reads as null and starts from 180. At a stored 300, zooming in gives 300 again,
  // so zoom returns false.
  return editGroup(group, [&](Json& g) { g["cardSize"] = steppedSize(g.value("cardSize", Json()), 180, delta); });
}

}  // namespace zyrk::core::filter_options
