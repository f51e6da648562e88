#include "program.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "bridge.h"
#include "bridge_methods.h"
#include "decks/deck_formats.h"
#include "program_fixture.h"
#include "statistics_service.h"

using namespace zyrk;
using core::Json;
using core::Store;

namespace {

// The events the program raises, as the page would receive them.
struct Recorder : app::protocol::EventSink {
  std::vector<std::pair<std::string, Json>> events;
  void emitEvent(const char* name, Json data) override { events.emplace_back(name, std::move(data)); }
  std::vector<Json> named(const std::string& name) const {
    std::vector<Json> out;
    for (const auto& [event, data] : events) {
      if (event == name) out.push_back(data);
    }
    return out;
  }
};

// The program on the sample card database with a fresh user folder, its stores loaded.
struct Fixture {
  Recorder recorder;
  fixtures::ProgramFixture base{recorder, ZYRK_RESOURCES};
  services::Paths& paths = base.paths;
  std::unique_ptr<app::Program>& program = base.program;

  Fixture() {
    program->cardLibrary.current().waitForFinished();
    EXPECT_TRUE(program->settings.load().has_value());
    program->stores.waitForWrites();
  }
  QByteArray storeFile(const char* name) const {
    QFile file(paths.StoresDir + "/" + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

// The program on the twenty cards of the fixtures' small database, its stores loaded.
struct SmallFixture {
  Recorder recorder;
  fixtures::ProgramFixture base{recorder};
  app::Program& p = *base.program;
  bool ready = false;
  SmallFixture() {
    ready = fixtures::writeSmallCardDatabase(base.paths.Resources);
    p.cardLibrary.reload();
    p.cardLibrary.current().waitForFinished();
    ready = ready && p.cardLibrary.loaded() && p.settings.load().has_value();
  }
};

}  // namespace

TEST(Program, ACollectionEditSendsTheTouchedEntryAndTheChangedFiguresOnly) {
  Fixture f;
  app::Program& p = *f.program;
  p.filters.watch(std::string("collection_options"), true);
  const app::protocol::ShownCards before = p.filters.shown(std::string("collection_options"));
  ASSERT_GT(before.ids.size(), 1000u);
  const std::string id = before.ids[5];
  f.recorder.events.clear();

  EXPECT_TRUE(p.collection.addCopy(id));
  ASSERT_EQ(f.recorder.events.size(), 2u);
  EXPECT_EQ(f.recorder.events[0].first, "collection:changed");
  EXPECT_EQ(f.recorder.events[0].second.dump(), R"({"entries":{")" + id + R"(":{"count":{"":1}}}})");
  // The list stays the same: one card's figures and the statistics, not the list.
  ASSERT_EQ(f.recorder.events[1].first, "cards:figures");
  const Json& figures = f.recorder.events[1].second;
  EXPECT_EQ(figures["group"], "collection_options");
  EXPECT_EQ(figures["figures"].dump(), R"([{"index":5,"user_count":1,"user_total_count":1,"user_price":0}])");
  EXPECT_EQ(figures["statistics"]["total"], 1);
  EXPECT_EQ(figures["statistics"]["absent"], before.statistics.absent - 1);
  p.stores.waitForWrites();
  EXPECT_EQ(f.storeFile("user_cards.json"),
            QByteArray(R"({"cards":{")" + QByteArray::fromStdString(id) + R"(":{"count":{"":1}}}})"));
}

// "Найдено" counts the list while a search or a filter narrows it, in both panels; a display
// option, or a filter that leaves every card, counts nothing.
TEST(Program, TheShownListCarriesItsCountOnlyWhileSomethingNarrowsIt) {
  Fixture f;
  app::Program& p = *f.program;
  for (const std::string group : {"collection_options", "deckbuilding_options"}) {
    const auto found = [&] { return p.filters.shown(group).found; };
    EXPECT_EQ(found(), std::nullopt) << group;
    ASSERT_TRUE(p.filters.set(group, "showPrice", true));
    EXPECT_EQ(found(), std::nullopt) << group;
    ASSERT_TRUE(p.filters.set(group, "searchQuery", "Сторож"));
    const app::protocol::ShownCards narrowed = p.filters.shown(group);
    ASSERT_GT(narrowed.ids.size(), 0u) << group;
    EXPECT_EQ(narrowed.found, static_cast<std::int64_t>(narrowed.ids.size())) << group;
    ASSERT_TRUE(p.filters.set(group, "searchQuery", ""));
    EXPECT_EQ(found(), std::nullopt) << group;
  }
}

TEST(Program, AnEditThatChangesNothingWritesAndSendsNothing) {
  Fixture f;
  app::Program& p = *f.program;
  p.filters.watch(std::string("collection_options"), true);
  QFile::remove(f.paths.StoresDir + "/user_cards.json");
  QFile::remove(f.paths.StoresDir + "/user_decks.json");
  f.recorder.events.clear();
  EXPECT_FALSE(p.collection.removeCopy("10001"));
  EXPECT_FALSE(p.collection.setTotal("10001", 5000));  // above the most copies a card may have
  EXPECT_FALSE(p.decks.undo());
  EXPECT_FALSE(p.decks.remove(0));
  EXPECT_FALSE(p.filters.toggle(std::string("collection_options"), "sets", "10", false));
  p.stores.waitForWrites();
  EXPECT_TRUE(f.recorder.events.empty()) << f.recorder.events.front().first;
  EXPECT_FALSE(QFile::exists(f.paths.StoresDir + "/user_cards.json"));
  EXPECT_FALSE(QFile::exists(f.paths.StoresDir + "/user_decks.json"));
}

TEST(Program, OnlyTheGroupsOfShownScreensAreFilteredAgain) {
  Fixture f;
  app::Program& p = *f.program;
  f.recorder.events.clear();
  EXPECT_TRUE(p.filters.toggle(std::string("deckbuilding_options"), "sets", "21", true));
  EXPECT_TRUE(f.recorder.named("cards:shown").empty());
  // Asked for, the group is filtered anew all the same.
  for (const std::string& id : p.filters.shown(std::string("deckbuilding_options")).ids)
    EXPECT_TRUE(id.starts_with("21")) << id;

  p.filters.watch(std::string("deckbuilding_options"), true);
  EXPECT_TRUE(p.filters.toggle(std::string("deckbuilding_options"), "sets", "22", true));
  const auto pushes = f.recorder.named("cards:shown");
  ASSERT_EQ(pushes.size(), 1u);
  EXPECT_EQ(pushes[0]["group"], "deckbuilding_options");
  EXPECT_GT(pushes[0]["shown"]["ids"].size(), 19u);
  // The settings document travels as the one group that changed.
  const auto groups = f.recorder.named("settings:group");
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1]["group"], "deckbuilding_options");
  EXPECT_EQ(groups[1]["value"]["sets"], Json::array({"21", "22"}));
}

TEST(Program, TheFilterIndexFollowsEditsAsARebuildWould) {
  Fixture f;
  app::Program& p = *f.program;
  p.filters.watch(std::string("collection_options"), true);
  // Copies of an alternate count towards its base print; prices and variants as typed.
  const std::vector<std::function<bool()>> edits = {
      [&] { return p.collection.addCopy("21006alt_2"); },  [&] { return p.collection.addCopy("21006"); },
      [&] { return p.collection.setTotal("21001", 4); },   [&] { return p.collection.tickVariant("21001", "t1"); },
      [&] { return p.collection.setPrice("21002", 150); }, [&] { return p.collection.removeCopy("21006alt_2"); },
  };
  for (const auto& edit : edits) EXPECT_TRUE(edit());
  const app::protocol::ShownCards followed = p.filters.shown(std::string("collection_options"));
  // A whole store written again rebuilds the index from nothing.
  p.stores.set(Store::Cards, Json(p.stores.data(Store::Cards)));
  const app::protocol::ShownCards rebuilt = p.filters.shown(std::string("collection_options"));
  EXPECT_EQ(followed.user_count, rebuilt.user_count);
  EXPECT_EQ(followed.user_total_count, rebuilt.user_total_count);
  EXPECT_EQ(followed.user_price, rebuilt.user_price);
  const auto at = [&](const std::string& id) { return std::ranges::find(rebuilt.ids, id) - rebuilt.ids.begin(); };
  EXPECT_EQ(rebuilt.user_total_count[at("21006")], 1);
  EXPECT_EQ(rebuilt.user_price[at("21002")], 150);
}

TEST(Program, ASettingsGroupOfTheWrongTypeReadsAsDefaults) {
  Fixture f;
  app::Program& p = *f.program;
  // A hand-edited file: groups that are not objects.
  p.stores.set(Store::Settings, Json::parse(R"({"collection_options":5,"deal_options":"x","other_options":[]})"));
  EXPECT_GT(p.filters.shown(std::string("collection_options")).ids.size(), 1000u);
  const auto cards = p.cardLibrary.loaded();
  ASSERT_TRUE(cards);
  EXPECT_EQ(p.deal.view(*cards).hand.size(), 0u);
  EXPECT_EQ(p.deal.enter(*cards), std::nullopt);  // no deck selected
}

// A fault inside a method is an error answer, not the end of the program.
TEST(Program, AThrowingMethodIsAnsweredWithAnError) {
  host::Bridge bridge;
  bridge.handle("Test", "Throw", []() -> bool { throw std::runtime_error("сломано"); });
  QSignalSpy replies(&bridge, &host::Bridge::reply);
  bridge.call("Test", "Throw", "[]", "1");
  ASSERT_TRUE(replies.wait(2000));
  EXPECT_FALSE(replies.first().at(1).toBool());
  EXPECT_EQ(replies.first().at(2).toString(), R"("метод \"Test.Throw\": внутренняя ошибка: сломано")");
}

// Wrongly typed and out-of-range arguments are refused with the argument named.
TEST(Program, ArgumentsAreReadWithTheirTypes) {
  host::Bridge bridge;
  std::vector<std::string> seen;
  bridge.handle("Test", "Take", [&seen](std::int64_t deck, std::string id, std::optional<bool> flag) {
    seen.push_back(std::to_string(deck) + " " + id + " " + (flag ? (*flag ? "true" : "false") : "none"));
  });
  struct Case {
    const char* args;
    bool ok;
    const char* answer;
  };
  const Case cases[] = {
      {R"([1,"10001"])", true, "null"},
      {R"([4294967296,"10001",true])", true, "null"},
      {R"(["1","10001"])", false, R"("аргумент 1: ожидается целое число")"},
      {R"([1.5,"10001"])", false, R"("аргумент 1: ожидается целое число")"},
      {R"([18446744073709551615,"10001"])", false, R"("аргумент 1: ожидается целое в допустимых пределах")"},
      {R"([1,10001])", false, R"("аргумент 2: ожидается строка")"},
      {R"([1])", false, R"("аргумент 2: ожидается строка")"},
      {R"([1,"10001",1])", false, R"("аргумент 3: ожидается логическое значение")"},
      {R"([1,"10001",true,4])", false, R"("лишние аргументы: ожидается не больше 3")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    QSignalSpy replies(&bridge, &host::Bridge::reply);
    bridge.call("Test", "Take", c.args, "1");
    ASSERT_TRUE(replies.wait(2000));
    EXPECT_EQ(replies.first().at(1).toBool(), c.ok);
    EXPECT_EQ(replies.first().at(2).toString().toStdString(), c.answer);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1 10001 none", "4294967296 10001 true"}));
}

TEST(Program, TheDealTableKeepsItsStateInTheSettings) {
  SmallFixture f;
  ASSERT_TRUE(f.ready);
  app::Program& p = f.p;
  const auto cards = p.cardLibrary.loaded();
  EXPECT_EQ(p.deal.enter(*cards), std::nullopt);  // no deck selected
  ASSERT_TRUE(p.decks.create());
  for (int n = 1; n <= 20; ++n) ASSERT_TRUE(p.decks.addCard(0, std::to_string(10000 + n)));
  p.decks.select(0);

  const auto entered = p.deal.enter(*cards);
  ASSERT_TRUE(entered);
  EXPECT_EQ(entered->deckId, 0);
  ASSERT_EQ(entered->hand.size(), 15u);
  EXPECT_EQ(entered->rest.size(), 5u);
  EXPECT_EQ(entered->crystals.first.gold, 24);
  EXPECT_EQ(entered->crystals.first.silver, 22);

  const std::string first = entered->hand[0].id;
  const auto placed = p.deal.place("deal", first, *cards);
  EXPECT_EQ(placed.field[0], first);
  EXPECT_EQ(placed.hand.size(), 14u);
  EXPECT_EQ(app::protocol::write(placed.statistics[0][0]).dump(), R"({"label":"В отряде карт:","value":"1"})");
  // Entering again shows the stored deal instead of dealing anew.
  EXPECT_EQ(p.deal.enter(*cards)->field[0], first);
  EXPECT_EQ(placed.deckName, "Новая колода");
  EXPECT_EQ(placed.orderLabel, "по порядку");

  // Marks: only a placed card takes them; they travel with a swap and go with the card.
  using Mark = app::protocol::Choice<app::protocol::MarkKinds>;
  EXPECT_FALSE(p.deal.toggleMark(3, Mark("tapped"), *cards).marks[3].tapped);  // an empty slot
  EXPECT_TRUE(p.deal.toggleMark(0, Mark("tapped"), *cards).marks[0].tapped);
  const auto swapped = p.deal.swap(0, 4, *cards);
  EXPECT_EQ(swapped.field[4], first);
  EXPECT_TRUE(swapped.marks[4].tapped);
  EXPECT_FALSE(swapped.marks[0].tapped);
  EXPECT_TRUE(p.deal.toggleMark(4, Mark("flipped"), *cards).marks[4].flipped);
  const auto returned = p.deal.returnToHand(4, *cards);
  EXPECT_EQ(returned.hand.size(), 15u);
  EXPECT_FALSE(returned.marks[4].tapped || returned.marks[4].flipped);
  p.deal.place("deal", first, *cards);
  p.deal.toggleMark(0, Mark("flipped"), *cards);

  // A deck edited since its deal is dealt anew on entering; an unchanged one keeps its table.
  ASSERT_TRUE(p.decks.addCard(0, "10001"));
  const auto edited = p.deal.enter(*cards);
  EXPECT_EQ(edited->field[0], std::nullopt);
  const Json dealt = p.stores.group("deal_options");
  EXPECT_EQ(dealt["deal"].size() + dealt["deck"].size(), 21u);
  const std::string again = edited->hand[0].id;
  p.deal.place("deal", again, *cards);
  EXPECT_EQ(p.deal.enter(*cards)->field[0], again);
  ASSERT_TRUE(p.decks.removeCard(0, "10001"));

  const auto mulligan = p.deal.mulligan(*cards);
  EXPECT_EQ(mulligan.mulligan, 1);
  EXPECT_EQ(mulligan.field[0], std::nullopt);
  EXPECT_EQ(mulligan.crystals.first.gold, 23);
  // The mulligan cleared the marks: a card placed in the first slot again has none.
  EXPECT_FALSE(p.deal.place("deal", mulligan.hand[0].id, *cards).marks[0].flipped);
  p.deal.returnToHand(0, *cards);
  p.stores.waitForWrites();
  QFile settings(f.base.paths.StoresDir + "/user_settings.json");
  ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
  const Json stored = Json::parse(settings.readAll().toStdString())["settings"]["deal_options"];
  EXPECT_EQ(stored["mulligan"], 1);
  EXPECT_EQ(stored["deal"].size() + stored["deck"].size(), 20u);
  EXPECT_EQ(stored["cardSize"], 160);  // the group's other members stay
  // A slot outside the field changes nothing.
  const auto now = p.deal.view(*cards);
  EXPECT_EQ(app::protocol::write(p.deal.returnToHand(4294967296, *cards)), app::protocol::write(now));

  const auto statistics = app::statistics::deck({"10001", "10001", "10002"}, {}, *cards);
  EXPECT_EQ(app::protocol::write(statistics.odds).dump(), R"({"10001":"100% / 100%","10002":"100%"})");
  EXPECT_EQ(statistics.summary.mainCount, 3);

  const QString saved = f.base.temp.filePath("deck.json");
  qputenv("ZYRK_TEST_SAVE_FILE", saved.toUtf8());
  std::optional<std::expected<bool, core::Error>> exported;
  p.decks.exportTabletop(0, true, *cards, [&](std::expected<bool, core::Error> done) { exported = done; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return exported.has_value(); }, 5000));
  qunsetenv("ZYRK_TEST_SAVE_FILE");
  ASSERT_TRUE(exported && *exported && **exported);
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto tabletop = Json::parse(file.readAll().toStdString());
  EXPECT_EQ(tabletop["ObjectStates"][0]["DeckIDs"].size(), 20u);
  EXPECT_EQ(tabletop["ObjectStates"][0]["Description"], "Констрактед");
}

TEST(Program, AWholeStoreReachesThePageInTheShapeOfItsRecord) {
  Recorder recorder;
  const Json collection = {{"10001", {{"count", {{"", 2}}}}},
                           {"10002", {{"count", {{"t0", 1}}}, {"costs", {{"t0", 5}}}}}};
  recorder.raiseStoreValue(std::string("cards"), collection);
  ASSERT_EQ(recorder.events.size(), 1u);
  EXPECT_EQ(recorder.events[0].first, app::protocol::kStoreValue.name);
  EXPECT_EQ(recorder.events[0].second,
            app::protocol::write(app::protocol::StoreValue{std::string("cards"), collection}));
}

TEST(Program, TheDeckListFollowsTheTickedTagsAndDeletesAfterTheQuestion) {
  Fixture f;
  app::Program& p = *f.program;
  const auto cards = p.cardLibrary.loaded();
  ASSERT_TRUE(cards);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(p.decks.createAndSelect());
  EXPECT_EQ(p.decks.selected(), 0);
  ASSERT_TRUE(p.decks.rename(0, "Огонь"));
  ASSERT_TRUE(p.decks.rename(1, "Лёд"));
  ASSERT_TRUE(p.decks.togglePaletteTag(0, 1));
  ASSERT_TRUE(p.decks.togglePaletteTag(1, 2));
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& tile : p.decks.tiles("", p.decks.found(""), *cards)) out.push_back(tile.name);
    return out;
  };
  Json options = p.stores.group("deal_options");
  options["filter_tags"] = {"Избранное"};  // the first tag of the default palette
  p.stores.setSettingsGroup("deal_options", options);
  EXPECT_EQ(names(), std::vector<std::string>{"Огонь"});

