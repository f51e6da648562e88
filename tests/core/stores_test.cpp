#include <gtest/gtest.h>

#include "stores/migrations.h"
#include "stores/settings_path.h"
#include "stores/store_documents.h"

using namespace zyrk::core;

namespace {

MigrationContext fixedContext() {
  return {.newUuid = [] { return std::string("0f0e0d0c-0b0a-4908-8706-050403020100"); },
          .nowMs = [] { return std::int64_t{1700000000000}; },
          // A stand-in calendar that writes the day as YYYYMMDD, so dates are easy to check.
          .localMidnightMs = [](int y, int m, int d) { return std::int64_t{y * 10000 + m * 100 + d}; }};
}

Migrated migrate(const Json& document, const std::vector<MigrationStep>& steps) {
  auto result = runMigrations(document, steps, "8.4.6", fixedContext());
  EXPECT_TRUE(result.has_value()) << (result ? "" : result.error().message);
  return result ? *result : Migrated{};
}

}  // namespace

TEST(StoreDocuments, SettingsDefaultsMatchTheOptionTables) {
  const Json s = defaultSettings();
  const std::pair<const char*, Json> expected[] = {
      {"settings_path", nullptr},
      {"collection_options.searchQuery", ""},
      {"collection_options.sortOrder", "num"},
      {"collection_options.sortAsc", 1},
      {"collection_options.cardSize", 180},
      {"collection_options.onlyBase", false},
      {"collection_options.dimAbsent", true},
      {"collection_options.showCount", true},
      {"collection_options.details_icons", false},
      {"collection_options.ldb", Json::array()},
      {"collection_options.collection_alts", Json::array()},
      {"deckbuilding_options.onlyBase", true},
      {"deckbuilding_options.showCount", false},
      {"deckbuilding_options.dimAbsent", false},
      {"deckbuilding_options.cardSize", 140},
      {"deckbuilding_options.deckSize", 130},
      {"deckbuilding_options.filter_tags", Json::array()},
      {"deckbuilding_options.details_deck_filter", false},
      {"deckbuilding_options.order", 0},
      {"deckbuilding_options.sortOrder", "num"},
      {"draft_options.cardPoolName", ""},
      {"draft_options.bots", 7},
      {"draft_options.players", 8},
      {"draft_options.look_at", nullptr},
      {"draft_options.current_booster", -1},
      {"draft_options.method", "motd"},
      {"draft_options.variant", "draft"},
      {"draft_options.cardSize", Json::parse(R"({"booster":180,"draftdeck":130,"deck":160,"side":130})")},
      {"draft_options.boosters_set", Json::parse(R"(["40","50","50","","",""])")},
      {"draft_options.useCardPool", false},
      {"deal_options.deck_id", nullptr},
      {"deal_options.cardSize", 160},
      {"deal_options.searchQuery", ""},
      {"other_options.screenshot_size", 1},
      {"other_options.screenshot_quality", 98},
      {"other_options.collection_all_filters", false},
  };
  for (const auto& [path, value] : expected) {
    SCOPED_TRACE(path);
    const Json* found = readPath(s, path);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, value);
  }
  EXPECT_EQ(s["collection_options"].size(), 13u + 16u + 16u);
  EXPECT_EQ(s["deckbuilding_options"].size(), s["collection_options"].size() + 4);
  EXPECT_EQ(s["draft_options"].size(), 23u);
  EXPECT_EQ(s["deal_options"]["field"],
            Json::parse("[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]"));
  EXPECT_EQ(defaultDocument(Store::Featured).dump(), R"({"featured":{"":[]}})");
  EXPECT_EQ(defaultDocument(Store::Decks).dump(), R"({"decks":{"decks":[]}})");
  EXPECT_EQ(defaultDocument(Store::Cards).dump(), R"({"cards":{}})");
}

