/*
 * Plays drafts, sealed games, replays and online rooms without a screen. The state of a game is
 * one JSON group of options, which the step functions change in place; those that move the game on
 * return Effects for the menu and toasts. The "step" member leads the way: 4 while drafting, 5
 * once the pool is complete, 0 back at the setup. A local draft goes from beginDraft or replay
 * through picks, with a break between rounds that continueAfterBreak has to end. Table bundles the
 * options with fixed cards, random numbers and ids, so that runs can be repeated.
 */
#include "limited/draft_flow.h"

#include <gtest/gtest.h>

#include <set>

#include "decks/deck_store.h"
#include "limited/draft_log.h"
#include "limited/pick_models.h"
#include "stores/store_documents.h"

using namespace zyrk::core;
using namespace zyrk::core::draft;

namespace {

// Sets 40 and 50 with every rarity in every colour, enough for full boosters.
const CardList& cards() {
  // Built on first use and kept for the whole run, which matters because Deps takes its address.
  static const CardList list = [] {
    Json all = Json::array();
    // Four rarities, six colours and three cards of each make 72 cards a set, numbered from 1
    // again in the second: ids 40001 to 40072 and 50001 to 50072.
    for (int set : {40, 50}) {
      int number = 0;
      for (int rarity = 1; rarity <= 4; ++rarity) {
        for (int color = 1; color <= 32; color *= 2) {
          for (int n = 0; n < 3; ++n) {
            ++number;
            all.push_back({{"id", std::to_string(set * 1000 + number)},
                           {"name", "К" + std::to_string(number)},
                           {"set_id", set},
                           {"number", number},
                           {"rarity", rarity},
                           {"color", color},
                           {"cost", number % 7},
                           {"alts", Json::array()}});
          }
        }
      }
    }
    return CardList(*expandAlts(all));
  }();
  return list;
}

// One local game with its sources of chance and ids. The slots name the set of each booster, an
// empty string being a round left out, and the local player sits beside the given number of bots.
struct Table {
  Mt19937Real source{42};
  int uuids = 0;
  Deps deps;
  Json options;
  Table(std::vector<std::string> slots, int bots, std::string variant = "draft") {
    deps.cards = &cards();
    // These functions hold a pointer to this Table. A copied Table goes on drawing numbers and ids
    // from the one it was copied from, which must therefore outlive it.
    deps.boosterRandom = [this] { return source.nextNumber(); };
    deps.platformRandom = [] { return 0.5; };
    deps.newUuid = [this] { return "uuid-" + std::to_string(++uuids); };
    // Starts from the default group, so a test sets just the members it is about.
    options = defaultSettings()["draft_options"];
    options["boosters_set"] = slots;
    options["bots"] = bots;
    options["variant"] = variant;
  }
  // Picks the first card until the local booster is empty; true when a break began.
  bool pickRound() {
    Effects effects;
    while (options["step"] == 4 && !options.value("on_break", false)) effects = pick(options, 0, deps);
    // False here means that the last round is over and step has left 4.
    return options.value("on_break", false);
  }
};

}  // namespace