  // Deleting the ticked tag unticks it: every deck shows again.
  ASSERT_TRUE(p.decks.deletePaletteTag(0));
  EXPECT_EQ(p.stores.group("deal_options")["filter_tags"], Json::array());
  EXPECT_EQ(p.stores.group("deal_options")["cardSize"], options["cardSize"]);
  EXPECT_EQ(names().size(), 3u);
  EXPECT_EQ(p.decks.tiles("лёд", p.decks.found("лёд"), *cards).front().tags,
            (std::vector<std::string>{"В работе", "Констрактед"}));
  const std::size_t palette = p.stores.data(Store::Decks)["tags"].size();
  ASSERT_TRUE(p.decks.appendPaletteTag());
  EXPECT_EQ(p.stores.data(Store::Decks)["tags"].back(), "Тег " + std::to_string(palette + 1));

  // A declined question keeps the deck; a yes deletes it and clears the selection.
  std::optional<bool> answer;
  const auto done = [&](const std::expected<bool, core::Error>& result) { answer = result.value_or(false); };
  qputenv("ZYRK_TEST_CONFIRM", "0");
  p.decks.removeAsking(1, true, done);
  QTRY_VERIFY(answer.has_value());
  EXPECT_FALSE(*answer);
  EXPECT_EQ(names().size(), 3u);
  qputenv("ZYRK_TEST_CONFIRM", "1");
  answer.reset();
  p.decks.removeAsking(1, true, done);
  QTRY_VERIFY(answer.has_value());
  qunsetenv("ZYRK_TEST_CONFIRM");
  EXPECT_TRUE(*answer);
  EXPECT_EQ(names(), (std::vector<std::string>{"Огонь", "Новая колода"}));
  EXPECT_EQ(p.decks.selected(), std::nullopt);
  // Without the question the deck goes at once.
  answer.reset();
  p.decks.removeAsking(0, false, done);
  EXPECT_EQ(answer, true);
  EXPECT_EQ(names(), std::vector<std::string>{"Новая колода"});
}

