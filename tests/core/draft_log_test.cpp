/*
 * Checks how draft logs are read, written, compared and lined up for review. Log text goes through
 * readDraftLog with a four-card list and comes back as a log or as an error, whose Russian message
 * is compared word for word. A good log then goes through writeDraftLog and must give the same
 * text again. The comparison and review tests do without the parser and build their logs in
 * memory.
 */
#include "limited/draft_log.h"

#include <gtest/gtest.h>

#include "four_cards.h"

using namespace zyrk::core;
using namespace zyrk::core::draft;

namespace {

// The exact spelling matters here: the round trip compares the written text with this string, so
// key order and spacing count, and the refusal cases find their fragments in it by plain text
// search.
const char kTwoPicks[] =
    R"({"version":1,"boosters":[[["40001","40002"],["40003","40004"]]],"seat":0,"method":"motd","picks":[)"
    R"({"round":1,"pick":1,"booster":["40001","40002"],"taken":"40002","by":"player","best":"40001","score":"9.0"},)"
    R"({"round":1,"pick":2,"booster":["40004"],"taken":"40004","by":"bot","best":"40004","score":"—"}]})";

// Picks are numbered from 1, all in round 1, and each booster holds just the card taken from it.
// Taking {"40001", "40002"} gives picks 1 and 2 with one-card boosters.
DraftLog logWith(Json boosters, std::string key, std::vector<std::string> taken) {
  DraftLog log{.boosters = std::move(boosters), .draftKey = std::move(key)};
  for (std::size_t at = 0; at < taken.size(); ++at) {
    log.picks.push_back({.round = 1, .pick = static_cast<int>(at + 1), .booster = {taken[at]}, .taken = taken[at]});
  }
  return log;
}

}  // namespace

TEST(DraftLog, AWrittenLogReadsBackTheSame) {
  const auto read = readDraftLog(kTwoPicks, fourCards());
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->picks.size(), 2u);
  EXPECT_EQ(read->picks[0].taken, "40002");
  EXPECT_EQ(read->picks[0].best, "40001");
  EXPECT_FALSE(read->picks[0].byBot);
  EXPECT_TRUE(read->picks[1].byBot);
  EXPECT_EQ(read->boosters, Json::parse(R"([[["40001","40002"],["40003","40004"]]])"));
  EXPECT_EQ(writeDraftLog(*read), kTwoPicks);
}

TEST(DraftLog, BadFilesAreRefusedWithTheReason) {
  // Changes the first match in a fresh copy. A fragment that is not in the text makes
  // std::string::replace throw, so an edit to kTwoPicks cannot quietly turn a case into a test of
  // the good log.
  const auto replaced = [](std::string from, std::string to) {
    std::string text = kTwoPicks;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  // Each case breaks one thing, and the message shows which check answers. With "40009" in the
  // second booster, the taken "40004" is missing from it too, yet the unknown card is what gets
  // reported. The last case puts four empty boosters before the existing one, which makes five.
  const struct {
    const char* label;
    std::string text;
    const char* refused;
  } cases[] = {
      {"not JSON", "{\"picks\": [", "Журнал драфта не прочитан: в нём не JSON."},
      {"a limited file", R"([[["40001"]]])", "Журнал драфта не прочитан: в нём нет пиков."},
      {"no picks", R"({"picks":[]})", "Журнал драфта не прочитан: в нём нет пиков."},
      {"a card the list lacks", replaced(R"(["40004"])", R"(["40009"])"),
       "Журнал драфта не прочитан: карты \"40009\" нет в базе карт."},
      {"a pick not in its booster", replaced(R"("taken":"40002")", R"("taken":"40003")"),
       "Журнал драфта не прочитан: в бустере 1, пик 1 взята карта \"40003\", которой в нём нет."},
      {"a pick twice", replaced(R"("pick":2)", R"("pick":1)"), "Журнал драфта не прочитан: пики идут не по порядку."},
      {"a pick without a booster", replaced(R"("booster":["40004"],)", ""),
       "Журнал драфта не прочитан: пик 2 записан неверно."},
      {"a booster of numbers", replaced(R"(["40004"])", "[40004]"),
       "Журнал драфта не прочитан: пик 2 записан неверно."},
      {"more boosters than a limited file", replaced(R"("boosters":[)", R"("boosters":[[],[],[],[],)"),
       "Журнал драфта не прочитан: в нём слишком много бустеров."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = readDraftLog(c.text, fourCards());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, c.refused);
  }
  // Builds one pick more than the limit. Every pick is otherwise valid and the numbers rise, so
  // only the count can be refused. The expected text spells out 256, so it has to change together
  // with kMaxLoggedPicks.
  std::string tooMany = R"({"picks":[)";
  for (std::size_t at = 1; at <= kMaxLoggedPicks + 1; ++at) {
    tooMany += (at > 1 ? "," : "") + std::string(R"({"round":1,"pick":)") + std::to_string(at) +
               R"(,"booster":["40001"],"taken":"40001"})";
  }
  EXPECT_EQ(readDraftLog(tooMany + "]}", fourCards()).error().message,
            "Журнал драфта не прочитан: в нём больше 256 пиков.");
}

TEST(DraftLog, OnlyLogsOfTheSameBoostersCompare) {
  const Json file = Json::parse(R"([[["40001"]]])");
  const Json other = Json::parse(R"([[["40002"]]])");
  // Draft keys come first: equal keys match even when one log has no boosters, while different
  // keys, or a key on one side only, never match. Without keys the boosters must be equal and
  // known, so two null values do not count as the same.
  const struct {
    const char* label;
    DraftLog a, b;
    bool same;
  } cases[] = {
      {"one limited file", logWith(file, "", {}), logWith(file, "", {}), true},
      {"two files", logWith(file, "", {}), logWith(other, "", {}), false},
      {"boosters unknown", logWith(Json(), "", {}), logWith(Json(), "", {}), false},
      {"one room", logWith(Json(), "k1", {}), logWith(file, "k1", {}), true},
      {"two rooms of one file", logWith(file, "k1", {}), logWith(file, "k2", {}), false},
      {"a room and a file", logWith(file, "k1", {}), logWith(file, "", {}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Asked both ways round, because the answer must not depend on which log comes first.
    EXPECT_EQ(sameBoosters(c.a, c.b), c.same);
    EXPECT_EQ(sameBoosters(c.b, c.a), c.same);
  }
}

TEST(DraftLog, ReviewRowsLineUpPicksAndTellWhereTheyAgreed) {
  const Json file = Json::parse(R"([[["40001"]]])");
  const std::vector<DraftLog> logs = {logWith(file, "", {"40001", "40002", "40003"}),
                                      logWith(file, "", {"40001", "40004"})};
  // The longest log sets the number of rows, so 3 and 2 picks give 3 rows. Entries stand in the
  // order of the logs, and one is null where its log has ended, so check it before use.
  const auto rows = reviewRows(logs);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(rows[0].agreed);
  EXPECT_FALSE(rows[1].agreed);
  EXPECT_FALSE(rows[2].agreed);  // the second log has no third pick
  EXPECT_EQ(rows[2].entries[1], nullptr);
  EXPECT_EQ(rows[1].entries[1]->taken, "40004");
  // The index counts from 0 and its own pick is left out: index 2 gives the first two cards but
  // not "40003".
  EXPECT_EQ(poolBefore(logs[0], 2), (std::vector<std::string>{"40001", "40002"}));
  EXPECT_TRUE(poolBefore(logs[0], 0).empty());
}