TEST(DraftFlow, RoundsBreaksAndTheEnd) {
  // Slots 0 and 2 are played and slot 1 is skipped; two bots and the local player make three
  // seats.
  Table t({"40", "", "50", "", "", ""}, 2);
  const Effects begun = beginDraft(t.options, t.deps);
  EXPECT_EQ(begun.menu, Menu::Drafting);
  EXPECT_TRUE(begun.resetTitle);
  EXPECT_EQ(t.options["players"], 3);
  EXPECT_EQ(t.options["step"], 4);
  EXPECT_EQ(t.options["current_booster"], 0);
  ASSERT_EQ(t.options["boosters"].size(), 3u);
  EXPECT_EQ(t.options["boosters"][0].size(), 12u);
  EXPECT_EQ(t.options["their_cards"], Json::parse("[[],[]]"));
  const Json& last = t.options["last_boosters"];
  ASSERT_EQ(last.size(), 4u);
  // Entries follow the slots, so the skipped one is null like the round still to come.
  EXPECT_TRUE(last[1].is_null());
  EXPECT_TRUE(last[2].is_null());  // not dealt yet

  // The booster the local player gets after a pass is the one seat 1 had.
  const Json seatOne = t.options["boosters"][1];
  const Json mine = t.options["boosters"][0];
  pick(t.options, 0, t.deps);
  ASSERT_EQ(t.options["boosters"][0].size(), 11u);
  // A subset check, because the bot in seat 1 took a card of its own before passing the other
  // eleven on.
  for (const Json& id : t.options["boosters"][0]) EXPECT_NE(std::ranges::find(seatOne, id), seatOne.end()) << id;
  EXPECT_EQ(t.options["boosters"][2].size(), 11u);  // the last seat got the local booster
  EXPECT_EQ(t.options["boosters"][2][0], mine[1]);
  EXPECT_EQ(t.options["own_cards"], Json::array({mine[0]}));
  EXPECT_EQ(t.options["their_cards"][0].size(), 1u);

  EXPECT_TRUE(t.pickRound());
  // The next played slot, not the next number: 0 is followed by 2. The boosters of that round are
  // dealt already when the break begins.
  EXPECT_EQ(t.options["current_booster"], 2);
  EXPECT_EQ(t.options["own_cards"].size(), 12u);
  EXPECT_EQ(t.options["last_boosters"][2].size(), 3u);
  EXPECT_TRUE(t.options["last_boosters"][3].is_null());
  const Json hidden = t.options;
  EXPECT_FALSE(pick(t.options, 0, t.deps).toast);
  EXPECT_EQ(t.options, hidden);  // no pick during a break
  continueAfterBreak(t.options, t.deps);

  EXPECT_FALSE(t.pickRound());  // the last pick ends the draft without a break
  EXPECT_EQ(t.options["step"], 5);
  // Two rounds of twelve. At the end own_cards moves over to side, where deck building starts.
  EXPECT_EQ(t.options["side"].size(), 24u);
  EXPECT_TRUE(t.options["own_cards"].empty());
  EXPECT_EQ(t.options["last_full_draft"], t.options["side"]);
  EXPECT_EQ(t.options["their_cards"][0].size(), 24u);
  EXPECT_EQ(t.options["their_cards"][1].size(), 24u);
  EXPECT_EQ(t.options["current_booster"], -1);
  EXPECT_EQ(menuEntries(t.options, Menu::Finished)["desktop"], Json::parse(R"(["Переиграть","Новый турнир"])"));
}

TEST(DraftFlow, LearningSuggestionAfterEachBooster) {
  Table t({"40", "", "", "", "", ""}, 1);
  t.options["show_score"] = "1";
  const Effects begun = beginDraft(t.options, t.deps);
  ASSERT_TRUE(begun.toast);
  EXPECT_TRUE(begun.clearToasts);
  EXPECT_TRUE(begun.toast->starts_with("Статистика MotD: <b>"));
  EXPECT_TRUE(pick(t.options, 0, t.deps).toast);
  // Read at each pick, so switching it off midway stops the toasts at once.
  t.options["show_score"] = "";
  EXPECT_FALSE(pick(t.options, 0, t.deps).toast);
}