// Every deck edit raises the decks it touched as splices of the list (with their tiles), never
// the whole store: the splices applied to the list before the edit give the list after it, and
// the file written from them is the whole store.
TEST(Program, ADeckEditSendsTheTouchedDecksOnly) {
  Fixture f;
  app::Program& p = *f.program;
  const auto cards = p.cardLibrary.loaded();
  ASSERT_TRUE(cards);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(p.decks.createAndSelect());
  ASSERT_TRUE(p.decks.rename(1, "Огонь"));
  ASSERT_TRUE(p.decks.addCard(1, "10001"));
  Json options = p.stores.group("deal_options");
  options["searchQuery"] = "огонь";  // only "Огонь" is found
  p.stores.setSettingsGroup("deal_options", options);
  const Json& store = p.stores.data(Store::Decks);
  const std::string firstTag = store["tags"][0];
  const struct {
    const char* behaviour;
    std::function<bool()> edit;
    std::vector<std::tuple<std::int64_t, std::int64_t, std::size_t>> splices;  // at, removed, inserted
    bool palette = false;
  } cases[] = {
      {"a card added", [&] { return p.decks.addCard(1, "10002"); }, {{1, 1, 1}}},
      {"a card added to the selected deck", [&] { return p.decks.addSideCard(std::nullopt, "10002"); }, {{0, 1, 1}}},
      {"undone", [&] { return p.decks.undo(); }, {{0, 1, 1}}},
      {"undone further back", [&] { return p.decks.undo(); }, {{1, 1, 1}}},
      {"renamed", [&] { return p.decks.rename(2, "Лёд"); }, {{2, 1, 1}}},
      {"a digit over a tile", [&] { return p.decks.togglePaletteTag(3, 1); }, {{3, 1, 1}}},
      {"moved down", [&] { return p.decks.move(1, 3); }, {{1, 1, 0}, {3, 0, 1}}},
      {"moved up", [&] { return p.decks.move(3, 0); }, {{3, 1, 0}, {0, 0, 1}}},
      {"duplicated", [&] { return p.decks.duplicate(0); }, {{0, 0, 1}}},
      {"created", [&] { return p.decks.create(); }, {{0, 0, 1}}},
      {"removed", [&] { return p.decks.remove(4); }, {{4, 1, 0}}},
      {"a palette tag renamed", [&] { return p.decks.renamePaletteTag(1, "Другой"); }, {}, true},
      {"a palette tag appended", [&] { return p.decks.appendPaletteTag(); }, {}, true},
      // The deck that took the first tag from the digit above is the last one now.
      {"a palette tag deleted", [&] { return p.decks.deletePaletteTag(0); }, {{4, 1, 1}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    const Json before = store;
    f.recorder.events.clear();
    ASSERT_TRUE(c.edit());
    const auto changes = f.recorder.named("decks:changed");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_TRUE(f.recorder.named("store:value").empty());
    Json decks = before["decks"];
    ASSERT_EQ(changes[0]["splices"].size(), c.splices.size());
    for (std::size_t i = 0; i < c.splices.size(); ++i) {
      const Json& splice = changes[0]["splices"][i];
      const auto& [at, removed, inserted] = c.splices[i];
      EXPECT_EQ(splice["at"], at);
      EXPECT_EQ(splice["removed"], removed);
      ASSERT_EQ(splice["decks"].size(), inserted);
      ASSERT_TRUE(splice["tiles"].is_array());
      decks.erase(decks.begin() + at, decks.begin() + at + removed);
      // Only "Огонь" and its copy are found by the search: theirs are the tiles, where they are now.
      Json tiles = Json::array();
      for (std::size_t k = 0; k < inserted; ++k) {
        decks.insert(decks.begin() + at + static_cast<std::ptrdiff_t>(k), splice["decks"][k]);
        if (const std::string name = splice["decks"][k]["name"]; name.starts_with("Огонь"))
          tiles.push_back({at + static_cast<std::int64_t>(k), name});
      }
      Json shown = Json::array();
      for (const Json& tile : splice["tiles"]) shown.push_back({tile["position"], tile["name"]});
      EXPECT_EQ(shown, tiles);
    }
    EXPECT_EQ(decks, store["decks"]);
    // The file written from the touched decks' texts is the whole store's.
    p.stores.waitForWrites();
    EXPECT_EQ(f.storeFile("user_decks.json").toStdString(), p.stores.document(Store::Decks).dump());
    EXPECT_EQ(changes[0].contains("tags"), c.palette);
    if (c.palette) {
      EXPECT_EQ(changes[0]["tags"], store["tags"]);
    }
  }
  EXPECT_EQ(p.stores.data(Store::Decks)["tags"][0], "Другой");
  EXPECT_NE(firstTag, "Другой");

  // Edits that change nothing raise nothing.
  f.recorder.events.clear();
  EXPECT_FALSE(p.decks.move(1, 1));
  EXPECT_FALSE(p.decks.move(0, 99));
  EXPECT_FALSE(p.decks.rename(0, p.stores.data(Store::Decks)["decks"][0]["name"]));
  EXPECT_FALSE(p.decks.togglePaletteTag(0, 0));
  EXPECT_FALSE(p.decks.removeCard(0, "99999"));
  EXPECT_TRUE(f.recorder.events.empty()) << f.recorder.events.front().first;

  // The store written holds the moves.
  p.stores.waitForWrites();
  EXPECT_EQ(Json::parse(f.storeFile("user_decks.json").toStdString())["decks"], p.stores.data(Store::Decks));
}

TEST(Program, AStoreThatCannotBeWrittenGoesBackToTheFileAndTellsTheUser) {
  Fixture f;
  app::Program& p = *f.program;
  ASSERT_TRUE(p.decks.createAndSelect());
  p.stores.waitForWrites();
  QTest::qWait(0);
  const QByteArray before = f.storeFile("user_decks.json");
  ASSERT_FALSE(before.isEmpty());
  // A folder in the file's place: the write fails even for the superuser.
  ASSERT_TRUE(QFile::rename(f.paths.StoresDir + "/user_decks.json", f.paths.StoresDir + "/user_decks.moved"));
  ASSERT_TRUE(QDir().mkpath(f.paths.StoresDir + "/user_decks.json"));
  f.recorder.events.clear();

  ASSERT_TRUE(p.decks.createAndSelect());
  p.stores.waitForWrites();  // two writes: changes made during a write would share the next one
  ASSERT_TRUE(p.decks.createAndSelect());
  EXPECT_EQ(p.stores.data(Store::Decks)["decks"].size(), 3u);
  QTRY_COMPARE(f.recorder.named("notice").size(), 2u);
  EXPECT_TRUE(f.recorder.named("notice")[0].get<std::string>().starts_with("Не удалось сохранить колоды: "));
  // Back to what the file holds, and the page told so.
  EXPECT_EQ(p.stores.data(Store::Decks), Json::parse(before.toStdString())["decks"]);
  const auto values = f.recorder.named("store:value");
  ASSERT_FALSE(values.empty());
  EXPECT_EQ(values.back()["data"]["decks"].size(), 1u);
  ASSERT_FALSE(f.recorder.named("refresh").empty());
  EXPECT_EQ(f.recorder.named("refresh").back()[2]["decks"].size(), 1u);

  // Once the file can be written again, the next change is kept.
  ASSERT_TRUE(QDir(f.paths.StoresDir + "/user_decks.json").removeRecursively());
  ASSERT_TRUE(p.decks.createAndSelect());
  p.stores.waitForWrites();
  QTest::qWait(0);
  EXPECT_EQ(Json::parse(f.storeFile("user_decks.json").toStdString())["decks"]["decks"].size(), 2u);
  EXPECT_EQ(f.recorder.named("notice").size(), 2u);
}

TEST(Program, TheDeckBuilderEditsTheSelectedDeckThroughItsGridAndShowsItsColumn) {
  Fixture f;
  app::Program& p = *f.program;
  const auto cards = p.cardLibrary.loaded();
  ASSERT_TRUE(cards);
  EXPECT_EQ(p.decks.builder(*cards).position, -1);  // nothing selected
  const core::CardRecord* alternate = nullptr;
  for (const core::CardRecord& record : cards->cards.records()) {
    if (record.altto && !alternate) alternate = &record;
  }
  ASSERT_NE(alternate, nullptr);
  const std::string base = *alternate->altto;
  ASSERT_TRUE(p.decks.createAndSelect());

  // Out of side mode: to the main list, the other list being the side; always the base print.
  const std::pair<const char*, std::pair<std::size_t, std::size_t>> steps[] = {
      {"add", {1, 0}}, {"add", {2, 0}}, {"addOther", {2, 1}}, {"remove", {1, 1}}, {"removeOther", {1, 0}}};
  for (const auto& [edit, sizes] : steps) {
    ASSERT_TRUE(p.decks.gridEdit(alternate->id, app::protocol::GridEdit(edit), *cards)) << edit;
    const auto lists = p.decks.lists(0);
    EXPECT_EQ(std::pair(lists->main.size(), lists->side.size()), sizes) << edit;
  }
  EXPECT_EQ(p.decks.lists(0)->main, std::vector<std::string>{base});
  // In side mode the roles swap: add goes to the side, addOther to the main list.
  p.decks.setSideMode(true);
  ASSERT_TRUE(p.decks.gridEdit(alternate->id, app::protocol::GridEdit("add"), *cards));
  ASSERT_TRUE(p.decks.gridEdit(alternate->id, app::protocol::GridEdit("addOther"), *cards));
  EXPECT_EQ(p.decks.lists(0)->side, std::vector<std::string>{base});
  EXPECT_EQ(p.decks.lists(0)->main.size(), 2u);
  ASSERT_TRUE(p.decks.gridSetCount(alternate->id, 3, *cards));  // a digit always means the main list
  EXPECT_EQ(p.decks.lists(0)->main.size(), 3u);

  ASSERT_TRUE(p.decks.replaceLists(0, {base, base, base, "99999"}, {base}));
  ASSERT_TRUE(p.decks.rename(0, "Проба"));
  const app::protocol::DeckBuilderView view = p.decks.builder(*cards);
  EXPECT_EQ(view.position, 0);
  EXPECT_EQ(view.name, "Проба");
  EXPECT_EQ(view.orderLabel, "по порядку");
  EXPECT_TRUE(view.sideMode);
  ASSERT_EQ(view.main.size(), 2u);
  EXPECT_EQ(view.main[0].id, base);
  EXPECT_EQ(view.main[0].count, 3);
  EXPECT_TRUE(view.main[0].tooMany);  // three in the main list and one in the side
  EXPECT_EQ(view.main[1].name, "[ОТСУТСТВУЕТ]");
  EXPECT_EQ(view.main[1].cost, "—");
  EXPECT_TRUE(view.main[1].missing);
  EXPECT_EQ(view.statistics.summary.mainCount, 4);  // the missing card counts here…
  ASSERT_EQ(view.pictures.size(), 1u);              // …and has no picture
  EXPECT_EQ(view.pictures[0].count, 3);
  EXPECT_EQ(view.sidePictures.size(), 1u);

  // The order button walks the five orders; the name field takes an empty name, the title not.
  ASSERT_TRUE(p.decks.nextOrder());
  EXPECT_EQ(p.decks.builder(*cards).orderLabel, "по стоимости");
  EXPECT_EQ(p.stores.group("deckbuilding_options")["order"], 1);
  EXPECT_FALSE(p.decks.renameFromBuilder(0, "   ", true));
  EXPECT_TRUE(p.decks.renameFromBuilder(0, "", false));
  EXPECT_EQ(p.decks.builder(*cards).name, "");
  // The title's last edit may come after the deck list has cleared the selection.
  p.decks.select(std::nullopt);
  EXPECT_TRUE(p.decks.renameFromBuilder(0, "Последняя правка", true));
  EXPECT_EQ(p.decks.lists(0)->name, "Последняя правка");
  p.decks.select(0);
  ASSERT_TRUE(p.decks.zoomPictures(1000));
  EXPECT_EQ(p.stores.group("deckbuilding_options")["deckSize"], 300);
  EXPECT_FALSE(p.decks.zoomPictures(10));
}

TEST(Program, TheLimitedScreenSetsUpDraftsAndTakesOnePickPerShownBooster) {
  Fixture f;
  app::DraftService& d = f.program->draft;
  const auto cards = f.program->cardLibrary.loaded();
  ASSERT_TRUE(cards);

  // The setup form.
  auto view = d.open(*cards).view;
  ASSERT_TRUE(view.setup);
  EXPECT_EQ(view.step, 0);
  EXPECT_EQ(view.setup->setSlots, (std::vector<std::string>{"40", "50", "50", ""}));
  ASSERT_FALSE(view.setup->sets.empty());
  for (const auto& set : view.setup->sets) EXPECT_EQ(std::stoi(set.value) % 10, 0) << set.label;
  EXPECT_EQ(view.setup->methods[2].label, "Модель Халвора");
  EXPECT_EQ(view.setup->bots, 7);
  EXPECT_TRUE(view.setup->canStart);
  EXPECT_FALSE(view.setup->canContinue);
  view = d.setVariant("siled", *cards).view;
  EXPECT_EQ(view.setup->setSlots.size(), 6u);
  EXPECT_FALSE(view.setup->botsShown);
  d.setVariant("draft", *cards);
  view = d.setBots(0, *cards).view;
  EXPECT_TRUE(view.setup->noBotsNote);
  EXPECT_FALSE(view.setup->canStart);
  d.setBots(7, *cards);
  d.setMode("1", *cards);

  // A booster in the learning mode, reordered on screen, then picked from.
  const auto begun = d.begin(*cards);
  ASSERT_TRUE(begun.view.table);
  EXPECT_TRUE(begun.toast && begun.toast->starts_with("Статистика MotD: <b>"));
  const auto& table = *begun.view.table;
  ASSERT_EQ(table.booster.size(), 12u);
  EXPECT_TRUE(table.labels);
  for (const auto& card : table.booster) EXPECT_FALSE(card.label.empty()) << card.id;
  EXPECT_EQ(table.thinking, (std::vector<std::string>{"Бот 1", "Бот 2", "Бот 3", "Бот 4", "Бот 5", "Бот 6", "Бот 7"}));
  const std::string first = table.booster[0].id;
  const auto moved = d.reorder("booster", 0, 2, *cards).view.table->booster;
  EXPECT_EQ(moved[2].id, first);
  auto picked = d.pick(2, first, 0, *cards).view.table;
  ASSERT_EQ(picked->own.size(), 1u);
  EXPECT_EQ(picked->own[0].id, first);
  EXPECT_EQ(picked->booster.size(), 11u);
  // A second click on the booster that was just passed on, and a card that is not there.
  EXPECT_EQ(d.pick(0, picked->booster[0].id, 0, *cards).view.table->own.size(), 1u);
  EXPECT_EQ(d.pick(0, "nonsense", 1, *cards).view.table->own.size(), 1u);

  // The round ends in a break that hides the next booster and clears the last suggestion.
  app::DraftService::Answer last;
  while (!picked->onBreak) {
    last = d.pick(0, picked->booster[0].id, picked->picks, *cards);
    picked = last.view.table;
  }
  EXPECT_TRUE(last.clearToasts);
  EXPECT_FALSE(last.toast);
  EXPECT_TRUE(picked->booster.empty());
  EXPECT_FALSE(picked->labels);
  EXPECT_EQ(d.continueAfterBreak(*cards).view.table->booster.size(), 12u);

  // The tournament mode hides one's picks while drafting.
  EXPECT_TRUE(d.stop(*cards).view.setup->canContinue);
  d.setMode("2", *cards);
  picked = d.continuePrevious(*cards).view.table;
  EXPECT_TRUE(picked->faceDown);
  EXPECT_FALSE(picked->labels);

  // To the deck-building table.
  auto answer = d.pick(0, picked->booster[0].id, picked->picks, *cards);
  while (answer.view.step == 4) {
    const auto& t = *answer.view.table;
    answer = t.onBreak ? d.continueAfterBreak(*cards) : d.pick(0, t.booster[0].id, t.picks, *cards);
  }
  ASSERT_EQ(answer.view.step, 5);
  auto built = *answer.view.table;
  EXPECT_EQ(built.side.size(), 36u);
  EXPECT_TRUE(built.own.empty());
  EXPECT_EQ(built.decks.size(), 7u);
  EXPECT_EQ(built.decks[0], "Колода бота #1");
  EXPECT_TRUE(built.saveTournament);
  EXPECT_FALSE(built.charts);  // the tournament mode
  EXPECT_EQ(answer.view.menu.desktop, (std::vector<std::string>{"Переиграть", "Новый турнир"}));
  built = *d.allToDeck(*cards).view.table;
  EXPECT_EQ(built.statistics.summary.mainCount, 36);
  EXPECT_TRUE(built.statistics.summary.mainWarning);
  for (int i = 0; i < 6; ++i) built = *d.toSide(0, *cards).view.table;
  EXPECT_EQ(built.statistics.summary.mainCount, 30);
  EXPECT_FALSE(built.statistics.summary.mainWarning);
  const auto looked = d.lookAt(2, *cards).view;
  EXPECT_FALSE(looked.table->ownDeck);
  EXPECT_EQ(looked.table->lookAt, 2);
  EXPECT_EQ(looked.table->deckLabel, "Колода бота #3");
  EXPECT_TRUE(looked.table->side.empty());
  EXPECT_TRUE(looked.title.ends_with("(бот 3)"));

  EXPECT_TRUE(d.zoom("booster", 10));
  EXPECT_EQ(d.view(*cards).sizes.booster, 190);
}

TEST(Program, InputFromOutsideBecomesADeckOpenedInTheBuilder) {
  SmallFixture f;
  ASSERT_TRUE(f.ready);
  app::Program& p = f.p;
  Recorder& recorder = f.recorder;
  const auto decks = [&] { return p.stores.data(Store::Decks)["decks"]; };
  const auto opened = [&] { return recorder.named("import:open"); };

  p.imports.file("deck.TXT", "2 10001");  // the ending is case-sensitive
  p.imports.file("Мой список.txt", "2 10001\n---side---\n1 10002");
  ASSERT_EQ(decks().size(), 1u);
  EXPECT_EQ(decks()[0]["name"], "Мой список");
  EXPECT_EQ(decks()[0]["tags"], Json::array({"Импорт"}));
  EXPECT_EQ(decks()[0]["cards"], Json::array({"10001", "10001"}));
  EXPECT_EQ(decks()[0]["side"], Json::array({"10002"}));
  EXPECT_EQ(p.decks.selected(), 0);
  ASSERT_EQ(opened().size(), 1u);
  EXPECT_EQ(opened()[0], "/app/deckbuilder");

  // Nothing that no reader accepts makes a deck.
  p.imports.file("пусто.txt", "просто текст");
  p.imports.file("shot.png", "not a picture");
  p.imports.paste("просто текст");
  p.imports.link("drakvelzyrk://deck");
  p.imports.link("drakvelzyrk://card?name=x&content=1 10001");
  QTest::qWait(300);
  EXPECT_EQ(decks().size(), 1u);

  p.imports.paste(core::encodeDeckCode({{3, 10, 5}}, {10}));
  ASSERT_EQ(decks().size(), 2u);
  EXPECT_EQ(decks()[0]["cards"], Json::array({"10005", "10005", "10005"}));
  EXPECT_EQ(decks()[0]["name"], "Новая колода");
  p.imports.link("drakvelzyrk://deck?name=%D0%A1%D1%81%D1%8B%D0%BB%D0%BA%D0%B0&content=1 10003:1 10004");
  ASSERT_EQ(decks().size(), 3u);
  EXPECT_EQ(decks()[0]["name"], "Ссылка");
  EXPECT_EQ(decks()[0]["cards"], Json::array({"10003", "10004"}));

  // A collection file asks first; "Отмена" keeps the collection.
  const Json collection = p.stores.data(Store::Cards);
  qputenv("ZYRK_TEST_CONFIRM", "0");
  p.imports.file("моя.vlkc", "10001;3");
  QTest::qWait(100);
  qunsetenv("ZYRK_TEST_CONFIRM");
  EXPECT_EQ(p.stores.data(Store::Cards), collection);

  // A limited file opens the limited screen, and its boosters follow.
  p.imports.file("турнир.vlkl", R"([[["10001","10002"],["10003","10004"]]])");
  EXPECT_EQ(opened().back(), "/app/draft");
  QTest::qWait(200);
  ASSERT_EQ(recorder.named("start-draft").size(), 1u);
  EXPECT_EQ(recorder.named("start-draft")[0][0][1], Json::array({"10003", "10004"}));
}

TEST(Program, InputPastTheDeckBoundsMakesNoDeckAndSaysWhy) {
  SmallFixture f;
  ASSERT_TRUE(f.ready);
  app::Program& p = f.p;
  const auto decks = [&] { return p.stores.data(Store::Decks)["decks"].size(); };
  const std::size_t before = decks();
  const std::string code = "#" + [] {
    std::string groups;
    for (int i = 0; i < 100000; ++i) groups += "4AC";
    return groups;
  }();
  std::string link = "drakvelzyrk://deck?name=X&content=";
  for (int i = 0; i < 20; ++i) link += "1000 1000" + std::to_string(i) + ":";
  const struct {
    const char* label;
    std::function<void()> give;
    std::string said;
  } cases[] = {
      {"a file", [&] { p.imports.file("много.txt", "1000 10002\n1000 10002"); },
       "Не удалось импортировать: колода не загружена: больше 1000 копий карты \"10002\"."},
      {"a link", [&] { p.imports.link(link); },
       "Не удалось импортировать: колода не загружена: в ней больше 10000 карт."},
      {"a pasted code", [&] { p.imports.paste(code); },
       "Не удалось импортировать: колода не загружена: больше 1000 копий карты \"10002\"."},
      {"a limited file",
       [&] {
         p.imports.file("т.vlkl",
                        QByteArray::fromStdString(R"([[[],[],[],[],[],[],[],[],[],[],[],[],[],[],[],[],[]]])"));
       },
       "Не удалось импортировать: файл драфта не прочитан: в раунде больше 16 бустеров."},
      // Inputs that hold no deck at all say so too.
      {"a file of another kind", [&] { p.imports.file("заметки.pdf", "1 10002"); },
       "Не удалось импортировать: файлы вида «заметки.pdf» программа не открывает"},
      {"a list of unknown names", [&] { p.imports.file("список.txt", "1 Нет такой\n2 И такой"); },
       "Не удалось импортировать: в колоде нет ни одной карты (не распознано строк: 2)"},
      {"a tabletop file", [&] { p.imports.file("стол.json", "{"); },
       "Не удалось импортировать: файл TTS: невалидный JSON"},
      {"a code of no card", [&] { p.imports.paste("#***"); },
       "Не удалось импортировать: в коде колоды нет ни одной карты (не распознано строк: 1)"},
      {"a link of no deck", [&] { p.imports.link("drakvelzyrk://deck?name=X"); },
       "Не удалось импортировать: в ссылке нет колоды (нет параметров name и content)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    f.recorder.events.clear();
    c.give();
    EXPECT_EQ(decks(), before);
    EXPECT_TRUE(f.recorder.named("import:open").empty());
    ASSERT_EQ(f.recorder.named("notice").size(), 1u);
    EXPECT_EQ(f.recorder.named("notice")[0], c.said);
  }
}

TEST(Program, ADeckLinkMakesTheSameDeckAndADeckWithUnreadLinesSaysHowMany) {
  SmallFixture f;
  ASSERT_TRUE(f.ready);
  app::Program& p = f.p;
  p.imports.file("Мой список.txt", "2 10002\n1 Нет такой\nзаметка\n---side---\n1 10003");
  const Json made = p.stores.data(Store::Decks)["decks"][0];
  EXPECT_EQ(made["name"], "Мой список");
  EXPECT_EQ(made["cards"], Json::array({"10002", "10002"}));
  EXPECT_EQ(made["side"], Json::array({"10003"}));
  ASSERT_EQ(f.recorder.named("notice").size(), 1u);
  EXPECT_EQ(f.recorder.named("notice")[0], "Колода загружена. Не распознано строк: 2\n«1 Нет такой»\n«заметка»");

  // The deck renamed to a name a link must escape, copied as a link and opened again.
  ASSERT_TRUE(p.decks.renameFromBuilder(0, "Агро & Ко #1: 100%", false));
  f.recorder.events.clear();
  const auto cards = p.cardLibrary.loaded();
  ASSERT_TRUE(cards);
  ASSERT_EQ(p.decks.copyLink(0, *cards), true);
  ASSERT_EQ(f.recorder.named("notice").size(), 1u);
  EXPECT_EQ(f.recorder.named("notice")[0], "Ссылка на колоду скопирована");
  const std::string link = QGuiApplication::clipboard()->text().toStdString();
  ASSERT_TRUE(link.starts_with("drakvelzyrk://deck?name=")) << link;
  const std::size_t before = p.stores.data(Store::Decks)["decks"].size();
  p.imports.link(link);
  ASSERT_EQ(p.stores.data(Store::Decks)["decks"].size(), before + 1);
  const Json again = p.stores.data(Store::Decks)["decks"][0];
  EXPECT_EQ(again["name"], "Агро & Ко #1: 100%");
  EXPECT_EQ(again["cards"], made["cards"]);
  EXPECT_EQ(again["side"], made["side"]);
  EXPECT_EQ(again["tags"], Json::array({"Импорт"}));

  // A deck of a card the code cannot name is not linked, and says why.
  p.decks.addImported({.name = "Чужая", .main = {"99999"}}, "");
  const auto refused = p.decks.copyLink(0, *cards);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "Ссылка не создана: карты \"99999\" нет в списке карт.");
}

TEST(Program, HandedOverFilesAreReadOneAtATimeAsThePageTakesThem) {
  SmallFixture f;
  ASSERT_TRUE(f.ready);
  app::Program& p = f.p;
  QTemporaryDir folder;
  QStringList paths;
  for (int i = 0; i < app::kMaxHandedFiles + 5; ++i) {
    const QString path = folder.filePath(QString("колода %1.txt").arg(i));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("1 1000") + QByteArray::number(i % 9 + 1));
    paths << path;
  }
  paths.insert(3, folder.filePath("нет такого.txt"));  // gone by the time it is read: skipped
  const auto drops = [&] { return f.recorder.named("file-drop").size(); };
  const auto decks = [&] { return p.stores.data(Store::Decks)["decks"].size(); };

  p.imports.handOver(paths);
  ASSERT_EQ(f.recorder.named("notice").size(), 1u);
  EXPECT_EQ(f.recorder.named("notice")[0], "Открыты первые 20 файлов: за один раз программа открывает не больше 20.");
  QTest::qWait(200);
  EXPECT_EQ(drops(), 0u);  // the page is not up yet
  p.imports.startFiles();
  for (std::size_t taken = 1; taken <= 19; ++taken) {
    SCOPED_TRACE(taken);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drops() == taken; }, 5000));
    QTest::qWait(taken == 1 ? 200 : 0);
    ASSERT_EQ(drops(), taken);  // nothing more until the page asks
    EXPECT_EQ(decks(), taken);
    p.imports.nextFile();
  }
  QTest::qWait(200);
  EXPECT_EQ(drops(), 19u);  // twenty paths, one of them gone
  const Json last = f.recorder.named("file-drop").back();
  EXPECT_EQ(last["name"], "колода 18.txt");
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(last["dataB64"].get<std::string>())), "1 10001");

  // A page that reloaded while a file was on its way asks for nothing: its start goes on.
  p.imports.handOver(paths.mid(0, 3));
  ASSERT_TRUE(QTest::qWaitFor([&] { return drops() == 20u; }, 5000));
  p.imports.startFiles();
  ASSERT_TRUE(QTest::qWaitFor([&] { return drops() == 21u; }, 5000));
}

