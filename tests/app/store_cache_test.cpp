/*
 * Runs the store cache against real files in a temporary folder and compares what it holds,
 * announces and writes. A test loads first, then changes a store, and lets the writes finish
 * before reading a file back, because they complete apart from the calls that request them. The
 * fixture's listeners record announcements in the order they arrive. Notices that a change is on
 * disk are waited for through the event loop.
 */
#include "store_cache.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <set>

using namespace zyrk;
using core::Json;
using core::Store;

namespace {

// A fixed id and clock make migrated files predictable; the first-start test looks for this very
// id in the settings.
core::MigrationContext fixedContext() {
  return {.newUuid = [] { return std::string("11111111-2222-4333-8444-555555555555"); },
          .nowMs = [] { return std::int64_t{1700000000000}; },
          .localMidnightMs = [](int, int, int) { return std::int64_t{0}; }};
}

// Members are destroyed in reverse order: the cache goes before the storage whose pointer it was
// given, and the temporary folder goes last. The listeners capture this, so a fixture must stay
// where it was built.
struct Fixture {
  QTemporaryDir temp;
  services::Paths paths;
  std::unique_ptr<services::Storage> storage;
  std::unique_ptr<app::StoreCache> cache;
  std::vector<std::pair<Store, std::string>> values;
  std::vector<std::string> groups;
  std::vector<std::string> refreshes;