TEST(DraftFlow, ReplaysTheSameBoosters) {
  Table t({"40", "50", "50", "", "", ""}, 7);
  beginDraft(t.options, t.deps);
  t.pickRound();
  // A copy from after the first round, to show later that dealing further rounds leaves its
  // boosters alone.
  const Json saved = t.options["last_boosters"];
  continueAfterBreak(t.options, t.deps);
  t.pickRound();
  continueAfterBreak(t.options, t.deps);
  t.pickRound();
  EXPECT_EQ(t.options["step"], 5);
  const Json file = t.options["last_boosters"];
  ASSERT_EQ(file.size(), 4u);
  EXPECT_TRUE(file[3].is_null());
  EXPECT_EQ(file[0], saved[0]);

  Table again({"40", "", "", "", "", ""}, 1);  // another selection: the file's rounds count
  const Effects replayed = replay(again.options, &file, again.deps);
  EXPECT_EQ(replayed.menu, Menu::Drafting);
  // Eight seats come from the file, though this table was set up with one bot.
  EXPECT_EQ(again.options["players"], 8);
  EXPECT_EQ(again.options["boosters"], file[0]);
  EXPECT_TRUE(again.options["replay"]);
  EXPECT_TRUE(again.pickRound());
  EXPECT_EQ(again.options["boosters"], file[1]);
  continueAfterBreak(again.options, again.deps);
  again.pickRound();
  EXPECT_EQ(again.options["boosters"], file[2]);
  continueAfterBreak(again.options, again.deps);
  again.pickRound();
  EXPECT_EQ(again.options["step"], 5);
  EXPECT_EQ(again.options["side"].size(), 36u);
  EXPECT_EQ(again.options["last_boosters"], file);  // the file itself stays as it came

  // Nothing to replay: nothing changes.
  const Json before = again.options;
  const Json empty = Json::parse("[null, [[\"40001\"]]]");
  Table none({"40", "", "", "", "", ""}, 1);
  const Json untouched = none.options;
  EXPECT_FALSE(replay(none.options, nullptr, none.deps).menu);
  EXPECT_EQ(none.options, untouched);
  replay(none.options, &empty, none.deps);
  EXPECT_EQ(none.options, untouched);  // not even the stored boosters
  // With boosters of an earlier game stored, a malformed file must neither start a game nor
  // overwrite them. The texts go from the wrong outer type down to a round that is a string
  // instead of a list of seats.
  none.options["last_boosters"] = Json::parse("[[[\"40001\"]]]");
  const Json kept = none.options;
  for (const char* text : {"{}", "[]", "[[]]", "[\"40001\"]"}) {
    const Json file = Json::parse(text);
    EXPECT_FALSE(replay(none.options, &file, none.deps).menu) << text;
    EXPECT_EQ(none.options, kept) << text;
  }
}

// Every pick of the local player is logged with the pick itself: the booster as offered, the
// card taken, numbered by round, and the model's best card from that booster.
TEST(DraftFlow, TheLogKeepsEveryPickWithItsBooster) {
  Table t({"40", "", "50", "", "", ""}, 2);
  beginDraft(t.options, t.deps);
  std::vector<std::pair<Json, Json>> offered;  // booster, card taken
  for (std::size_t n = 0; t.options["step"] == 4; ++n) {
    // The break has to end first: a pick during it changes nothing, and this loop would record a
    // pick that never happened.
    if (t.options.value("on_break", false)) continueAfterBreak(t.options, t.deps);
    const Json booster = t.options["boosters"][0];
    // Varies the place taken: with n = 5 seven cards are left and card 5 goes; with n = 7 five are
    // left and 7 % 5 gives card 2.
    const std::size_t at = n % booster.size();
    offered.emplace_back(booster, booster[at]);
    pick(t.options, at, t.deps);
    // The log and the picks grow together, never one ahead of the other.
    const std::size_t picks = t.options["step"] == 5 ? t.options["side"].size() : t.options["own_cards"].size();
    // The last pick has moved the cards to side, hence the two places to count in.
    ASSERT_EQ(t.options["draft_log"]["picks"].size(), picks);
  }
  const DraftLog log = logOf(t.options);
  ASSERT_EQ(log.picks.size(), 24u);
  EXPECT_EQ(log.seat, 0);
  EXPECT_EQ(log.boosters, t.options["last_boosters"]);
  for (std::size_t n = 0; n < log.picks.size(); ++n) {
    SCOPED_TRACE(n);
    const LoggedPick& logged = log.picks[n];
    // Rounds are numbered as played, not by slot: n = 13 is round 2, pick 2, and slot 1 between
    // the two rounds does not count.
    EXPECT_EQ(logged.round, static_cast<int>(n / 12 + 1));
    EXPECT_EQ(logged.pick, static_cast<int>(n % 12 + 1));
    EXPECT_EQ(Json(logged.booster), offered[n].first);
    EXPECT_EQ(Json(logged.taken), offered[n].second);
    EXPECT_FALSE(logged.byBot);
    EXPECT_NE(std::ranges::find(logged.booster, logged.best), logged.booster.end());
    EXPECT_FALSE(logged.score.empty());
  }
  // The best card has the best rank of its booster: no other card of it ranks higher.
  const LoggedPick& first = log.picks.front();
  std::vector<const CardRecord*> records;
  for (const std::string& id : first.booster) records.push_back(cards().cardById(id));
  // Works the suggestion out again from the same records and maps the index back to an id.
  EXPECT_EQ(first.best, first.booster[pickIndex(records, "motd2", [] { return 0.9; })]);

  // A replay starts its own log; sealed keeps none.
  const Json file = t.options["last_boosters"];
  replay(t.options, &file, t.deps);
  EXPECT_EQ(t.options["draft_log"]["picks"], Json::array());
  pick(t.options, 3, t.deps);
  EXPECT_EQ(logOf(t.options).picks.at(0).taken, file[0][0][3]);
  Table sealed({"40", "50", "", "", "", "50"}, 7, "siled");
  // Put in by hand, so that its absence below shows beginDraft removing an old log.
  sealed.options["draft_log"] = t.options["draft_log"];
  beginDraft(sealed.options, sealed.deps);
  EXPECT_FALSE(sealed.options.contains("draft_log"));
}