TEST(Program, TheQrScannerKeepsItsCamerasAndFillsTheSelectedDeckFromACode) {
  SmallFixture f;
  ASSERT_TRUE(f.ready);
  app::Program& p = f.p;
  app::ScannerService& scanner = p.scanner;

  // What a camera told about itself is kept and ranks it: the close-focusing one goes first.
  scanner.opened("rear-wide", {{"environment"}, 0.5, 4000.0}, {"continuous"});
  const auto opened = scanner.opened("rear-main", {{"environment"}, 0.1, 1920.0}, {"manual", "single-shot"});
  EXPECT_EQ(opened.focusMode, "manual");
  EXPECT_TRUE(opened.tapFocus);
  EXPECT_EQ(opened.hints.size(), 3u);
  // Focus modes without a single shot: no tap to focus, and no hint offering one.
  const auto continuous = scanner.opened("rear-wide", {{"environment"}, 0.5, 4000.0}, {"manual", "continuous"});
  EXPECT_FALSE(continuous.tapFocus);
  EXPECT_EQ(continuous.hints.size(), 2u);
  const std::vector<app::protocol::CameraDevice> listed = {
      {"rear-wide", "Задняя камера"}, {"selfie", "Фронтальная камера"}, {"rear-main", "Задняя камера 2"}};
  auto plan = scanner.plan(listed, "rear-wide");
  EXPECT_EQ(plan.order, (std::vector<std::string>{"rear-main", "rear-wide"}));
  EXPECT_TRUE(plan.probe.empty());
  EXPECT_EQ(plan.next, "rear-main");
  // Learnt capabilities survive a restart of the scanner (they live in the local storage).
  app::LocalStorage reread(services::joinPath({f.base.paths.UserData, "local_storage.json"}));
  EXPECT_NE(reread.get("qr-scanner-caps").value_or("").find("rear-main"), std::string::npos);

  // A chosen camera is kept while it is listed and forgotten once it is gone.
  scanner.choose("rear-main");
  EXPECT_TRUE(scanner.plan(listed, "rear-main").storedListed);
  EXPECT_EQ(scanner.storedCamera(), "rear-main");
  EXPECT_FALSE(scanner.plan({listed[0]}, "rear-wide").storedListed);
  EXPECT_EQ(scanner.storedCamera(), "");
  // Only the listed cameras' capabilities stay.
  app::LocalStorage pruned(services::joinPath({f.base.paths.UserData, "local_storage.json"}));
  EXPECT_EQ(pruned.get("qr-scanner-caps").value_or("").find("rear-main"), std::string::npos);
  EXPECT_NE(pruned.get("qr-scanner-caps").value_or("").find("rear-wide"), std::string::npos);

  // Texts read from the camera: only a deck code with cards fills the selected deck (the
  // second here), in one step, without undo.
  ASSERT_TRUE(p.decks.createAndSelect());
  ASSERT_TRUE(p.decks.createAndSelect());
  p.decks.select(1);
  const auto lists = [&] { return *p.decks.lists(1); };
  EXPECT_FALSE(scanner.read("Список покупок"));
  EXPECT_FALSE(scanner.read(core::encodeDeckCode({{0, 0, 0}, {2, 10, 3}}, {10}))) << "side only";
  EXPECT_FALSE(scanner.read("#"));
  EXPECT_TRUE(lists().main.empty());
  EXPECT_TRUE(scanner.read(core::encodeDeckCode({{3, 10, 1}, {1, 10, 2}, {0, 0, 0}, {2, 10, 3}}, {10})));
  EXPECT_EQ(lists().main, (std::vector<std::string>{"10001", "10001", "10001", "10002"}));
  EXPECT_EQ(lists().side, (std::vector<std::string>{"10003", "10003"}));
  EXPECT_FALSE(p.decks.undo()) << "no undo step";
  EXPECT_EQ(lists().main.size(), 4u);
  EXPECT_TRUE(p.decks.lists(0)->main.empty()) << "the other deck stays as it was";
}

