#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cards/card_constants.h"
#include "common/js_json.h"

// Edits of a filter panel's option group. Each returns true when the group changed; a call
// that changes nothing leaves the group exactly as it was.
namespace zyrk::core::filter_options {

// Ticks (adds, once) or unticks a value of a selection list such as "sets".
bool toggle(Json& group, const std::string& member, const std::string& value, bool on);
// Unfolds or folds a section: its "details_" member.
bool fold(Json& group, const std::string& section, bool open);
// The same order again flips the direction; another order starts descending (-1).
bool chooseOrder(Json& group, const std::string& order);
// "Сбросить фильтры": the group's defaults, keeping the tile size, dimming and counts; in the
// deck builder every set that is not rotated out is selected. Pool mode ends.
bool reset(Json& group, const std::string& groupName, const CardConstants& constants);
// Pool mode of the deck builder: the current deck's cards become the pool, or the pool ends.
bool setPool(Json& group, bool on, const std::string& deckName, const std::vector<std::string>& deckIds);
// Tile size by a step, kept between 80 and 300.
bool zoom(Json& group, int delta);
// A stored tile size (fallback when it is not a number) moved by a step into 80 to 300.
int steppedSize(const Json& size, int fallback, std::int64_t delta);

}  // namespace zyrk::core::filter_options