TEST(Migrations, FirstStartRunsEveryStepOnTheDefaults) {
  const Migrated settings = migrate(defaultDocument(Store::Settings), settingsMigrations());
  EXPECT_TRUE(settings.migrated);
  const Json& draft = settings.document["settings"]["draft_options"];
  EXPECT_EQ(draft["user_uuid"], "0f0e0d0c-0b0a-4908-8706-050403020100");
  EXPECT_EQ(draft["last_draft_key"], Json::array());
  EXPECT_EQ(draft["new_draft_key"], "");
  EXPECT_EQ(draft["draft_key"], "");
  EXPECT_EQ(settings.document["__internal__"].dump(), R"({"migrations":{"version":"8.4.6"}})");

  const Migrated decks = migrate(defaultDocument(Store::Decks), decksMigrations());
  EXPECT_EQ(
      decks.document.dump(),
      R"({"decks":{"decks":[],"tags":["Избранное","В работе","Констрактед","Драфт","Силед","Импорт","Эксперимент","Фан","Архив"]},"__internal__":{"migrations":{"version":"8.4.6"}}})");
}

TEST(Migrations, OnlyNewerStepsRunAndTheStampFollowsTheTarget) {
  Json old = defaultDocument(Store::Settings);
  old["settings"]["draft_options"]["last_draft_key"] = "abc";
  old["settings"]["other_options"]["screenshot_quality"] = 100;
  old["__internal__"]["migrations"]["version"] = "5.2.2";
  const Migrated upgraded = migrate(old, settingsMigrations());
  EXPECT_TRUE(upgraded.migrated);
  EXPECT_EQ(upgraded.document["settings"]["draft_options"]["last_draft_key"], Json::array());
  EXPECT_EQ(upgraded.document["settings"]["other_options"]["screenshot_quality"], 98);
  EXPECT_FALSE(upgraded.document["settings"]["draft_options"].contains("user_uuid"));  // 5.0.9 did not run again
  EXPECT_EQ(upgraded.document["__internal__"]["migrations"]["version"], "8.4.6");

  Json newer = old;
  newer["__internal__"]["migrations"]["version"] = "9.0.0";
  const Migrated stamped = migrate(newer, settingsMigrations());
  EXPECT_TRUE(stamped.migrated);
  Json expected = newer;
  expected["__internal__"]["migrations"]["version"] = "8.4.6";
  EXPECT_EQ(stamped.document, expected);

  Json current = old;
  current["__internal__"]["migrations"]["version"] = "8.4.6";
  EXPECT_FALSE(migrate(current, settingsMigrations()).migrated);
}

TEST(Migrations, MalformedVersionsAndFailingStepsStopWithTheirMessages) {
  Json document = defaultDocument(Store::Settings);
  for (const char* bad : {"8.4", "8.4.6.1", "v8.4.6", "8..6", ""}) {
    SCOPED_TRACE(bad);
    document["__internal__"]["migrations"]["version"] = bad;
    const auto result = runMigrations(document, settingsMigrations(), "8.4.6", fixedContext());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, std::string("Версия миграции не в формате x.y.z: \"") + bad + "\"");
  }
  EXPECT_EQ(compareVersions(" 10.0.0 ", "9.99.99"), 1);
  EXPECT_EQ(compareVersions("0.9.1", "0.10.0"), -1);

  const std::vector<MigrationStep> failing = {
      {"1.0.0",
       [](Json& d, const MigrationContext&) -> Result<void> {
         d["x"] = 1;
         return {};
       }},
      {"2.0.0", [](Json&, const MigrationContext&) -> Result<void> { return std::unexpected(Error{"сломано"}); }},
  };
  const auto failed = runMigrations(Json::object(), failing, "8.4.6", fixedContext());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "Ошибка миграции 2.0.0: сломано");
}

