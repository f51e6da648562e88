/*
 * Checks the stores' default documents, the version-stamped migrations, dotted-path access, the
 * settings reset, UUID formatting and the rewriting of settings text with a new path. Most
 * migration cases go through migrate(), which runs a step list up to 8.4.6 with the fixed clock,
 * id and calendar of fixedContext(), so dates and ids can be compared as exact values. Cases that
 * expect a refusal call runMigrations directly and compare its message. Many checks compare dumped
 * text, which pins the order of members as well as their values.
 */
#include <gtest/gtest.h>

#include "stores/migrations.h"
#include "stores/settings_path.h"
#include "stores/store_documents.h"

using namespace zyrk::core;

namespace {

// The calendar's results are far smaller than the clock's, so a date read from a deck name (5
// March 2021 gives 20210305) can't be mistaken for the fallback to the current time
// (1700000000000).
MigrationContext fixedContext() {
  return {.newUuid = [] { return std::string("0f0e0d0c-0b0a-4908-8706-050403020100"); },
          .nowMs = [] { return std::int64_t{1700000000000}; },
          // A stand-in calendar that writes the day as YYYYMMDD, so dates are easy to check.
          .localMidnightMs = [](int y, int m, int d) { return std::int64_t{y * 10000 + m * 100 + d}; }};
}

// Uses EXPECT, not ASSERT, because ASSERT needs a function returning void. On an error it records
// the message and returns an empty Migrated, so the caller goes on to its own checks without
// dereferencing a failed result.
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
    // A default of null still yields a pointer to a null value; only a missing member yields
    // nullptr. The ASSERT stops here before the next line dereferences it.
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, value);
  }
  // 45 members in all. The next check adds 4, so the deckbuilding options must hold 49; a new
  // default option changes these sums.
  EXPECT_EQ(s["collection_options"].size(), 13u + 16u + 16u);
  EXPECT_EQ(s["deckbuilding_options"].size(), s["collection_options"].size() + 4);
  EXPECT_EQ(s["draft_options"].size(), 23u);
  EXPECT_EQ(s["deal_options"]["field"],
            Json::parse("[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]"));
  EXPECT_EQ(defaultDocument(Store::Featured).dump(), R"({"featured":{"":[]}})");
  // The stores with migrations start at the first version, so a first start runs every step.
  EXPECT_EQ(defaultDocument(Store::Decks).dump(),
            R"({"decks":{"decks":[]},"__internal__":{"migrations":{"version":"0.0.0"}}})");
  EXPECT_EQ(defaultDocument(Store::Settings)["__internal__"].dump(), R"({"migrations":{"version":"0.0.0"}})");
  EXPECT_EQ(defaultDocument(Store::Cards).dump(), R"({"cards":{}})");
}

TEST(Migrations, FirstStartRunsEveryStepOnTheDefaults) {
  const Migrated settings = migrate(defaultDocument(Store::Settings), settingsMigrations());
  EXPECT_TRUE(settings.migrated);
  const Json& draft = settings.document["settings"]["draft_options"];
  // The defaults carry no user_uuid, so this value can only come from the context's newUuid during
  // a step.
  EXPECT_EQ(draft["user_uuid"], "0f0e0d0c-0b0a-4908-8706-050403020100");
  EXPECT_EQ(draft["last_draft_key"], Json::array());
  EXPECT_EQ(draft["new_draft_key"], "");
  EXPECT_EQ(draft["draft_key"], "");
  EXPECT_EQ(settings.document["__internal__"].dump(), R"({"migrations":{"version":"8.4.6"}})");

  const Migrated decks = migrate(defaultDocument(Store::Decks), decksMigrations());
  // The defaults have no "tags" member. The steps add it after "decks", and the dump fixes the
  // order of the nine tags too.
  EXPECT_EQ(
      decks.document.dump(),
      R"({"decks":{"decks":[],"tags":["Избранное","В работе","Констрактед","Драфт","Силед","Импорт","Эксперимент","Фан","Архив"]},"__internal__":{"migrations":{"version":"8.4.6"}}})");
}

// With the stamp at 5.2.2, the steps above it turn the stored key into an empty array and lower
// the quality from 100 to 98, while the step that creates user_uuid is skipped.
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

  // Copies the document as it was before the upgrade, with its old values still in place. Only the
  // stamp differs, so the stamp alone decides that nothing runs.
  Json current = old;
  current["__internal__"]["migrations"]["version"] = "8.4.6";
  EXPECT_FALSE(migrate(current, settingsMigrations()).migrated);
}