TEST(DraftFlow, NewGameFileAndRefereeTournament) {
  Table t({"40", "", "50", "", "", ""}, 3);
  t.options["players"] = 4;
  const Json file = newGameBoosters(t.options, t.deps);
  // Two rounds without a null for the empty slot, dealt together in advance.
  ASSERT_EQ(file.size(), 2u);
  EXPECT_EQ(file[0].size(), 4u);
  replay(t.options, &file, t.deps);
  t.pickRound();
  EXPECT_EQ(t.options["boosters"], file[1]);  // both rounds play though the selection has a gap

  // A referee's seat 0 holds an empty booster in every round: the replay leaves it out.
  Json referee = Json::array({Json::array({Json::array(), file[0][1], file[0][2]}), nullptr,
                              Json::array({Json::array(), file[1][1], file[1][2]})});
  Table r({"40", "", "", "", "", ""}, 1);
  replay(r.options, &referee, r.deps);
  // Three entries minus the empty one leave two seats, and the entry after it becomes the local
  // player's.
  EXPECT_EQ(r.options["players"], 2);
  EXPECT_EQ(r.options["boosters"][0], file[0][1]);
  // The null round in the middle is passed over, so the break leads to the third entry.
  EXPECT_TRUE(r.pickRound());
  EXPECT_EQ(r.options["boosters"][0], file[1][1]);
}

TEST(DraftFlow, SealedDeckBuildingAndSaving) {
  Table t({"40", "50", "", "", "", "50"}, 7, "siled");
  const Effects begun = beginDraft(t.options, t.deps);
  EXPECT_EQ(begun.menu, Menu::Drafting);
  EXPECT_EQ(t.options["step"], 5);
  // Three slots of twelve cards, with no picking: the whole pool goes straight to side.
  EXPECT_EQ(t.options["side"].size(), 36u);
  EXPECT_EQ(t.options["boosters"], t.options["side"]);
  EXPECT_TRUE(t.options["last_boosters"].is_null());
  EXPECT_FALSE(canContinuePrevious(t.options));

  const Json first = t.options["side"][0];
  EXPECT_TRUE(moveToDeck(t.options, 0));
  EXPECT_EQ(t.options["own_cards"], Json::array({first}));
  EXPECT_TRUE(moveToSide(t.options, 0));
  // The card returns to the end, not to its old place.
  EXPECT_EQ(t.options["side"].back(), first);
  EXPECT_FALSE(moveToSide(t.options, 0));
  EXPECT_TRUE(allToDeck(t.options));
  EXPECT_EQ(t.options["own_cards"].size(), 36u);
  EXPECT_TRUE(sortLists(t.options, "cost", cards()));
  // Above the highest cost, 6, so the first comparison holds; from there costs may not rise.
  int previous = 100;
  for (const Json& id : t.options["own_cards"]) {
    const CardRecord* card = cards().cardById(id.get<std::string>());
    EXPECT_LE(card->cost, previous);
    previous = card->cost;
  }
  EXPECT_TRUE(reorder(t.options, "deck", 0, 35));
  EXPECT_FALSE(lookAt(t.options, 0));  // sealed: nobody else's deck

  Json decks = defaultDocument(Store::Decks)["decks"];
  EXPECT_TRUE(saveDeck(t.options, decks, "Силед от 15-12-2026", 1000));
  // The same deck under the same name is stored once, even with a later date.
  EXPECT_FALSE(saveDeck(t.options, decks, "Силед от 15-12-2026", 2000));
  ASSERT_EQ(decks["decks"].size(), 1u);
  const Json& deck = decks["decks"][0];
  EXPECT_EQ(deck["id"], "uuid-1");
  EXPECT_EQ(deck["name"], "Силед от 15-12-2026");
  EXPECT_EQ(deck["cards"].size(), 36u);
  EXPECT_EQ(deck["tags"], Json::parse(R"(["Силед"])"));
  EXPECT_EQ(deck["date"], 1000);
}