TEST(Migrations, OldDecksGetDatesAndTagsFromTheirNames) {
  Json document = Json::parse(R"({"decks":{"decks":[
    {"name":"Мой {Драфт} от 05-03-2021","cards":[]},
    {"name":"СИЛЕД на пятницу","cards":["1","2"]},
    {"name":"Огонь","cards":[]},
    {"name":"{x}от 05-03-2021 драфт","cards":[]}
  ]},"__internal__":{"migrations":{"version":"0.4.0"}}})");
  for (int i = 0; i < 30; ++i) document["decks"]["decks"][2]["cards"].push_back("1");
  const Migrated result = migrate(document, decksMigrations());
  const Json& decks = result.document["decks"]["decks"];
  EXPECT_EQ(decks[0]["date"], 20210305);
  EXPECT_EQ(decks[0]["tags"], Json::parse(R"(["Драфт","В работе"])"));
  EXPECT_EQ(decks[1]["date"], 1700000000000);
  EXPECT_EQ(decks[1]["tags"], Json::parse(R"(["Силед","В работе"])"));
  EXPECT_EQ(decks[2]["tags"], Json::parse(R"(["Констрактед"])"));
  EXPECT_EQ(decks[3]["date"], 1700000000000);  // no white space before "от"
  EXPECT_EQ(decks[0]["side"], Json::array());  // 6.6.0
  EXPECT_EQ(result.document["decks"]["tags"].size(), 9u);
}

TEST(Migrations, TheOldestDecksStepClearsTheListButKeepsTheStamp) {
  const Json document =
      Json::parse(R"({"decks":{"decks":[{"name":"x"}],"extra":1},"__internal__":{"migrations":{"version":"0.1.0"}}})");
  const Migrated result = migrate(document, decksMigrations());
  EXPECT_EQ(result.document["decks"]["decks"], Json::array());
  EXPECT_FALSE(result.document["decks"].contains("extra"));
}

TEST(DottedPaths, ReadStopsAtMissingOrNullAndWriteCreatesObjects) {
  Json d = Json::parse(R"({"a":{"b":null,"c":5,"d":{"e":false}}})");
  EXPECT_NE(readPath(d, "a.b"), nullptr);  // a null member exists
  EXPECT_EQ(readPath(d, "a.b.x"), nullptr);
  EXPECT_EQ(readPath(d, "a.c.x"), nullptr);
  EXPECT_EQ(readPath(d, "a.missing"), nullptr);
  EXPECT_EQ(*readPath(d, "a.d.e"), false);
  writePath(d, "a.c.x", 1);    // 5 is replaced by an object
  writePath(d, "a.b.y.z", 2);  // so is null
  writePath(d, "n.m", "t");
  EXPECT_EQ(d.dump(), R"({"a":{"b":{"y":{"z":2}},"c":{"x":1},"d":{"e":false}},"n":{"m":"t"}})");
}

TEST(ResetSettings, KeepsOnlyThePlayersId) {
  Json current = defaultSettings();
  current["draft_options"]["user_uuid"] = "id-1";
  current["draft_options"]["new_draft_key"] = "k";
  current["settings_path"] = "/elsewhere";
  current["collection_options"]["cardSize"] = 250;
  const Json reset = resetSettings(current);
  Json expected = defaultSettings();
  expected["draft_options"]["user_uuid"] = "id-1";
  EXPECT_EQ(reset, expected);
  EXPECT_EQ(resetSettings(defaultSettings()), defaultSettings());
}

TEST(Uuid, IsVersionFourInLowerCase) {
  std::array<std::uint8_t, 16> bytes;
  bytes.fill(0xFF);
  EXPECT_EQ(uuidV4(bytes), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  bytes.fill(0);
  EXPECT_EQ(uuidV4(bytes), "00000000-0000-4000-8000-000000000000");
}

TEST(SetSettingsPath, RewritesInNameOrderWithThePath) {
  const auto written = setSettingsPath(
      R"({"settings":{"b":1,"a":{"z":"<&>","y":[{"d":1,"c":2}]},"settings_path":null},"__internal__":{"migrations":{"version":"8.4.6"}}})",
      "/home/u/Синхро");
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(
      *written,
      R"({"__internal__":{"migrations":{"version":"8.4.6"}},"settings":{"a":{"y":[{"c":2,"d":1}],"z":"\u003c\u0026\u003e"},"b":1,"settings_path":"/home/u/Синхро"}})");
  EXPECT_EQ(*setSettingsPath(R"({"settings":5})", "/x"), R"({"settings":{"settings_path":"/x"}})");
  EXPECT_FALSE(setSettingsPath("{", "/x").has_value());
  EXPECT_EQ(marshalSorted(Json("a\"\\\n\x01\u2028")), R"("a\"\\\n\u0001\u2028")");
}