TEST(Migrations, MalformedVersionsAndFailingStepsStopWithTheirMessages) {
  Json document = defaultDocument(Store::Settings);
  // Too few parts, too many, a leading letter, an empty part and an empty text. An empty stamp is
  // an error, unlike a missing one, which counts as current.
  for (const char* bad : {"8.4", "8.4.6.1", "v8.4.6", "8..6", ""}) {
    SCOPED_TRACE(bad);
    document["__internal__"]["migrations"]["version"] = bad;
    const auto result = runMigrations(document, settingsMigrations(), "8.4.6", fixedContext());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, std::string("Версия миграции не в формате x.y.z: \"") + bad + "\"");
  }
  // White space around a version is ignored and parts compare as numbers: 10 is above 9 although
  // "10" sorts before "9" as text. The next line shows the same for the middle part.
  EXPECT_EQ(compareVersions(" 10.0.0 ", "9.99.99"), 1);
  EXPECT_EQ(compareVersions("0.9.1", "0.10.0"), -1);

  // The first step succeeds, so the error must name the version of the step that failed, 2.0.0,
  // and not the first one in the list or the target.
  const std::vector<MigrationStep> failing = {
      {"1.0.0",
       [](Json& d, const MigrationContext&) -> Result<void> {
         d["x"] = 1;
         return {};
       }},
      {"2.0.0", [](Json&, const MigrationContext&) -> Result<void> { return std::unexpected(Error{"сломано"}); }},
  };
  const auto failed = runMigrations(Json::parse(R"({"__internal__":{"migrations":{"version":"0.0.0"}}})"), failing,
                                    "8.4.6", fixedContext());
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message, "Ошибка миграции 2.0.0: сломано");
}

TEST(Migrations, OldDecksGetDatesAndTagsFromTheirNames) {
  // The stamp 0.4.0 is late enough for these decks to survive; a document stamped 0.1.0 loses its
  // list, as the next test shows.
  Json document = Json::parse(R"({"decks":{"decks":[
    {"name":"Мой {Драфт} от 05-03-2021","cards":[]},
    {"name":"СИЛЕД на пятницу","cards":["1","2"]},
    {"name":"Огонь","cards":[]},
    {"name":"{x}от 05-03-2021 драфт","cards":[]}
  ]},"__internal__":{"migrations":{"version":"0.4.0"}}})");
  // With 30 cards this deck comes out without the "В работе" tag that the empty deck and the
  // two-card deck receive. Its name holds neither of the other two words, so it is tagged
  // "Констрактед".
  for (int i = 0; i < 30; ++i) document["decks"]["decks"][2]["cards"].push_back("1");
  const Migrated result = migrate(document, decksMigrations());
  const Json& decks = result.document["decks"]["decks"];
  // The name gives day, month, year: 05-03-2021 becomes 2021 * 10000 + 3 * 100 + 5.
  EXPECT_EQ(decks[0]["date"], 20210305);
  EXPECT_EQ(decks[0]["tags"], Json::parse(R"(["Драфт","В работе"])"));
  EXPECT_EQ(decks[1]["date"], 1700000000000);
  // The word is found whatever its case, Cyrillic included: "СИЛЕД" in the name gives the tag
  // "Силед".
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
  // The unrelated member goes as well, so the step replaces the whole inner object instead of just
  // emptying its list.
  EXPECT_FALSE(result.document["decks"].contains("extra"));
}

// readPath returns a pointer into the document, or nullptr when a part is missing or the path
// tries to go through a null or a number. A stored null or false is still found.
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
  // Replaced values keep their place: "b" stays before "c" although it was written later, and the
  // new "n" goes to the end.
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
  // Without an id in the current settings, the reset adds none, not even a null member.
  EXPECT_EQ(resetSettings(defaultSettings()), defaultSettings());
}

// Two bytes carry fixed bits. With all bits set, the seventh byte 0xFF becomes 0x4F (version 4)
// and the ninth becomes 0xBF (variant); with all bits clear they become 0x40 and 0x80.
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
  // A "settings" value that isn't an object is replaced by one, so the path can still be stored.
  EXPECT_EQ(*setSettingsPath(R"({"settings":5})", "/x"), R"({"settings":{"settings_path":"/x"}})");
  EXPECT_FALSE(setSettingsPath("{", "/x").has_value());
  // The brackets are never closed, so this text is broken as well as too deep. The message must be
  // the one about depth, which means the limit stops the reading before the end of the text is
  // reached.
  const auto deep = setSettingsPath(R"({"settings":{"x":)" + std::string(100000, '['), "/x");
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().message, "user_settings.json: слишком глубокая вложенность JSON (больше 256 уровней)");
  EXPECT_EQ(marshalSorted(Json("a\"\\\n\x01\u2028")), R"("a\"\\\n\u0001\u2028")");
}

