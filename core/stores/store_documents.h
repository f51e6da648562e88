#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/js_json.h"

namespace zyrk::core {

// The four stores of the user's data, in the order the program loads them.
enum class Store { Settings, Cards, Decks, Featured };
inline constexpr std::array<Store, 4> kStores = {Store::Settings, Store::Cards, Store::Decks, Store::Featured};

std::string_view storeName(Store store);
std::optional<Store> storeFromName(std::string_view name);
// The store's file name (without folder).
std::string_view storeFileName(Store store);

// The settings object with every option group at its defaults.
Json defaultSettings();
// The document of a store that has no file yet, before migrations; the settings and decks
// documents are stamped "0.0.0".
Json defaultDocument(Store store);

// The settings after a reset: the defaults, keeping the player's "user_uuid".
Json resetSettings(const Json& currentSettings);

// The nine tags of a new tag palette.
Json defaultDeckTags();

}  // namespace zyrk::core
