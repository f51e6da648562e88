/*
 * Checks that buildCardLibrary turns card data and constants, both given as JSON text, into one
 * library, and that its errors name the input at fault.
 */
#include "card_library.h"

#include <gtest/gtest.h>

using namespace zyrk;

namespace {
// Set 20 stands before set 10 so that sorting by key shows in the output. The other fields are
// empty but present, because a missing one is an error.
const QByteArray kConstants = R"({"sets":{"20":"Б","10":"А"},"sets_rotated":[],"rarities":{},"colors":{},
  "eliteness":{},"alternatives":{},"user_alternatives":[],"creature_types":{},"collection_counts":{},"orders":{},
  "art_suffix":{},"icons":{},"tag_colors":{},"tts_options":{}})";
}

TEST(CardLibrary, ServesTheExpandedRecordsAndConstantsInKeyOrder) {
  // The one alt becomes a record of its own, so two records give three cards.
  const auto library = app::buildCardLibrary(
      R"([{"id":"10001","set_id":10,"number":1,"alts":["alt"]},{"id":"20001","alts":[]}])", kConstants);
  ASSERT_TRUE(library.has_value());
  EXPECT_EQ((*library)->cards.size(), 3u);
  const auto cards = core::Json::parse((*library)->cardsJson.toStdString());
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[1]["id"], "10001alt");
  EXPECT_EQ(cards[1]["altto"], "10001");
  EXPECT_TRUE((*library)->constsJson.startsWith(R"({"sets":{"10":"А","20":"Б"})"));
}

TEST(CardLibrary, NamesTheFileThatDoesNotParse) {
  const auto badData = app::buildCardLibrary("[{", kConstants);
  ASSERT_FALSE(badData.has_value());
  EXPECT_TRUE(badData.error().message.starts_with("data.json: невалидный JSON")) << badData.error().message;
  const auto badConst = app::buildCardLibrary("[]", "{\"sets\":{}}");
  ASSERT_FALSE(badConst.has_value());
  EXPECT_EQ(badConst.error().message, R"(константы: нет поля "sets_rotated")");
}