// A stamp above the target is refused even when only the last number is higher, as 8.4.7 is. The
// message repeats the stamp as stored, so " 8.5.0 " keeps its spaces there although they don't
// count in the comparison.
TEST(Migrations, AStoreFromANewerVersionIsRefusedWithItsFileAndVersion) {
  for (const char* version : {"9.0.0", "99.0.0", "8.4.7", " 8.5.0 "}) {
    SCOPED_TRACE(version);
    Json decks = Json::parse(R"({"decks":{"decks":[{"name":"Огонь","cards":["1"]}],"tags":[]}})");
    decks["__internal__"]["migrations"]["version"] = version;
    const auto result = runMigrations(decks, decksMigrations(), "8.4.6", fixedContext(), "user_decks.json");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, std::string("Файл user_decks.json записан более новой версией программы (") +
                                          version +
                                          "). Версия 8.4.6 не может его прочитать; файл оставлен без изменений.");
  }
  Json settings = defaultDocument(Store::Settings);
  settings["__internal__"]["migrations"]["version"] = "9.0.0";
  // Without the file name argument the message speaks of a store file in general.
  const auto refused = runMigrations(settings, settingsMigrations(), "8.4.6", fixedContext());
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().message.starts_with("Файл хранилища записан более новой версией программы (9.0.0)"));
}

// Each document holds something a step would change: a name with a date, decks without tags, or a
// quality of 100. Equality with the input also shows that no stamp is added.
TEST(Migrations, AStoreWithoutAVersionStampIsTakenAsCurrentAndLeftAlone) {
  const char* documents[] = {
      R"({"decks":{"decks":[{"name":"Огонь {x} от 05-03-2021","cards":["1"],"side":["2"]}],"tags":["Фан"]}})",
      R"({"decks":{"decks":[{"name":"Огонь"}]},"__internal__":{}})",
  };
  for (const char* text : documents) {
    SCOPED_TRACE(text);
    const Json document = Json::parse(text);
    const Migrated decks = migrate(document, decksMigrations());
    EXPECT_FALSE(decks.migrated);
    EXPECT_EQ(decks.document, document);
  }
  const Json settings = Json::parse(R"({"settings":{"other_options":{"screenshot_quality":100}}})");
  const Migrated kept = migrate(settings, settingsMigrations());
  EXPECT_FALSE(kept.migrated);
  EXPECT_EQ(kept.document, settings);
}

// A date counts when a part in braces is followed directly by white space, "от", more white space
// and then two, two and four digits joined by hyphens. Text after the fourth year digit is
// ignored, so 20034 reads as 2003.
TEST(Migrations, DeckNamesOfAnyLengthAreScannedForTheirDate) {
  struct Case {
    const char* label;
    std::string name;
    std::int64_t date;  // YYYYMMDD from the stand-in calendar; 1700000000000 is "now"
  };
  constexpr std::int64_t kNow = 1700000000000;
  // Makes names long enough that a scan which recursed per character, or started over at each
  // position, could run out of stack or time.
  const std::string longText(200000, 'x');
  const Case cases[] = {
      {"the usual form", "Мой {Драфт} от 05-03-2021", 20210305},
      {"tabs and line feeds as white space", "{a}\t\nот\r\v\f31-12-1999", 19991231},
      {"the date runs on", "{a} от 01-02-20034", 20030201},
      {"the last of two parts", "{a} x {b} от 01-02-2003", 20030201},
      {"a brace opened twice", "{{a} от 01-02-2003", 20030201},
      {"the first part that fits wins", "{a} от 01-02-2003 {b} от 03-04-2005", 20030201},
      {"a later part fits", "{a} от 1-02-2003 {b} от 03-04-2005", 20050403},
      {"a close without an open", "a} от 01-02-2003", kNow},
      {"a doubled close", "{a}} от 01-02-2003", kNow},
      {"no space before от", "{x}от 05-03-2021", kNow},
      {"no space after от", "{x} от05-03-2021", kNow},
      {"a one-digit day", "{x} от 5-03-2021", kNow},
      {"slashes", "{x} от 05/03/2021", kNow},
      {"a short year", "{x} от 05-03-21", kNow},
      {"a name ending after от", "{x} от ", kNow},
      {"no braces", "от 05-03-2021", kNow},
      {"a long part in braces", "{" + longText + "} от 05-03-2021", 20210305},
      {"a long unclosed part", "{" + longText, kNow},
      {"long white space", "{a}" + std::string(200000, ' ') + "от 05-03-2021", 20210305},
      {"many parts",
       [&] {
         // Only the last of the 50,000 parts is followed by a date, so the scan has to pass all
         // the others first.
         std::string name;
         for (int i = 0; i < 50000; ++i) name += "{a}";
         return name + " от 07-08-2009";
       }(),
       20090807},
  };
  Json document = Json::parse(R"({"decks":{"decks":[]},"__internal__":{"migrations":{"version":"0.5.0"}}})");
  // All names go into one document that is migrated once. The checks below pair decks with cases
  // by index, so they rely on the migration keeping the order of the list.
  for (const Case& c : cases) document["decks"]["decks"].push_back(Json{{"name", c.name}, {"cards", Json::array()}});
  const Migrated result = migrate(document, decksMigrations());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].label);
    EXPECT_EQ(result.document["decks"]["decks"][i]["date"], cases[i].date);
  }
}
