/*
 * Turns room views, read as loosely typed JSON, into the clock text and the notices a player sees.
 * The small readers at the top give 0, false, an empty text or an empty list for a missing or
 * mistyped member, so the two public functions need no checks of their own for those. roomNotices
 * depends on the order of its arguments, since it reports what changed from the first to the
 * second.
 */
#include "online/room_screen.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace zyrk::core::online {

namespace {

std::int64_t numberOf(const Json& view, const char* key) {
  const auto it = view.find(key);
  return it != view.end() && it->is_number() ? static_cast<std::int64_t>(it->get<double>()) : 0;
}

bool flagOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

std::string textOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The result refers into view, which must outlive it; the fallback is static so that its reference
// stays valid too.
const Json& listOf(const Json& view, const char* key) {
  static const Json empty = Json::array();
  const auto it = view.find(key);
  return it != view.end() && it->is_array() ? *it : empty;
}

// The people of a roster by name.
std::multiset<std::string> people(const Json& view) {
  // A multiset, so that two people of the same name count as two.
  std::multiset<std::string> names;
  for (const Json& seat : listOf(view, "roster")) {
    if (seat.is_object() && !flagOf(seat, "bot")) names.insert(textOf(seat, "name"));
  }
  return names;
}

}  // namespace

RoomClock roomClock(const Json& view, std::int64_t now) {
  RoomClock clock;
  const bool paused = flagOf(view, "paused");
  const std::int64_t deadline = numberOf(view, "deadline");
  // Without a pause, a missing or zero deadline leaves the clock hidden.
  if (!paused && deadline <= 0) return clock;
  const std::int64_t remaining = std::max<std::int64_t>(0, paused ? numberOf(view, "pausedRemainMs") : deadline - now);
  // Rounds up: 59001 ms gives 60 seconds, shown as "1:00", and "0:00" appears only once no time is
  // left.
  const std::int64_t seconds = (remaining + 999) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  clock.shown = true;
  clock.text = (paused ? "⏸ " : "") + std::string(text);
  clock.style = paused ? "paused" : seconds <= 10 ? "urgent" : "normal";
  return clock;
}

std::vector<std::string> roomNotices(const Json& before, const Json& after) {
  std::vector<std::string> notices;
  if (!flagOf(before, "active") || !flagOf(after, "active")) return notices;
  const std::string phase = textOf(after, "phase");
  if (phase == "lobby" && textOf(before, "phase") == "lobby") {
    const auto was = people(before), now = people(after);
    // The first roster a guest hears of is the room as it found it.
    if (was.empty()) return notices;
    for (const std::string& name : now) {
      if (now.count(name) > was.count(name)) notices.push_back(name + " вошёл в комнату");
    }
    for (const std::string& name : was) {
      if (was.count(name) > now.count(name)) notices.push_back(name + " покинул комнату");
    }
    // The loops visit a repeated name once per copy, and the sorted order puts equal notices side
    // by side, so this leaves one of them.
    notices.erase(std::unique(notices.begin(), notices.end()), notices.end());
    return notices;
  }
  if (phase != "drafting") return notices;
  std::map<std::int64_t, bool> online;
  for (const Json& player : listOf(before, "players")) {
    if (player.is_object()) online[numberOf(player, "seat")] = flagOf(player, "online");
  }
  const std::int64_t me = numberOf(after, "mySeat");
  for (const Json& player : listOf(after, "players")) {
    if (!player.is_object() || flagOf(player, "bot") || numberOf(player, "seat") == me) continue;
    const auto was = online.find(numberOf(player, "seat"));
    // A seat absent from the earlier view gives no notice, as there is no former state to compare.
    if (was == online.end() || was->second == flagOf(player, "online")) continue;
    notices.push_back(textOf(player, "name") +
                      (flagOf(player, "online") ? " снова в игре" : " отключился — за него играет бот"));
  }
  return notices;
}

}  // namespace zyrk::core::online