TEST(Program, TheSettingsPopupWritesItsOptionsAndRemovesAddonsAfterTheQuestion) {
  SmallFixture f;
  ASSERT_TRUE(f.ready);
  app::SettingsService& settings = f.p.settings;
  const auto other = [&] { return f.p.stores.group("other_options"); };
  auto view = settings.view();
  EXPECT_FALSE(view.largeScreenshot || view.betterQuality || view.allFilters) << "defaults: 1, 98, off";
  EXPECT_EQ(view.storesDir, f.base.paths.StoresDir.toStdString());

  // Quality 98 shows unchecked; checked it is 100, unchecked again 95, never 98.
  EXPECT_TRUE(settings.setOption({"screenshot_quality"}, true));
  EXPECT_EQ(other()["screenshot_quality"], 100);
  EXPECT_TRUE(settings.view().betterQuality);
  EXPECT_TRUE(settings.setOption({"screenshot_quality"}, false));
  EXPECT_EQ(other()["screenshot_quality"], 95);
  EXPECT_TRUE(settings.setOption({"screenshot_size"}, true));
  EXPECT_EQ(other()["screenshot_size"], 2);
  EXPECT_TRUE(settings.setOption({"collection_all_filters"}, true));
  EXPECT_FALSE(settings.setOption({"collection_all_filters"}, true)) << "no change, no write";
  view = settings.view();
  EXPECT_TRUE(view.largeScreenshot && view.allFilters && !view.betterQuality);

  // Addons: listed by their shown names; "Отменить" keeps one, "Да, удалить" removes it.
  ASSERT_TRUE(QDir().mkpath(f.base.paths.AddonsDir));
  for (const char* name : {"addon.json", "addon-test.json"}) {
    QFile file(f.base.paths.AddonsDir + "/" + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"cards\":[]}");
  }
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& addon : settings.view().addons) out.push_back(addon.file + "=" + addon.name);
    return out;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"addon-test.json=test", "addon.json=basic"}));
  const auto remove = [&](const char* answer) {
    qputenv("ZYRK_TEST_CONFIRM", answer);
    std::optional<std::expected<app::protocol::AddonChange, core::Error>> change;
    settings.removeAddon("addon-test.json", [&](auto result) { change = std::move(result); });
    qunsetenv("ZYRK_TEST_CONFIRM");
    for (int i = 0; i < 100 && !change; ++i) QTest::qWait(10);
    EXPECT_TRUE(change && change->has_value()) << "answered without an error";
    return change && change->has_value() ? **change : app::protocol::AddonChange{};
  };
  EXPECT_FALSE(remove("0").changed);
  EXPECT_EQ(names().size(), 2u);
  const auto removed = remove("1");
  EXPECT_TRUE(removed.changed);
  EXPECT_FALSE(removed.reload) << "testing mode is off: no reload";
  EXPECT_EQ(names(), (std::vector<std::string>{"addon.json=basic"}));
}

