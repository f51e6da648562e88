/*
 * Holds the setup form's values in the options to what the form offers. normaliseSetup repairs a
 * whole stored form, while each setter checks one value against its list or range and then stores
 * it. Most writes go through put, whose answer tells the caller whether anything changed. Bot
 * counts are judged by botsRange in both places, so the repair and the edit agree. Tile widths are
 * read by gridSize, with a default for each grid, and changed by zoomGrid.
 */
#include "limited/draft_setup.h"

#include <algorithm>
#include <array>

#include "collection/filter_options.h"
#include "limited/draft_fields.h"

namespace zyrk::core::draft {

namespace {

constexpr std::array kVariants{"draft", "siled"};
constexpr std::array kModes{"1", "", "2"};
constexpr std::array kMethods{"motd", "motd2", "halvor"};
// The width each grid has until a number is stored for it. A name that is not listed here is
// refused by gridSize and zoomGrid.
constexpr std::array<std::pair<const char*, int>, 4> kGridSizes{
    {{"booster", 180}, {"draftdeck", 130}, {"deck", 160}, {"side", 130}}};
constexpr std::size_t kDraftSlots = 4, kSealedSlots = 6;

template <std::size_t N>
bool offers(const std::array<const char*, N>& values, const std::string& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

// Sets a member, reporting whether it changed.
bool put(Json& options, const char* key, Json value) {
  // A missing key reads as null here, so contains is needed to tell it from a stored null.
  if (options.value(key, Json()) == value && options.contains(key)) return false;
  options[key] = std::move(value);
  return true;
}

// "Хост-Игрок" and "Хост-Судья" may fill the table with people only.
bool hostRole(const Json& options) {
  return textOf(options, "online_mode") != "join";
}

}  // namespace

// A room with 3 people gives 0 to 13 bots, a full one of 16 gives 0 to 0. Outside a room the range
// is 0 to 15, or 1 to 15 for "join".
BotsRange botsRange(const Json& options, const SetupRoom& room) {
  BotsRange range;
  range.max = room.active ? std::max(0, 16 - room.humans) : 15;
  range.min = room.active || hostRole(options) ? 0 : 1;
  // std::clamp in normaliseSetup requires that min is not above max.
  range.min = std::min(range.min, range.max);
  return range;
}

bool normaliseSetup(Json& options, const SetupRoom& room) {
  bool changed = false;
  const auto mode = options.find("show_score");
  if (mode == options.end() || !mode->is_string()) {
    changed |= put(options, "show_score", "1");
  } else if (*mode == "3") {
    changed |= put(options, "show_score", "2");
  }
  if (textOf(options, "method") == "user") changed |= put(options, "method", "motd");

  const auto bots = options.find("bots");
  int count = 0;
  if (bots != options.end() && bots->is_number()) {
    // Clamped while still a double, since converting one beyond int's range is undefined.
    count = static_cast<int>(std::clamp(bots->get<double>(), -1000.0, 1000.0));
  } else {
    const auto players = options.find("players");
    // One seat is the player's own: 8 players give 7 bots. The range below may still change the
    // count.
    count = std::max(1, (players != options.end() && players->is_number_integer() ? players->get<int>() : 8) - 1);
  }
  const BotsRange range = botsRange(options, room);
  changed |= put(options, "bots", std::clamp(count, range.min, range.max));

  Json& slots = options["boosters_set"];
  if (!slots.is_array()) {
    slots = Json::array({"40", "50", "50", "", "", ""});
    changed = true;
  }
  // Pads a short list; a longer one keeps its extra entries.
  while (slots.size() < kSealedSlots) {
    slots.push_back("");
    changed = true;
  }
  return changed;
}

std::size_t slotCount(const Json& options) {
  return isDraft(options) ? kDraftSlots : kSealedSlots;
}

bool setVariant(Json& options, const std::string& variant) {
  return offers(kVariants, variant) && put(options, "variant", variant);
}

bool setMode(Json& options, const std::string& mode) {
  return offers(kModes, mode) && put(options, "show_score", mode);
}

bool setBots(Json& options, int bots, const SetupRoom& room) {
  const BotsRange range = botsRange(options, room);
  return bots >= range.min && bots <= range.max && put(options, "bots", bots);
}

bool setMethod(Json& options, const std::string& method) {
  return offers(kMethods, method) && put(options, "method", method);
}

bool setSlot(Json& options, std::size_t slot, const std::string& setId, const std::vector<int>& offered) {
  if (slot >= slotCount(options)) return false;
  // Ids are kept as text in the options, so the offered numbers are compared as text.
  if (setId.empty() ? slot == 0
                    : std::none_of(offered.begin(), offered.end(), [&](int id) { return std::to_string(id) == setId; }))
    return false;
  Json& slots = listOf(options, "boosters_set");
  // Padding alone counts as a change: emptying slot 3 of a two-entry list makes it four entries
  // long and returns true.
  const bool grew = slots.size() <= slot;
  while (slots.size() <= slot) slots.push_back("");
  if (slots[slot] == setId) return grew;
  slots[slot] = setId;
  return true;
}

std::vector<std::pair<int, std::string>> boosterSets(const std::vector<std::pair<int, std::string>>& sets) {
  std::vector<std::pair<int, std::string>> out;
  std::copy_if(sets.begin(), sets.end(), std::back_inserter(out), [](const auto& set) { return set.first % 10 == 0; });
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

bool startPossible(const Json& options, const SetupRoom& room) {
  // The default of 7 matches the count normaliseSetup derives from 8 seats.
  return !isDraft(options) || room.active || intOf(options, "bots", 7) > 0;
}

int gridSize(const Json& options, const std::string& grid) {
  const auto entry = std::find_if(kGridSizes.begin(), kGridSizes.end(), [&](const auto& g) { return g.first == grid; });
  // 0 marks an unknown grid, and zoomGrid refuses on it.
  if (entry == kGridSizes.end()) return 0;
  const Json sizes = options.value("cardSize", Json::object());
  const Json size = sizes.is_object() ? sizes.value(grid, Json()) : Json();
  return size.is_number() ? filter_options::steppedSize(size, entry->second, 0) : entry->second;
}

bool zoomGrid(Json& options, const std::string& grid, int delta) {
  const int now = gridSize(options, grid);
  if (now == 0) return false;
  // From a width of 290 a delta of 20 stores 300; repeating it changes nothing and returns false.
  const int next = std::clamp(now + delta, 80, 300);
  Json& sizes = options["cardSize"];
  if (!sizes.is_object()) sizes = Json::object();
  if (sizes.value(grid, Json()) == next) return false;
  sizes[grid] = next;
  return true;
}

}  // namespace zyrk::core::draft
