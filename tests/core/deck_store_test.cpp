/*
 * Runs deck edits against a small JSON store and mostly compares the resulting text, so that order
 * and untouched members are checked along with the change itself. Edits take the store and a deck
 * position and report whether anything changed. Those given a DeckHistory append steps to it; undo
 * takes steps off its end and can pass them to a second history, from which redo puts them back
 * into the first. Creating, deleting, renaming, tagging and replacing lists write no steps. Undo
 * therefore has to find its deck again after positions have shifted.
 */
#include "decks/deck_store.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zyrk::core;
namespace ds = zyrk::core::deck_store;

namespace {
// Deck "a" has three "1" spread between other cards, so removals, grouping and order give
// different results; its name has two spaces before the version. Deck "b" has an empty main list
// and one side card. Many expected texts below spell this store out, so a change here reaches them
// too.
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
  // Of the copies at 0, 2 and 4 the last one goes, leaving the order of the others.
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
  // Both undos belong to the one move: it is stored as two steps, one for each list.
  ds::undo(s, history);
  ds::undo(s, history);
  EXPECT_EQ(s["decks"][1]["side"].dump(), R"(["9"])");
  EXPECT_EQ(mainOf(s, 1), "[]");
}

TEST(DeckStore, SetCountAddsOrRemovesOneByOne) {
  Json s = store();
  DeckHistory history;
  // Three copies go as three steps, so a single undo would give back one copy, not the old count.
  ds::setCount(s, 0, "1", 0, history);
  EXPECT_EQ(mainOf(s, 0), R"(["2","3"])");
  EXPECT_EQ(history.size(), 3u);
  ds::setCount(s, 0, "2", 4, history);
  // From one copy to four: three are added at the end of the list, not beside the first.
  EXPECT_EQ(mainOf(s, 0), R"(["2","3","2","2","2"])");
  EXPECT_EQ(history.size(), 6u);
  EXPECT_EQ(history.back().operation, "add");
}

TEST(DeckStore, CreateDuplicateRenameDelete) {
  Json s = store();
  // The copy goes in front, at position 0, and takes the date and tags of its source but the id
  // passed in.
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
  // Groups stand in order of first appearance: 1, 2, 3. Moving one writes the whole list out
  // grouped, so the scattered "1" come together; a card missing from the card list still forms a
  // group.
  EXPECT_EQ(mainOf(s, 0), R"(["3","1","1","1","2"])");
  // Undo has to bring back the scattered order, which cannot be worked out from the grouped list,
  // so the step keeps the old one.
  ds::undo(s, history);
  EXPECT_EQ(mainOf(s, 0), R"(["1","2","1","3","1"])");
  // Of this deck's cards "3" is unknown to the card list; the others keep their places, ungrouped.
  ds::dropMissing(s, 0, cards);
  EXPECT_EQ(mainOf(s, 0), R"(["1","2","1","1"])");
  ds::replaceLists(s, 1, {"5"}, {});
  EXPECT_EQ(s["decks"][1]["cards"].dump(), R"(["5"])");
  EXPECT_EQ(s["decks"][1]["side"].dump(), "[]");
}