// Before another tournament takes its place, a finished one's own pool becomes a deck once:
// not while drafting, not when its deck is stored already, and the player's own even while
// another seat's deck is looked at.
TEST(DraftFlow, AFinishedPoolIsKeptOnceBeforeTheNextTournament) {
  Table t({"40", "", "", "", "", ""}, 2);
  beginDraft(t.options, t.deps);
  Json decks = defaultDocument(Store::Decks)["decks"];
  EXPECT_FALSE(keepPool(t.options, decks, "Драфт от 05-03-2025", 1));  // still drafting
  t.pickRound();
  ASSERT_EQ(t.options["step"], 5);
  EXPECT_TRUE(moveToDeck(t.options, 0));  // a deck in progress: one card in it, the rest beside
  EXPECT_TRUE(lookAt(t.options, 1));
  EXPECT_TRUE(keepPool(t.options, decks, "Драфт от 05-03-2025", 1));
  ASSERT_EQ(decks["decks"].size(), 1u);
  EXPECT_EQ(decks["decks"][0]["name"], "Драфт от 05-03-2025");
  EXPECT_EQ(decks["decks"][0]["cards"], t.options["own_cards"]);
  EXPECT_EQ(decks["decks"][0]["side"], t.options["side"]);
  EXPECT_EQ(decks["decks"][0]["cards"].size(), 1u);
  // Stored already, also behind another deck: not again.
  deck_store::create(decks, deck_store::newDeck("другая", 2));
  // The stored pool is no longer in front, so the search has to go beyond the newest deck.
  EXPECT_FALSE(keepPool(t.options, decks, "Драфт от 05-03-2025", 3));
  EXPECT_EQ(decks["decks"].size(), 2u);
}

TEST(DraftFlow, OtherSeatsTitlesStopAndResume) {
  Table t({"40", "", "", "", "", ""}, 2);
  beginDraft(t.options, t.deps);
  t.pickRound();
  EXPECT_EQ(t.options["step"], 5);
  EXPECT_EQ(deckTitle(t.options, "05-03-2025"), "Драфт от 05-03-2025");
  // This seat has no name yet, so the title calls it a bot and counts from one: index 1 is bot 2.
  EXPECT_EQ(deckTitle(t.options, "05-03-2025", 1), "Драфт от 05-03-2025 (бот 2)");
  t.options["their_names"] = {"Аня", ""};
  EXPECT_EQ(deckTitle(t.options, "05-03-2025", 0), "Драфт от 05-03-2025 (Аня)");

  EXPECT_TRUE(lookAt(t.options, 1));
  EXPECT_FALSE(moveToSide(t.options, 0));  // another seat's deck cannot change
  EXPECT_TRUE(reorder(t.options, "look", 0, 1));
  Json decks = defaultDocument(Store::Decks)["decks"];
  saveDeck(t.options, decks, "Драфт", 1);
  // While a deck is looked at, saving takes that deck in its new order, without the local player's
  // side.
  EXPECT_EQ(decks["decks"][0]["cards"], t.options["their_cards"][1]);
  EXPECT_TRUE(decks["decks"][0]["side"].empty());
  lookAt(t.options, std::nullopt);

  // Stopping clears the screen and keeps the game, so it can be taken up again; ending drops the
  // boosters, and then it cannot.
  EXPECT_EQ(stopDraft(t.options).menu, Menu::Cleared);
  EXPECT_TRUE(canContinuePrevious(t.options));
  EXPECT_EQ(continuePrevious(t.options).menu, Menu::Finished);  // the boosters are used up
  EXPECT_EQ(t.options["step"], 5);
  EXPECT_TRUE(replayPossible(t.options));
  EXPECT_EQ(endTournament(t.options).menu, Menu::Cleared);
  EXPECT_EQ(t.options["step"], 0);
  EXPECT_TRUE(t.options["last_boosters"].empty());
  EXPECT_FALSE(canContinuePrevious(t.options));

  // Stopped with cards still to pick, the same call leads back to drafting instead of the finished
  // menu.
  Table mid({"40", "", "", "", "", ""}, 2);
  beginDraft(mid.options, mid.deps);
  pick(mid.options, 0, mid.deps);
  stopDraft(mid.options);
  EXPECT_EQ(continuePrevious(mid.options).menu, Menu::Drafting);
  EXPECT_EQ(mid.options["step"], 4);
}