// The page's awaited edits: an answer goes out once the file holds the edit, in call order, while
// edits made during a write share the next one.
TEST(Program, ABridgeEditIsAnsweredOnceItIsOnDisk) {
  SmallFixture f;
  ASSERT_TRUE(f.ready);
  ASSERT_TRUE(f.p.decks.createAndSelect());
  host::Bridge bridge;
  host::registerBridgeMethods(bridge, f.p);
  const QString decksFile = f.base.paths.StoresDir + "/user_decks.json";
  // Each answer with the number of cards the file held when it went out.
  std::vector<std::pair<QString, std::size_t>> answers;
  QObject::connect(&bridge, &host::Bridge::reply, [&](const QString& callId, bool ok, const QString& payload) {
    EXPECT_TRUE(ok) << payload.toStdString();
    QFile file(decksFile);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("{}");
    answers.emplace_back(callId, Json::parse(bytes.toStdString())["decks"]["decks"][0]["cards"].size());
  });
  constexpr int kCalls = 30;
  for (int i = 1; i <= kCalls; ++i) bridge.call("Decks", "AddCard", R"([0,"10001"])", QString::number(i));
  QTRY_COMPARE_WITH_TIMEOUT(answers.size(), std::size_t{kCalls}, 10000);
  for (int i = 1; i <= kCalls; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(answers[i - 1].first, QString::number(i));
    EXPECT_GE(answers[i - 1].second, static_cast<std::size_t>(i));
  }
}