// Each kind of edit: undo gives the store before it, redo the store after it, on either deck and
// however many undos came first; redo after all undos restores the last state.
TEST(DeckStore, RedoMakesAgainWhatUndoTookBack) {
  const CardList cards(*expandAlts(Json::parse(R"([{"id":"1","alts":[]},{"id":"2","alts":[]}])")));
  // The edits run one after another on the same store, so each starts from what the one before
  // left: the count, for instance, finds two "1" after the move to the side took one of three.
  const struct {
    const char* name;
    std::function<bool(Json&, DeckHistory&)> edit;
  } cases[] = {
      {"add", [](Json& s, DeckHistory& h) { return ds::addCard(s, 0, "7", h); }},
      {"remove from the middle", [](Json& s, DeckHistory& h) { return ds::removeCard(s, 0, "2", h); }},
      {"add to the side", [](Json& s, DeckHistory& h) { return ds::addSideCard(s, 1, "8", h); }},
      {"remove from the side", [](Json& s, DeckHistory& h) { return ds::removeSideCard(s, 1, "9", h); }},
      {"move to the side", [](Json& s, DeckHistory& h) { return ds::moveToSide(s, 0, "1", h); }},
      {"count", [](Json& s, DeckHistory& h) { return ds::setCount(s, 0, "1", 1, h); }},
      {"reorder", [&cards](Json& s, DeckHistory& h) { return ds::reorderMain(s, 0, 2, 0, cards, h); }},
  };
  Json s = store();
  DeckHistory history, undone;
  // states[0] is the untouched store and states[i] the store after i edits.
  std::vector<std::string> states{s.dump()};
  for (const auto& c : cases) {
    ASSERT_TRUE(c.edit(s, history)) << c.name;
    states.push_back(s.dump());
  }
  // Steps, not edits: moving to the side alone writes more than one, so the loops below count by
  // history.
  const std::size_t steps = history.size();
  for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(ds::undo(s, history, nullptr, &undone));
  EXPECT_EQ(s.dump(), states.front());
  EXPECT_FALSE(ds::undo(s, history, nullptr, &undone));
  // A value no deck position has here, so that 0 afterwards proves redo wrote it.
  std::size_t changed = 9;
  // Each redo puts its step back into history, which is what lets the second round of undos below
  // run in full.
  for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(ds::redo(s, history, undone, &changed)) << i;
  EXPECT_EQ(s.dump(), states.back());
  EXPECT_EQ(changed, 0u);  // the reorder, last, was on the first deck
  EXPECT_FALSE(ds::redo(s, history, undone));
  // And back again, step by step through every state.
  for (std::size_t i = 0; i < steps; ++i) ASSERT_TRUE(ds::undo(s, history, nullptr, &undone));
  EXPECT_EQ(s.dump(), states.front());
  // redone runs on over the edits and caps the loop: if a state is never reached, the loop ends
  // and the comparison names the edit.
  for (std::size_t edit = 0, redone = 0; edit < std::size(cases); ++edit) {
    // The edits that take two history steps (moving to the side, the count) are redone whole.
    while (s.dump() != states[edit + 1] && redone < steps) {
      ASSERT_TRUE(ds::redo(s, history, undone));
      ++redone;
    }
    EXPECT_EQ(s.dump(), states[edit + 1]) << cases[edit].name;
  }
}

