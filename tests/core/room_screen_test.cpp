/*
 * Checks two functions that turn room state held as JSON into text for the player. roomClock gets
 * a view and the current time in milliseconds and yields visibility, text and style. roomNotices
 * compares an earlier view with a later one, in that argument order, and returns one string per
 * reported change. The lambdas build these views, so each expectation differs from its neighbours
 * in a seat or a connection flag.
 */
#include "online/room_screen.h"

#include <gtest/gtest.h>

using namespace zyrk::core;
using namespace zyrk::core::online;

namespace {

TEST(RoomScreen, TheClockRoundsUpTurnsUrgentAtTenSecondsAndFreezesWhenPaused) {
  struct Case {
    const char* label;
    Json view;
    std::int64_t now;
    bool shown;
    const char* text;
    const char* style;
  };
  // Remaining time is rounded up to whole seconds: 10001 - 1000 leaves 9001 ms, shown as 0:10. Ten
  // is already urgent, eleven is not. A paused room ignores both deadline and now, so 42500 ms
  // reads 0:43.
  const std::vector<Case> cases = {
      {"no deadline", {{"deadline", 0}}, 1000, false, "", ""},
      {"a tournament pick at its start", {{"deadline", 61000}}, 1000, true, "1:00", "normal"},
      {"rounded up", {{"deadline", 10001}}, 1000, true, "0:10", "urgent"},
      {"nine seconds", {{"deadline", 10000}}, 1000, true, "0:09", "urgent"},
      {"eleven seconds", {{"deadline", 12000}}, 1000, true, "0:11", "normal"},
      {"past the deadline", {{"deadline", 500}}, 1000, true, "0:00", "urgent"},
      {"an hour", {{"deadline", 3601000}}, 1000, true, "60:00", "normal"},
      {"paused", {{"deadline", 0}, {"paused", true}, {"pausedRemainMs", 42500}}, 99999, true, "⏸ 0:43", "paused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RoomClock clock = roomClock(c.view, c.now);
    EXPECT_EQ(clock.shown, c.shown);
    EXPECT_EQ(clock.text, c.text);
    EXPECT_EQ(clock.style, c.style);
  }
}

TEST(RoomScreen, ToastsTellWhoCameWentOrLostTheConnection) {
  const auto lobby = [](std::vector<std::pair<std::string, bool>> seats) {
    Json roster = Json::array();
    for (const auto& [name, bot] : seats) roster.push_back({{"name", name}, {"bot", bot}});
    return Json{{"active", true}, {"phase", "lobby"}, {"roster", roster}};
  };
  // The bot's arrival gives no notice, and markup in a name comes back unchanged.
  EXPECT_EQ(roomNotices(lobby({{"Хост", false}}), lobby({{"Хост", false}, {"<b>Гость</b>", false}, {"Бот 1", true}})),
            (std::vector<std::string>{"<b>Гость</b> вошёл в комнату"}));
  EXPECT_EQ(roomNotices(lobby({{"Хост", false}, {"Гость", false}}), lobby({{"Хост", false}, {"Бот 1", true}})),
            (std::vector<std::string>{"Гость покинул комнату"}));
  // Joining the room oneself says nothing of the people already there.
  EXPECT_TRUE(roomNotices(Json{{"active", false}}, lobby({{"Хост", false}})).empty());
  // An active lobby with an empty roster also counts as a first view.
  EXPECT_TRUE(roomNotices(lobby({}), lobby({{"Хост", false}, {"Гость", false}})).empty());

  const auto drafting = [](bool guestOnline, bool hostOnline) {
    return Json{{"active", true},
                {"phase", "drafting"},
                {"mySeat", 0},
                {"players",
                 {{{"seat", 0}, {"name", "Хост"}, {"online", hostOnline}},
                  {{"seat", 1}, {"name", "Гость"}, {"online", guestOnline}},
                  {{"seat", 2}, {"name", "Бот 1"}, {"online", true}, {"bot", true}}}}};
  };
  // Only the changed online flag of seat 1 is reported.
  EXPECT_EQ(roomNotices(drafting(true, true), drafting(false, true)),
            (std::vector<std::string>{"Гость отключился — за него играет бот"}));
  EXPECT_EQ(roomNotices(drafting(false, true), drafting(true, true)), (std::vector<std::string>{"Гость снова в игре"}));
  EXPECT_TRUE(roomNotices(drafting(true, true), drafting(true, false)).empty());  // one's own seat
}

}  // namespace
