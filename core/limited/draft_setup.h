#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/js_json.h"

// The setup form's rules over "draft_options": what it offers, the values it puts right when it
// opens, and its edits. Each edit returns false, changing nothing, for a value it does not offer.
namespace zyrk::core::draft {

// The online room as the setup form sees it.
struct SetupRoom {
  bool active = false;
  bool guest = false;
  int humans = 0;  // people seated in the room
};

// The bots select: whole numbers from min to max.
struct BotsRange {
  int min = 0;
  int max = 15;
};
BotsRange botsRange(const Json& options, const SetupRoom& room);

// Puts the stored form right as it opens: no mode becomes "1" (learning) and the old "3" "2",
// the model "user" becomes "motd", an absent bot count comes from the seats of the last game
// (8 without one) and any count moves into the range; sealed's six slots are all there.
bool normaliseSetup(Json& options, const SetupRoom& room);

// Booster-set selects: four for a draft, six for sealed.
std::size_t slotCount(const Json& options);

bool setVariant(Json& options, const std::string& variant);
bool setMode(Json& options, const std::string& mode);
bool setBots(Json& options, int bots, const SetupRoom& room);
bool setMethod(Json& options, const std::string& method);
// offered: the set ids a slot can hold; every slot but the first can also be emptied.
bool setSlot(Json& options, std::size_t slot, const std::string& setId, const std::vector<int>& offered);

// The sets a booster can be drawn from: ids that are multiples of 10, ascending.
std::vector<std::pair<int, std::string>> boosterSets(const std::vector<std::pair<int, std::string>>& sets);

// "Начать турнир" and "Загрузить драфт": a draft without bots only fills in an online room.
bool startPossible(const Json& options, const SetupRoom& room);

// Tile width of one of the four grids ("booster", "draftdeck", "deck", "side") by a step.
int gridSize(const Json& options, const std::string& grid);
bool zoomGrid(Json& options, const std::string& grid, int delta);

}  // namespace zyrk::core::draft