TEST(DraftFlow, OpeningTheScreenChecksTheGame) {
  Table t({"40", "", "", "", "", ""}, 2);
  beginDraft(t.options, t.deps);
  pick(t.options, 0, t.deps);
  EXPECT_EQ(openScreen(t.options, false, cards()).menu, Menu::Drafting);
  Json stored = t.options;
  EXPECT_FALSE(openScreen(stored, true, cards()).menu);  // a stored room: back to the setup
  EXPECT_EQ(stored["step"], 0);
  // The card list has no such id, and one unknown card is enough to send the game back to the
  // setup.
  t.options["own_cards"].push_back("gone");
  EXPECT_EQ(openScreen(t.options, false, cards()).menu, Menu::Cleared);
  EXPECT_EQ(t.options["step"], 0);
  EXPECT_EQ(t.options["boosters"][0].size(), 11u);  // everything else stays
}

TEST(DraftFlow, FollowsAnOnlineRoom) {
  Table t({"40", "", "", "", "", ""}, 7);
  t.options["show_score"] = "1";
  // Seat 2 of 4 with an empty booster: the cards arrive in a later event.
  const Json start = {
      {"event", "start"},
      {"seat", 2},
      {"players", 4},
      {"booster", Json::array()},
      {"round", 0},
      {"config",
       {{"variant", "draft"}, {"show_score", ""}, {"method", "halvor"}, {"boosters_set", {"50", "", "", "", "", ""}}}}};
  const Effects started = followRoom(t.options, start, true, t.deps);
  EXPECT_EQ(started.menu, Menu::Drafting);
  EXPECT_EQ(t.options["method"], "halvor");  // a guest takes the room's settings
  EXPECT_EQ(t.options["boosters_set"][0], "50");
  EXPECT_EQ(t.options["step"], 4);
  EXPECT_EQ(t.options["their_cards"].size(), 3u);
  EXPECT_TRUE(t.options["last_boosters"].is_null());

  followRoom(
      t.options,
      {{"event", "booster"}, {"round", 0}, {"pickNo", 0}, {"cards", {"50001", "50002"}}, {"own_cards", Json::array()}},
      true, t.deps);
  // The card moves from the booster to own_cards in the call itself, with no further room event;
  // an index past the end is refused.
  EXPECT_TRUE(takeOnlinePick(t.options, 1));
  EXPECT_EQ(t.options["own_cards"], Json::array({"50002"}));
  EXPECT_EQ(t.options["boosters"][0], Json::array({"50001"}));
  EXPECT_FALSE(takeOnlinePick(t.options, 5));

  EXPECT_EQ(*followRoom(t.options, {{"event", "host_gone"}}, true, t.deps).toast,
            "Организатор недоступен — ждём восстановления…");
  // The room's lists replace the local ones: "50002" picked above gives way to the two cards sent.
  const Effects resumed = followRoom(t.options,
                                     {{"event", "resume"},
                                      {"round", 1},
                                      {"pickNo", 3},
                                      {"own_cards", {"1", "2"}},
                                      {"booster", {"3"}},
                                      {"phase", "drafting"}},
                                     true, t.deps);
  EXPECT_TRUE(resumed.clearToasts);
  EXPECT_EQ(t.options["current_booster"], 1);
  EXPECT_EQ(t.options["own_cards"].size(), 2u);

  // The room sends no boosters with this finish, so last_boosters stays null, a replay is not
  // possible and the menu loses that entry.
  const Effects finished = followRoom(
      t.options,
      {{"event", "finish"}, {"draft_key", std::string(64, 'a')}, {"own_cards", {"1", "2", "3"}}, {"names", {"Аня"}}},
      true, t.deps);
  EXPECT_EQ(finished.menu, Menu::Finished);
  EXPECT_EQ(t.options["step"], 5);
  EXPECT_EQ(t.options["side"].size(), 3u);
  EXPECT_EQ(t.options["draft_key"], std::string(64, 'a'));
  EXPECT_TRUE(t.options["last_boosters"].is_null());  // withheld in mode "2"
  EXPECT_FALSE(replayPossible(t.options));
  EXPECT_EQ(menuEntries(t.options, Menu::Finished)["desktop"], Json::parse(R"(["Новый турнир"])"));
}

