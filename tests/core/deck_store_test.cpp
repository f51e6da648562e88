#include "decks/deck_store.h"

#include <gtest/gtest.h>

using namespace zyrk::core;
namespace ds = zyrk::core::deck_store;

namespace {
Json store() {
  return Json::parse(R"({"decks":[
    {"id":"a","name":"Колода  v9","cards":["1","2","1","3","1"],"side":[],"date":5,"tags":["Фан"]},
    {"id":"b","name":"Б","cards":[],"side":["9"],"date":6,"tags":[]}],"tags":[]})");
}
std::string mainOf(const Json& s, int deck) {
  return s["decks"][deck]["cards"].dump();
}
}  // namespace

TEST(DeckStore, RemovingTheLastOccurrenceAndUndoingPutsItBack) {
  Json s = store();
  DeckHistory history;
  ds::removeCard(s, 0, "1", history);
  EXPECT_EQ(mainOf(s, 0), R"(["1","2","1","3"])");
  ds::undo(s, history);
  EXPECT_EQ(mainOf(s, 0), R"(["1","2","1","3","1"])");
  ds::removeCard(s, 0, "absent", history);
  EXPECT_TRUE(history.empty());
  ds::addCard(s, std::nullopt, "1", history);  // no deck selected
  EXPECT_TRUE(history.empty());
}

TEST(DeckStore, UndoRevertsAcrossDecksNewestFirst) {
  Json s = store();
  DeckHistory history;
  ds::addCard(s, 0, "7", history);
  ds::addCard(s, 1, "8", history);
  ds::undo(s, history);
  EXPECT_EQ(mainOf(s, 1), "[]");
  EXPECT_EQ(mainOf(s, 0), R"(["1","2","1","3","1","7"])");
  ds::undo(s, history);
  EXPECT_EQ(mainOf(s, 0), R"(["1","2","1","3","1"])");
  ds::undo(s, history);  // empty history: nothing
  ds::moveToMain(s, 1, "9", history);
  EXPECT_EQ(s["decks"][1].dump(), R"({"id":"b","name":"Б","cards":["9"],"side":[],"date":6,"tags":[]})");
  ds::undo(s, history);
  ds::undo(s, history);
  EXPECT_EQ(s["decks"][1]["side"].dump(), R"(["9"])");
  EXPECT_EQ(mainOf(s, 1), "[]");
}

TEST(DeckStore, SetCountAddsOrRemovesOneByOne) {
  Json s = store();
  DeckHistory history;
  ds::setCount(s, 0, "1", 0, history);
  EXPECT_EQ(mainOf(s, 0), R"(["2","3"])");
  EXPECT_EQ(history.size(), 3u);
  ds::setCount(s, 0, "2", 4, history);
  EXPECT_EQ(mainOf(s, 0), R"(["2","3","2","2","2"])");
  EXPECT_EQ(history.size(), 6u);
  EXPECT_EQ(history.back().operation, "add");
}

TEST(DeckStore, CreateDuplicateRenameDelete) {
  Json s = store();
  ds::duplicate(s, 0, "copy-id");
  EXPECT_EQ(s["decks"][0]["name"], "Колода v10");
  EXPECT_EQ(s["decks"][0]["date"], 5);
  EXPECT_EQ(s["decks"][0]["tags"], Json::array({"Фан"}));
  EXPECT_EQ(s["decks"][0]["id"], "copy-id");
  ds::create(s, ds::newDeck("new-id", 42));
  EXPECT_EQ(s["decks"][0].dump(),
            R"({"id":"new-id","name":"Новая колода","cards":[],"side":[],"date":42,"tags":["Констрактед"]})");
  ds::rename(s, 0, "");
  EXPECT_EQ(s["decks"][0]["name"], "");
  ds::remove(s, 0);
  EXPECT_EQ(s["decks"].size(), 3u);
  ds::remove(s, 7);
  EXPECT_EQ(s["decks"].size(), 3u);
}

TEST(DeckStore, ReorderAndDropMissing) {
  const CardList cards(*expandAlts(Json::parse(R"([{"id":"1","alts":[]},{"id":"2","alts":[]}])")));
  Json s = store();
  DeckHistory history;
  ds::reorderMain(s, 0, 2, 0, cards, history);  // group "3" to the front
  EXPECT_EQ(mainOf(s, 0), R"(["3","1","1","1","2"])");
  ds::undo(s, history);
  EXPECT_EQ(mainOf(s, 0), R"(["1","2","1","3","1"])");
  ds::dropMissing(s, 0, cards);
  EXPECT_EQ(mainOf(s, 0), R"(["1","2","1","1"])");
  ds::replaceLists(s, 1, {"5"}, {});
  EXPECT_EQ(s["decks"][1]["cards"].dump(), R"(["5"])");
  EXPECT_EQ(s["decks"][1]["side"].dump(), "[]");
}

TEST(DeckStore, TagsTickUntickAndOnly) {
  Json store = Json::parse(R"({"decks":[{"id":"a","name":"А","cards":[],"side":[],"tags":["Фан"]}]})");
  const struct {
    const char* tag;
    bool on, only;
    const char* tags;
  } steps[] = {
      {"Архив", true, false, R"(["Фан","Архив"])"},
      {"Архив", true, false, R"(["Фан","Архив"])"},  // no duplicate
      {"Фан", false, false, R"(["Архив"])"},
      {"Драфт", true, true, R"(["Драфт"])"},
      {"Драфт", false, false, R"([])"},
  };
  for (const auto& step : steps) {
    deck_store::setTag(store, 0, step.tag, step.on, step.only);
    EXPECT_EQ(store["decks"][0]["tags"], Json::parse(step.tags)) << step.tag;
  }
  deck_store::setTag(store, 5, "Фан", true, false);  // no such deck: nothing happens
  EXPECT_EQ(store["decks"].size(), 1u);
}
