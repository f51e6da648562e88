// Any bytes as a store file, read the way the start-up reads one: the depth-limited reader,
// then the settings and decks migrations. The bytes also go, as a deck name, into a decks store
// from before the tags, and as a settings file into the stores-folder rewrite.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_read.h"
#include "stores/migrations.h"
#include "stores/settings_path.h"
#include "stores/store_documents.h"

using namespace zyrk::core;

namespace {

MigrationContext fixedContext() {
  return {.newUuid = [] { return std::string("0f0e0d0c-0b0a-4908-8706-050403020100"); },
          .nowMs = [] { return std::int64_t{1700000000000}; },
          .localMidnightMs = [](int y, int m, int d) { return std::int64_t{y} * 10000 + m * 100 + d; }};
}

void migrate(const Json& document, const std::vector<MigrationStep>& steps, std::string_view file) {
  if (auto result = runMigrations(document, steps, "8.4.6", fixedContext(), file)) {
    (void)result->document.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto document = readJsonFile("user_settings.json", text)) {
    migrate(*document, settingsMigrations(), "user_settings.json");
    migrate(*document, decksMigrations(), "user_decks.json");
  }
  Json decks = defaultDocument(Store::Decks);
  decks["__internal__"]["migrations"]["version"] = "0.5.0";
  decks["decks"]["decks"].push_back(Json{{"name", std::string(text)}, {"cards", Json::array()}});
  migrate(decks, decksMigrations(), "user_decks.json");
  migrate(defaultDocument(Store::Settings), settingsMigrations(), "user_settings.json");
  (void)setSettingsPath(text, "/stores");
  return 0;
}