TEST(DeckStore, TagsTickUntickAndOnly) {
  Json store = Json::parse(R"({"decks":[{"id":"a","name":"А","cards":[],"side":[],"tags":["Фан"]}]})");
  // Steps build on one another: each expected list is the start of the next. With only set, the
  // new tag replaces the others, as "Драфт" does to "Архив"; otherwise a ticked tag goes to the
  // end of the list.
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

namespace {
struct DeckEditCase {
  const char* label;
  std::function<bool(Json&, DeckHistory&)> edit;
};
const CardList& twoCards() {
  // Built on first use and shared, so the lambdas below need no capture for it. Cards "3" and "9"
  // of the store are unknown to it.
  static const CardList cards(*expandAlts(Json::parse(R"([{"id":"1","alts":[]},{"id":"2","alts":[]}])")));
  return cards;
}
}  // namespace

TEST(DeckStore, EditsThatChangeNothingReportFalseAndLeaveTheStoreAlone) {
  const std::int64_t wide = 4294967296;  // 2^32: would be position 0 if cut to 32 bits
  // Each case must be turned down whole: counts above kMaxCopies are refused, not lowered to it.
  // Positions refer to the four decks set up in the loop, so 4 is the first past the end. Groups
  // of deck "a" run from 0 to 2, which makes 3 one too many. Dropping missing cards looks at the
  // main list: deck "b" has the unknown "9" in its side and still counts as unchanged.
  const DeckEditCase cases[] = {
      {"no deck selected", [](Json& s, DeckHistory& h) { return ds::addCard(s, std::nullopt, "1", h); }},
      {"a negative position", [](Json& s, DeckHistory& h) { return ds::addCard(s, -1, "1", h); }},
      {"a position past the end", [](Json& s, DeckHistory&) { return ds::remove(s, 4); }},
      {"a position beyond 32 bits deletes nothing", [wide](Json& s, DeckHistory&) { return ds::remove(s, wide); }},
      {"a position beyond 32 bits renames nothing", [wide](Json& s, DeckHistory&) { return ds::rename(s, wide, "x"); }},
      {"a position beyond 32 bits is no deck to copy",
       [wide](Json& s, DeckHistory&) { return ds::duplicate(s, wide, "copy"); }},
      {"a position beyond 32 bits gets no card",
       [wide](Json& s, DeckHistory& h) { return ds::addCard(s, wide, "1", h); }},
      {"the same name", [](Json& s, DeckHistory&) { return ds::rename(s, 0, "Колода  v9"); }},
      {"ticking a tag the deck has", [](Json& s, DeckHistory&) { return ds::setTag(s, 0, "Фан", true, false); }},
      {"unticking a tag the deck lacks", [](Json& s, DeckHistory&) { return ds::setTag(s, 1, "Фан", false, false); }},
      {"unticking a tag of a deck without tags",
       [](Json& s, DeckHistory&) { return ds::setTag(s, 2, "Фан", false, false); }},
      {"a tag alone that is already alone", [](Json& s, DeckHistory&) { return ds::setTag(s, 0, "Фан", true, true); }},
      {"removing a card not in the deck", [](Json& s, DeckHistory& h) { return ds::removeCard(s, 0, "9", h); }},
      {"removing a side card not in the side",
       [](Json& s, DeckHistory& h) { return ds::removeSideCard(s, 0, "1", h); }},
      {"setting the present count", [](Json& s, DeckHistory& h) { return ds::setCount(s, 0, "1", 3, h); }},
      {"setting a count of an absent card to 0", [](Json& s, DeckHistory& h) { return ds::setCount(s, 1, "1", 0, h); }},
      {"a negative count of an absent card", [](Json& s, DeckHistory& h) { return ds::setCount(s, 1, "1", -4, h); }},
      {"a count of five million", [](Json& s, DeckHistory& h) { return ds::setCount(s, 0, "1", 5'000'000, h); }},
      {"a count just above the maximum",
       [](Json& s, DeckHistory& h) { return ds::setCount(s, 0, "1", ds::kMaxCopies + 1, h); }},
      {"the same lists", [](Json& s, DeckHistory&) { return ds::replaceLists(s, 1, {}, {"9"}); }},
      {"reordering a group that does not exist",
       [](Json& s, DeckHistory& h) { return ds::reorderMain(s, 0, 3, 0, twoCards(), h); }},
      {"reordering a group of a grouped list onto itself",
       [](Json& s, DeckHistory& h) { return ds::reorderMain(s, 3, 1, 1, twoCards(), h); }},
      {"reordering a deck without a main list",
       [](Json& s, DeckHistory& h) { return ds::reorderMain(s, 2, 0, 0, twoCards(), h); }},
      {"dropping missing cards when none is missing",
       [](Json& s, DeckHistory&) { return ds::dropMissing(s, 1, twoCards()); }},
      {"dropping missing cards of a deck without a main list",
       [](Json& s, DeckHistory&) { return ds::dropMissing(s, 2, twoCards()); }},
      {"undo with an empty history", [](Json& s, DeckHistory& h) { return ds::undo(s, h); }},
  };
  for (const DeckEditCase& c : cases) {
    SCOPED_TRACE(c.label);
    Json s = store();
    s["decks"][0]["tags"] = Json::array({"Фан"});
    s["decks"].push_back(Json::parse(R"({"id":"c","name":"В"})"));                                  // no lists, no tags
    s["decks"].push_back(Json::parse(R"({"id":"d","name":"Г","cards":["1","1","2"],"side":[]})"));  // grouped
    const std::string before = s.dump();
    DeckHistory history;
    EXPECT_FALSE(c.edit(s, history));
    EXPECT_EQ(s.dump(), before);
    // A step stored for an edit without effect would make a later undo seem to do nothing.
    EXPECT_TRUE(history.empty());
  }
}

TEST(DeckStore, EditsThatChangeReportTrue) {
  const struct {
    const char* label;
    std::function<bool(Json&, DeckHistory&)> edit;
    // The whole expected deck "b", or null where the text is not compared.
    const char* deckB;
  } cases[] = {
      {"adding a card", [](Json& s, DeckHistory& h) { return ds::addCard(s, 1, "1", h); },
       R"({"id":"b","name":"Б","cards":["1"],"side":["9"],"date":6,"tags":[]})"},
      {"moving to the main list", [](Json& s, DeckHistory& h) { return ds::moveToMain(s, 1, "9", h); },
       R"({"id":"b","name":"Б","cards":["9"],"side":[],"date":6,"tags":[]})"},
      {"renaming", [](Json& s, DeckHistory&) { return ds::rename(s, 1, "Новое"); },
       R"({"id":"b","name":"Новое","cards":[],"side":["9"],"date":6,"tags":[]})"},
      {"a tag", [](Json& s, DeckHistory&) { return ds::setTag(s, 1, "Архив", true, false); },
       R"({"id":"b","name":"Б","cards":[],"side":["9"],"date":6,"tags":["Архив"]})"},
      {"a count of exactly the maximum",
       [](Json& s, DeckHistory& h) {
         // The count is of the main list, so the "9" in the side does not lessen the copies to
         // add. Each copy is one step, and the history keeps no more than kMaxHistorySteps of
         // them.
         return ds::setCount(s, 1, "9", ds::kMaxCopies, h) &&
                h.size() == std::min<std::size_t>(ds::kMaxCopies, kMaxHistorySteps);
       },
       nullptr},
      {"new lists", [](Json& s, DeckHistory&) { return ds::replaceLists(s, 1, {"2"}, {}); },
       R"({"id":"b","name":"Б","cards":["2"],"side":[],"date":6,"tags":[]})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Json s = store();
    DeckHistory history;
    EXPECT_TRUE(c.edit(s, history));
    if (c.deckB) {
      EXPECT_EQ(s["decks"][1].dump(), c.deckB);
    }
  }
}

TEST(DeckStore, NoCardGoesBeyondTheMaximumCopies) {
  Json s = store();
  DeckHistory history;
  ASSERT_TRUE(ds::setCount(s, 1, "1", ds::kMaxCopies, history));
  ASSERT_TRUE(ds::removeSideCard(s, 1, "9", history));
  // The maximum holds for each list by itself: the side takes its own kMaxCopies while the main
  // list is full of the same card.
  for (int i = 0; i < ds::kMaxCopies; ++i) ds::addSideCard(s, 1, "1", history);
  const std::string full = s.dump();
  const std::size_t steps = history.size();
  EXPECT_FALSE(ds::addCard(s, 1, "1", history));
  EXPECT_FALSE(ds::addSideCard(s, 1, "1", history));
  // A full list refuses a move before the other list loses the card.
  EXPECT_FALSE(ds::moveToSide(s, 1, "1", history));
  EXPECT_FALSE(ds::moveToMain(s, 1, "1", history));
  EXPECT_EQ(s.dump(), full);
  EXPECT_EQ(history.size(), steps);
  EXPECT_TRUE(ds::addCard(s, 1, "2", history));  // other cards still fit
}

TEST(DeckStore, AFullDeckTakesNoMoreCardsButStillMovesAndLosesThem) {
  // Deck b: ten cards of kMaxCopies, nine in the main list and one in the side.
  Json s = store();
  DeckHistory history;
  // Without this the "9" would take one place, and the last of the additions below would be
  // refused.
  ASSERT_TRUE(ds::removeSideCard(s, 1, "9", history));
  for (int card = 1; card <= 9; ++card) ASSERT_TRUE(ds::setCount(s, 1, std::to_string(card), ds::kMaxCopies, history));
  for (int i = 0; i < ds::kMaxCopies; ++i) ASSERT_TRUE(ds::addSideCard(s, 1, "10", history));
  // Main list and side count together. The test rests on kMaxDeckCards being ten times kMaxCopies
  // and stops here if that ratio changes.
  ASSERT_EQ(s["decks"][1]["cards"].size() + s["decks"][1]["side"].size(), static_cast<std::size_t>(ds::kMaxDeckCards));
  const std::string full = s.dump();
  const std::size_t steps = history.size();
  EXPECT_FALSE(ds::addCard(s, 1, "11", history));
  EXPECT_FALSE(ds::addSideCard(s, 1, "11", history));
  EXPECT_FALSE(ds::setCount(s, 1, "11", 1, history));
  EXPECT_FALSE(ds::moveToMain(s, 1, "11", history));  // not in the side: it would be one more card
  EXPECT_EQ(s.dump(), full);
  EXPECT_EQ(history.size(), steps);
  // Moving keeps the deck's size; fewer copies make room again.
  EXPECT_TRUE(ds::moveToMain(s, 1, "10", history));
  EXPECT_TRUE(ds::moveToSide(s, 1, "1", history));
  // One copy fewer opens one place: "11" takes it and "12" is refused again.
  EXPECT_TRUE(ds::setCount(s, 1, "2", ds::kMaxCopies - 1, history));
  EXPECT_TRUE(ds::addCard(s, 1, "11", history));
  EXPECT_FALSE(ds::addCard(s, 1, "12", history));
}

TEST(DeckStore, ADeckAboveTheMaximumFromBeforeCanStillShrink) {
  Json s = store();
  // Written into the JSON directly, since the edits would not build a list this long.
  s["decks"][1]["cards"] = Json(std::vector<std::string>(static_cast<std::size_t>(ds::kMaxDeckCards) + 5, "1"));
  DeckHistory history;
  EXPECT_FALSE(ds::addCard(s, 1, "2", history));
  // The deck is still above the maximum after this, so a removal must not be judged by the size it
  // leaves.
  EXPECT_TRUE(ds::removeCard(s, 1, "1", history));
  EXPECT_TRUE(ds::setCount(s, 1, "1", 3, history));
  EXPECT_TRUE(ds::addCard(s, 1, "2", history));
}

TEST(DeckStore, UndoRevertsOnTheDeckTheEditWasMadeOn) {
  struct Case {
    const char* label;
    std::function<void(Json&)> between;  // what happens to the deck list after the edits
    bool aRemains;
    const char* added;  // the main list of the deck added in front, if any
  };
  // Deck "a" loses its last "1", then deck "b" gets a "7"; the first undo takes the "7" out of
  // "b", the second puts the "1" back into "a", wherever they are by then.
  const Case cases[] = {
      {"a deck created in front", [](Json& s) { ds::create(s, ds::newDeck("added", 1)); }, true, "[]"},
      {"deck b duplicated in front", [](Json& s) { ds::duplicate(s, 1, "added"); }, true, R"(["7"])"},
      {"deck a deleted", [](Json& s) { ds::remove(s, 0); }, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Json s = store();
    DeckHistory history;
    ds::removeCard(s, 0, "1", history);
    ds::addCard(s, 1, "7", history);
    c.between(s);
    // Looks the deck up by id, because the change in between may have moved it to another
    // position.
    const auto mainOfDeck = [&s](const char* id) {
      for (const Json& deck : s["decks"]) {
        if (deck["id"] == id) return deck["cards"].dump();
      }
      return std::string("no such deck");
    };
    // Undo tells which position the deck it changed is at now.
    std::size_t reverted = 99;
    EXPECT_TRUE(ds::undo(s, history, &reverted));
    EXPECT_EQ(mainOfDeck("b"), "[]");
    ASSERT_LT(reverted, s["decks"].size());
    EXPECT_EQ(s["decks"][reverted]["id"], "b");
    if (c.aRemains) {
      EXPECT_EQ(mainOfDeck("a"), R"(["1","2","1","3"])");
      EXPECT_TRUE(ds::undo(s, history, &reverted));
      EXPECT_EQ(mainOfDeck("a"), R"(["1","2","1","3","1"])");
      EXPECT_EQ(s["decks"][reverted]["id"], "a");
    } else {
      EXPECT_FALSE(ds::undo(s, history));
    }
    // A copy of "b" made after the edit keeps its "7": it has its own id, and undo goes by the
    // edited deck.
    if (c.added) {
      EXPECT_EQ(mainOfDeck("added"), c.added);
    }
    EXPECT_EQ(mainOfDeck("b"), "[]");
  }
}

TEST(DeckStore, UndoDropsTheEditsOfADeletedDeck) {
  Json s = store();
  DeckHistory history;
  ds::addCard(s, 1, "8", history);                   // deck "b"
  ds::reorderMain(s, 0, 1, 0, twoCards(), history);  // deck "a": the whole list is saved
  ds::removeCard(s, 0, "3", history);
  ds::remove(s, 0);  // deck "a" goes; "b" moves to position 0
  // Neither of the edits of "a" may land on "b": the next undo reverts the edit of "b".
  EXPECT_TRUE(ds::undo(s, history));
  EXPECT_EQ(s["decks"].dump(), R"([{"id":"b","name":"Б","cards":[],"side":["9"],"date":6,"tags":[]}])");
  // One undo went past both steps of "a" and reverted the step of "b", so three steps are used up.
  EXPECT_TRUE(history.empty());
  EXPECT_FALSE(ds::undo(s, history));
}

TEST(DeckStore, UndoLeavesDecksAloneWhenItCannotTellWhichDeckWasEdited) {
  Json s = store();
  DeckHistory history;
  ds::addCard(s, 1, "5", history);
  ds::removeSideCard(s, 1, "9", history);
  ds::remove(s, 1);
  // Two decks with the id of the edited deck, and another deck at its position.
  ds::create(s, Json::parse(R"({"id":"b","name":"Б1","cards":["5"],"side":[]})"));
  ds::create(s, Json::parse(R"({"id":"b","name":"Б2","cards":["5"],"side":[]})"));
  // New decks go in front, so the order becomes y, x, Б2, Б1, a. Position 1, where the edits were
  // made, then has "x", and the id "b" fits two decks: neither tells which one was meant.
  ds::create(s, ds::newDeck("x", 1));
  ds::create(s, ds::newDeck("y", 2));
  const std::string before = s.dump();
  EXPECT_FALSE(ds::undo(s, history));
  EXPECT_EQ(s.dump(), before);
  // Steps that cannot be placed are thrown away, not kept for a later try.
  EXPECT_TRUE(history.empty());
}

TEST(DeckStore, DuplicateNames) {
  const std::string twentyDigits = "12345678901234567890";
  const std::string longRun(300'000, ' ');
  // The version is a "v" followed by digits up to the end of the name. It goes up by one, leading
  // zeros are dropped, and the white space before it becomes one space, even where there was none:
  // "Колодаv7" gives "Колода v8". Without such an ending " v1" is added. The number is not bound
  // to an integer type: 300,000 nines turn into a 1 with 300,000 zeros.
  const struct {
    std::string name;
    std::string copy;
  } cases[] = {
      {"Колода", "Колода v1"},
      {"Колода v1", "Колода v2"},
      {"Колода  v9", "Колода v10"},
      {"Колода\tv09", "Колода v10"},
      {"Колода v0", "Колода v1"},
      {"v3", " v4"},
      {"Колода v", "Колода v v1"},
      {"Колода v1a", "Колода v1a v1"},
      {"Колода 12", "Колода 12 v1"},
      {"Колодаv7", "Колода v8"},
      {"", " v1"},
      {"Колода v" + twentyDigits, "Колода v12345678901234567891"},
      {"Колода v99999999999999999999", "Колода v100000000000000000000"},
      {longRun + "v1", " v2"},
      {std::string(300'000, 'x'), std::string(300'000, 'x') + " v1"},
      {"Колода v" + std::string(300'000, '9'), "Колода v1" + std::string(300'000, '0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 40));
    EXPECT_EQ(ds::duplicateName(c.name), c.copy);
  }
  Json s = store();
  s["decks"][0]["name"] = "Колода v" + twentyDigits;
  EXPECT_TRUE(ds::duplicate(s, 0, "copy-id"));
  EXPECT_EQ(s["decks"][0]["name"], "Колода v12345678901234567891");
}

// The history keeps the newest steps within its count and memory, and undo and redo stay exact
// over what it keeps.
TEST(DeckStore, TheHistoryKeepsTheNewestStepsWithinItsBounds) {
  Json s = store();
  DeckHistory history, undone;
  std::vector<std::string> states{s.dump()};
  // Fifty more than the history holds. Each id is new, so the limit on copies plays no part.
  for (std::size_t i = 0; i < kMaxHistorySteps + 50; ++i) {
    ASSERT_TRUE(ds::addCard(s, 1, std::to_string(100 + i), history));
    states.push_back(s.dump());
  }
  EXPECT_EQ(history.size(), kMaxHistorySteps);
  for (std::size_t i = 0; i < kMaxHistorySteps; ++i) ASSERT_TRUE(ds::undo(s, history, nullptr, &undone));
  EXPECT_FALSE(ds::undo(s, history, nullptr, &undone)) << "the oldest 50 steps are gone";
  // The fifty oldest additions stay made, and undo ends at the store after them.
  EXPECT_EQ(s.dump(), states[50]);
  for (std::size_t i = 0; i < kMaxHistorySteps; ++i) ASSERT_TRUE(ds::redo(s, history, undone));
  EXPECT_EQ(s.dump(), states.back());

  // Reorders of a long deck each keep its whole order: memory bounds them before the count does.
  const std::size_t length = 40000;
  Json cardsList = Json::array();
  Json cardRecords = Json::array();
  // Card ids come round every 2000 entries: 20 copies of each, far apart, in 2000 groups.
  for (std::size_t i = 0; i < length; ++i) cardsList.push_back(std::to_string(i % 2000));
  for (int i = 0; i < 2000; ++i) cardRecords.push_back({{"id", std::to_string(i)}, {"alts", Json::array()}});
  const CardList cards(*expandAlts(cardRecords));
  Json large = {
      {"decks", Json::array({{{"id", "l"}, {"name", "Большая"}, {"cards", cardsList}, {"side", Json::array()}}})},
      {"tags", Json::array()}};
  DeckHistory reorders;
  // Groups 1 to 5 go to the front in turn, so the order changes each time and each edit adds a
  // step.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(ds::reorderMain(large, 0, 1 + i % 5, 0, cards, reorders));
  std::size_t bytes = 0;
  for (const DeckEdit& edit : reorders) bytes += historyBytes(edit);
  EXPECT_LE(bytes, kMaxHistoryBytes);
  // Some steps must have been dropped for memory, but not the whole history.
  EXPECT_LT(reorders.size(), 40u);
  EXPECT_GE(reorders.size(), 1u);
}