// Relocate, edit, reset: the reset keeps the folder the user chose, so the next start still
// finds what was edited there.
TEST(Program, ResettingTheSettingsKeepsTheRelocatedStoresFolder) {
  QTemporaryDir temp;
  const QString user = temp.filePath("user");
  const QString chosen = temp.filePath("synced");
  ASSERT_TRUE(QDir().mkpath(chosen));
  const auto settingsFile = [&] {
    QFile file(user + "/user_settings.json");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  Recorder recorder;
  // A start on the user folder, the stores folder resolved from the settings as a start does.
  const auto start = [&] {
    auto run = std::make_unique<fixtures::ProgramFixture>(recorder);
    run->paths.UserData = user;
    run->paths.StoresDir = services::extractSettingsPath(settingsFile());
    if (run->paths.StoresDir.isEmpty()) run->paths.StoresDir = user;
    EXPECT_TRUE(run->program->settings.load().has_value());
    return run;
  };

  auto first = start();
  first->program->stores.waitForWrites();
  ASSERT_TRUE(first->system->relocateStoresTo(chosen).has_value());  // what the relocation does before restarting
  first.reset();

  auto second = start();
  ASSERT_EQ(second->paths.StoresDir, chosen);
  app::Program& p = *second->program;
  const Json uuid = p.stores.data(Store::Settings)["draft_options"]["user_uuid"];
  ASSERT_TRUE(p.decks.createAndSelect());
  ASSERT_TRUE(p.decks.addCard(0, "10001"));
  ASSERT_TRUE(p.settings.setOption({"screenshot_size"}, true));
  p.settings.resetStored();  // what "Сбросить настройки" writes before restarting
  p.stores.waitForWrites();
  const Json written = Json::parse(settingsFile().toStdString())["settings"];
  EXPECT_EQ(written["settings_path"], chosen.toStdString());
  EXPECT_EQ(written["draft_options"]["user_uuid"], uuid);
  EXPECT_EQ(written["other_options"]["screenshot_size"], 1) << "the rest is back to the defaults";
  second.reset();

  auto third = start();
  EXPECT_EQ(third->paths.StoresDir, chosen);
  EXPECT_EQ(third->program->settings.view().storesDir, chosen.toStdString());
  const Json& decks = third->program->stores.data(Store::Decks)["decks"];
  ASSERT_EQ(decks.size(), 1u);
  EXPECT_EQ(decks[0]["cards"], Json::array({"10001"}));
}
