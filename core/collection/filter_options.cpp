#include "collection/filter_options.h"

#include <algorithm>

#include "stores/store_documents.h"

namespace zyrk::core::filter_options {

namespace {
Json& objectOf(Json& group) {
  if (!group.is_object()) group = Json::object();
  return group;
}
}  // namespace

void toggle(Json& group, const std::string& member, const std::string& value, bool on) {
  Json& list = objectOf(group)[member];
  if (!list.is_array()) list = Json::array();
  const auto found = std::find(list.begin(), list.end(), Json(value));
  if (on && found == list.end()) list.push_back(value);
  if (!on && found != list.end()) list.erase(found);
}

void fold(Json& group, const std::string& section, bool open) {
  objectOf(group)["details_" + section] = open;
}

void chooseOrder(Json& group, const std::string& order) {
  Json& g = objectOf(group);
  const bool same = g.contains("sortOrder") && g["sortOrder"] == order;
  if (same) {
    const bool ascending = g.contains("sortAsc") && g["sortAsc"].is_number() && g["sortAsc"].get<double>() == 1;
    g["sortAsc"] = ascending ? -1 : 1;
  } else {
    g["sortOrder"] = order;
    g["sortAsc"] = -1;
  }
}

void reset(Json& group, const std::string& groupName, const CardConstants& constants) {
  const Json defaults = defaultSettings();
  Json fresh = defaults.contains(groupName) ? defaults.at(groupName) : Json::object();
  for (const char* kept : {"cardSize", "dimAbsent", "showCount"}) {
    if (group.is_object() && group.contains(kept)) fresh[kept] = group[kept];
  }
  Json sets = Json::array();
  if (groupName == "deckbuilding_options") {
    const auto& rotated = constants.setsRotated();
    for (const auto& [id, name] : constants.sets()) {
      const std::string key = std::to_string(id);
      if (std::ranges::find(rotated, key) == rotated.end()) sets.push_back(key);
    }
  }
  fresh["sets"] = sets;
  group = std::move(fresh);
}

void setPool(Json& group, bool on, const std::string& deckName, const std::vector<std::string>& deckIds) {
  Json& g = objectOf(group);
  g["useCardPool"] = on;
  g["cardPoolName"] = on ? Json(deckName) : Json();
  g["cardPool"] = on ? Json(deckIds) : Json::array();
}

void zoom(Json& group, int delta) {
  Json& g = objectOf(group);
  const int size = g.contains("cardSize") && g["cardSize"].is_number() ? g["cardSize"].get<int>() : 180;
  g["cardSize"] = std::clamp(size + delta, 80, 300);
}

}  // namespace zyrk::core::filter_options
