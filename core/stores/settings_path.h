#pragma once

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/js_json.h"

namespace zyrk::core {

// The settings file with "settings"."settings_path" set to folder, written compact with the
// members of every object in ascending byte order of their names (the form the relocation
// writes directly to disk).
Result<std::string> setSettingsPath(std::string_view settingsFile, std::string_view folder);

// The settings reset to their defaults keeping the player's id and "settings_path": a reset
// never takes the program away from the folder holding the user's collection and decks.
Json resetSettingsKeepingStores(const Json& currentSettings);

// Compact JSON with object members sorted by name and strings escaped for HTML safety
// ("<", ">", "&", U+2028, U+2029 as \u escapes; invalid UTF-8 as U+FFFD).
std::string marshalSorted(const Json& value);

}  // namespace zyrk::core