  Fixture() {
    paths.UserData = paths.StoresDir = temp.path();
    storage = std::make_unique<services::Storage>(&paths);
    cache = std::make_unique<app::StoreCache>(storage.get(), fixedContext());
    cache->setListeners(
        {.value = [this](Store store, const Json& data) { values.emplace_back(store, data.dump()); },
         .refresh = [this](const Json& c, const Json& f,
                           const Json& d) { refreshes.push_back(c.dump() + " " + f.dump() + " " + d.dump()); },
         .group = [this](const std::string& group,
                         const Json& value) { groups.push_back(group + " " + value.dump()); }});
  }
  QString file(const char* name) const { return temp.filePath(name); }
  QByteArray read(const char* name) const {
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  void write(const char* name, const QByteArray& bytes) const {
    QFile f(file(name));
    // ASSERT in a helper leaves just the helper, not the test, which would go on without the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
};

// These settings need no migration, so load keeps the bytes and adds no default groups that would
// disturb later comparisons.
const QByteArray kCurrentSettings = R"({"settings":{"a":1},"__internal__":{"migrations":{"version":"8.4.6"}}})";

}  // namespace

TEST(StoreCache, FirstStartWritesEveryStoreCompactWithItsMigrations) {
  Fixture f;
  const auto loaded = f.cache->load();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  f.cache->waitForWrites();
  EXPECT_EQ(f.read("user_cards.json"), R"({"cards":{}})");
  EXPECT_EQ(f.read("featured.json"), R"({"featured":{"":[]}})");
  const Json settings = Json::parse(f.read("user_settings.json").toStdString());
  EXPECT_EQ(settings["settings"]["draft_options"]["user_uuid"], "11111111-2222-4333-8444-555555555555");
  EXPECT_EQ((*loaded)["settings"], settings["settings"]);
  EXPECT_EQ((*loaded)["decks"]["tags"].size(), 9u);
}

TEST(StoreCache, CurrentFilesAreNotRewritten) {
  Fixture f;
  f.write("user_settings.json", kCurrentSettings);
  f.write("user_decks.json", R"( {"decks":{"decks":[],"tags":[]},"__internal__":{"migrations":{"version":"8.4.6"}}} )");
  // The extra spaces are the probe: a rewrite would come out compact and fail the byte comparison
  // below.
  f.write("user_cards.json", R"({ "cards": {} })");
  f.write("featured.json", R"({ "featured": {} })");
  ASSERT_TRUE(f.cache->load().has_value());
  f.cache->waitForWrites();
  EXPECT_EQ(f.read("user_cards.json"), R"({ "cards": {} })");
  EXPECT_EQ(f.read("user_settings.json"), kCurrentSettings);
}

TEST(StoreCache, AFailingStoreStopsTheLoadWithNothingWritten) {
  struct Case {
    const char* label;
    const char* decks;
    std::string message;
  };
  const Case cases[] = {
      {"invalid JSON", R"({"decks":[})", "user_decks.json: невалидный JSON"},
      {"malformed version", R"({"decks":{},"__internal__":{"migrations":{"version":"8.4"}}})",
       R"(Версия миграции не в формате x.y.z: "8.4")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;  // no settings file: it would be written, were the load to succeed
    f.write("user_decks.json", c.decks);
    const auto loaded = f.cache->load();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_TRUE(loaded.error().message.starts_with(c.message)) << loaded.error().message;
    f.cache->waitForWrites();
    // Listing the whole folder also catches a file of another store written before the bad one was
    // reached.
    EXPECT_EQ(QDir(f.temp.path()).entryList(QDir::Files), QStringList{"user_decks.json"});
    EXPECT_EQ(f.read("user_decks.json"), c.decks);
  }
}

TEST(StoreCache, EveryChangeWritesTheWholeDocumentInCallOrder) {
  Fixture f;
  f.write("user_settings.json", kCurrentSettings);
  ASSERT_TRUE(f.cache->load().has_value());
  // Fifty quick changes of one store: the file must end with the last count, 49, while the value
  // listener hears of all 50.
  for (int i = 0; i < 50; ++i)
    f.cache->set(Store::Cards, Json::parse(R"({"10001":{"":{"count":)" + std::to_string(i) + "}}}"));
  f.cache->setSettingsGroup("collection_options", Json::parse(R"({"cardSize":200})"));
  f.cache->waitForWrites();
  EXPECT_EQ(f.read("user_cards.json"), R"({"cards":{"10001":{"":{"count":49}}}})");
  EXPECT_EQ(
      f.read("user_settings.json"),
      R"({"settings":{"a":1,"collection_options":{"cardSize":200}},"__internal__":{"migrations":{"version":"8.4.6"}}})");
  ASSERT_EQ(f.values.size(), 50u);
  EXPECT_EQ(f.groups, std::vector<std::string>{R"(collection_options {"cardSize":200})"});
}

TEST(StoreCache, AnUnchangedSettingsGroupIsNeitherWrittenNorAnnounced) {
  Fixture f;
  f.write("user_settings.json", kCurrentSettings);
  ASSERT_TRUE(f.cache->load().has_value());
  f.cache->setSettingsGroup("collection_options", Json::parse(R"({"cardSize":200})"));
  f.cache->waitForWrites();
  // With the file gone, a write of any content would bring it back, so its absence proves that
  // none took place.
  QFile::remove(f.file("user_settings.json"));
  f.cache->setSettingsGroup("collection_options", Json::parse(R"({"cardSize":200})"));
  f.cache->waitForWrites();
  EXPECT_FALSE(QFile::exists(f.file("user_settings.json")));
  EXPECT_EQ(f.groups.size(), 1u);
  // A group of the wrong type in a hand-edited file reads as an empty group.
  f.cache->set(Store::Settings, Json::parse(R"({"collection_options":5})"));
  EXPECT_EQ(f.cache->group("collection_options"), Json::object());
}

TEST(StoreCache, AForeignChangeReplacesTheStoreAndRefreshesButSettingsStayQuiet) {
  Fixture f;
  f.write("user_settings.json", kCurrentSettings);
  ASSERT_TRUE(f.cache->load().has_value());
  f.cache->waitForWrites();
  f.values.clear();

  f.write("featured.json", R"({ "featured": {"": ["10001"]} })");
  f.cache->reload("featured");
  f.cache->waitForWrites();
  // A store that did not change is passed as null; here the second argument alone carries data.
  EXPECT_EQ(f.refreshes, std::vector<std::string>{R"(null {"":["10001"]} null)"});
  EXPECT_EQ(f.read("featured.json"), R"({"featured":{"":["10001"]}})");  // written back once, compact

  // The cache takes over these settings without calling refresh: the count below stays at 1.
  f.write("user_settings.json", R"({"settings":{"b":2}})");
  f.cache->reload("settings");
  EXPECT_EQ(f.cache->data(Store::Settings).dump(), R"({"b":2})");
  EXPECT_EQ(f.refreshes.size(), 1u);

  // Removed or broken files leave the cache as it was.
  QFile::remove(f.file("featured.json"));
  f.cache->reload("featured");
  f.write("user_cards.json", "{broken");
  f.cache->reload("cards");
  EXPECT_EQ(f.cache->data(Store::Featured).dump(), R"({"":["10001"]})");
  EXPECT_EQ(f.cache->data(Store::Cards).dump(), "{}");
  EXPECT_EQ(f.refreshes.size(), 1u);
}

TEST(StoreCache, ChangesAreToldOnDiskAndThoseMadeDuringAWriteShareTheNextOne) {
  Fixture f;
  f.write("user_settings.json", kCurrentSettings);
  ASSERT_TRUE(f.cache->load().has_value());
  f.cache->waitForWrites();
  QCoreApplication::processEvents();
  constexpr int kChanges = 100;
  const std::uint64_t before = f.cache->writesIssued();
  // What the file held when each change was told to be on disk.
  std::vector<std::string> seen(kChanges);
  for (int i = 0; i < kChanges; ++i) {
    f.cache->set(Store::Cards, Json{{"n", i}});
    // The number taken right after set stands for change i, so the callback waits for that change.
    // The index is copied because the callback may run after the loop has moved on.
    f.cache->whenWritten(f.cache->writesIssued(), [&, i] { seen[i] = f.read("user_cards.json").toStdString(); });
  }
  // The counter follows requested changes, not file writes: 100 calls of set raise it by 100 even
  // when they share a few writes.
  EXPECT_EQ(f.cache->writesIssued(), before + kChanges);
  QTRY_VERIFY_WITH_TIMEOUT(!seen.back().empty(), 10000);
  std::set<std::string> versions;
  for (int i = 0; i < kChanges; ++i) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(seen[i].empty());
    // The file may be newer than the change but not older: the notice for change 3 may find 40
    // there, but not 2.
    EXPECT_GE(Json::parse(seen[i])["cards"]["n"].get<int>(), i);
    // Distinct contents are the measure of shared writes: 100 changes must show fewer than 25 of
    // them.
    versions.insert(seen[i]);
  }
  // Changes made while a write runs wait together for the next one, not for one write each.
  EXPECT_LT(versions.size(), static_cast<std::size_t>(kChanges / 4));
  EXPECT_EQ(f.read("user_cards.json"), R"({"cards":{"n":99}})");
  // Nothing waits for what has already settled.
  bool atOnce = false;
  // No events are processed before the check, so the callback has to run inside whenWritten
  // itself.
  f.cache->whenWritten(f.cache->writesIssued(), [&] { atOnce = true; });
  EXPECT_TRUE(atOnce);
}

// An edit that names the elements it changed writes the same bytes as a whole write would, for
// every kind of splice, and any other change of the store is written whole again.
TEST(StoreCache, AnEditOfSomeElementsWritesWhatAWholeWriteWould) {
  Fixture f;
  f.write("user_settings.json", kCurrentSettings);
  ASSERT_TRUE(f.cache->load().has_value());
  using Splice = app::StoreCache::Splice;
  const auto deck = [](const std::string& name) { return Json{{"id", name}, {"name", name}, {"cards", {"10001"}}}; };
  f.cache->set(Store::Decks, {{"decks", {deck("А"), deck("Б"), deck("В")}}, {"tags", {"Фан"}}});
  // The expected bytes come from the cached document, so a spliced write is compared with a full
  // dump of the same state.
  const auto whole = [&] { return f.cache->document(Store::Decks).dump(); };
  // The cases build on each other, so their order matters: after the first three the decks are
  // Новая, А, Лёд, and the indexes that follow rely on this.
  const struct {
    const char* edit;
    std::function<void(Json&)> change;
    // A splice reads as index, elements removed, elements added. It counts from the list left by
    // the one before: with three decks, {0, 1, 0} leaves two, and {2, 0, 1} then adds one at the
    // end.
    std::vector<Splice> splices;
  } cases[] = {
      {"one deck renamed", [](Json& d) { d["decks"][1]["name"] = "Лёд"; }, {{1, 1, 1}}},
      {"a deck first", [&](Json& d) { d["decks"].insert(d["decks"].begin(), deck("Новая")); }, {{0, 0, 1}}},
      {"the last deck removed", [](Json& d) { d["decks"].erase(3); }, {{3, 1, 0}}},
      {"the first deck moved to the end, the palette renamed",
       [](Json& d) {
         Json first = d["decks"][0];
         d["decks"].erase(0);
         d["decks"].push_back(first);
         d["tags"][0] = "Турнир";
       },
       {{0, 1, 0}, {2, 0, 1}}},
      {"splices past the end: every deck anew", [](Json& d) { d["decks"][0]["name"] = "Огонь"; }, {{7, 1, 1}}},
      {"a length the splices do not explain: every deck anew", [&](Json& d) { d["decks"].push_back(deck("Г")); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    // edit hands out the cached data to change in place; commitSplices has to follow, to say which
    // elements changed and request the write.
    c.change(f.cache->edit(Store::Decks));
    f.cache->commitSplices(Store::Decks, "decks", c.splices);
    f.cache->waitForWrites();
    QCoreApplication::processEvents();
    EXPECT_EQ(f.read("user_decks.json").toStdString(), whole());
  }
  // A whole write forgets the texts: the next edit of one element still writes the rest as it is.
  Json replaced = f.cache->data(Store::Decks);
  // Deck 2 changes through set and deck 0 through a splice, so a stale text kept for deck 2 would
  // show as a missing new name in the file.
  replaced["decks"][2]["name"] = "Заменена";
  f.cache->set(Store::Decks, replaced);
  f.cache->edit(Store::Decks)["decks"][0]["name"] = "Первая";
  f.cache->commitSplices(Store::Decks, "decks", {{0, 1, 1}});
  f.cache->waitForWrites();
  EXPECT_EQ(f.read("user_decks.json").toStdString(), whole());
  EXPECT_NE(f.read("user_decks.json").indexOf("Заменена"), -1);
}
