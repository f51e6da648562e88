#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cards/card_record.h"
#include "common/error.h"
#include "common/js_json.h"

namespace zyrk::core {

// "addon-test.json" → "test", "addon.json" → "basic".
std::string addonDisplayName(std::string_view fileName);

// Object members merged into an array reach the element of their index; members whose index
// is this or above are skipped rather than filling the array up to them.
inline constexpr std::size_t kMaxMergedArrayIndex = 65536;

// Merges source into target: objects member by member, arrays element by element by index;
// a truthy non-object target value stays when the source brings an object.
void deepMerge(Json& target, const Json& source);

// Appends the addons' cards as they are (not expanded) and merges their constants, recording
// each addon set's tabletop path under "tts_options"."set_path". Stops at the first addon that
// is not an object; what was merged until then stays.
Result<void> mergeAddons(std::vector<CardRecord>& records, Json& constants, const std::vector<Json>& addons);

}  // namespace zyrk::core