// A hand-edited settings file can give any member of the group any type; every step then still
// answers (with defaults where a member makes no sense) instead of stopping the program.
TEST(DraftFlow, EveryStepAnswersWhateverTypeAMemberOfTheGroupHas) {
  Table drafting({"40", "", "", "", "", ""}, 2);
  beginDraft(drafting.options, drafting.deps);
  // One pick in, so that members written during play are there to be spoiled as well.
  pick(drafting.options, 0, drafting.deps);
  std::set<std::string> keys;
  for (const auto& [key, value] : drafting.options.items()) keys.insert(key);
  for (const auto& [key, value] : defaultSettings()["draft_options"].items()) keys.insert(key);
  // Plain wrong types, plus lists whose outer type may be right but whose elements are not.
  const Json wrongValues[] = {"текст", 7, -1, true, Json::object(), Json::array({1}), Json::array({"x", 1}), nullptr};
  const Json events[] = {
      {{"event", "start"}, {"seat", 1}, {"players", 3}, {"booster", {"40001"}}, {"round", 0}, {"config", Json()}},
      {{"event", "booster"}, {"round", 0}, {"pickNo", 1}, {"cards", {"40001"}}, {"own_cards", {"40002"}}},
      {{"event", "resume"}, {"round", 0}, {"pickNo", 1}, {"own_cards", {"1"}}, {"booster", {"3"}}, {"phase", "break"}},
      {{"event", "finish"}, {"draft_key", "k"}, {"own_cards", {"1"}}, {"names", {"Аня"}}},
      {{"event", "host_gone"}},
  };
  for (const std::string& key : keys) {
    for (const Json& wrong : wrongValues) {
      SCOPED_TRACE(key + " = " + wrong.dump());
      Table t = drafting;
      t.deps.newUuid = [] { return std::string("uuid"); };
      // One member at a time, the others staying as the draft left them, so the trace names the
      // culprit.
      t.options[key] = wrong;
      const Json edited = t.options;
      // Steps change the group, and one might replace the wrong value; taking a new copy makes the
      // next step meet it again.
      const auto fresh = [&] { return edited; };
      // The results are ignored: what counts is that nothing throws. The deck-building calls share
      // one copy and run on what the one before left.
      EXPECT_NO_THROW({
        Json o = fresh();
        for (Menu menu : {Menu::Drafting, Menu::Finished, Menu::Cleared}) menuEntries(o, menu);
        deckTitle(o, "15-12-2026", 0);
        pick(o, 0, t.deps);
        o = fresh();
        continueAfterBreak(o, t.deps);
        o = fresh();
        dealNextRound(o, t.deps);
        o = fresh();
        replay(o, nullptr, t.deps);
        newGameBoosters(o, t.deps);
        replayPossible(o);
        o = fresh();
        continuePrevious(o);
        o = fresh();
        endTournament(o);
        o = fresh();
        openScreen(o, false, cards());
        o = fresh();
        moveToSide(o, 0);
        moveToDeck(o, 0);
        allToDeck(o);
        allToSide(o);
        sortLists(o, "cost", cards());
        reorder(o, "deck", 0, 1);
        reorder(o, "look", 0, 1);
        lookAt(o, 1);
        takeOnlinePick(o, 0);
        Json decks = defaultDocument(Store::Decks)["decks"];
        saveDeck(o, decks, "Драфт", 1000);
        keepPool(o, decks, "Драфт", 1000);
        for (const Json& event : events) {
          // Each event goes in with the flag both ways, each time on a new copy.
          o = fresh();
          followRoom(o, event, true, t.deps);
          o = fresh();
          followRoom(o, event, false, t.deps);
        }
        o = fresh();
        beginDraft(o, t.deps);
      });
    }
  }
}
