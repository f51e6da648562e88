/*
 * Checks the size limits on a draft file, which is a list of rounds, each a list of boosters, each
 * a list of card ids. A helper builds files of given dimensions, and limitedFileTooLarge must
 * return nothing or the exact reason for refusal. The byte length has a check of its own,
 * limitedFileTooLong, which needs only a number.
 */
#include "limited/limited_file.h"

#include <gtest/gtest.h>

using namespace zyrk::core;
using namespace zyrk::core::draft;

namespace {
// rounds × seats boosters of `cards` ids each.
Json boosters(std::size_t rounds, std::size_t seats, std::size_t cards) {
  Json file = Json::array();
  for (std::size_t r = 0; r < rounds; ++r) {
    Json round = Json::array();
    for (std::size_t s = 0; s < seats; ++s) round.push_back(Json(std::vector<std::string>(cards, "10001")));
    file.push_back(std::move(round));
  }
  return file;
}
}  // namespace

TEST(LimitedFile, FilesPastTheBoundsAreRefusedWithTheReason) {
  // Only excess counts here: null slots and values that are not lists pass. Seats count even when
  // their boosters are empty, as with the thousand seats, and a round after the first is measured
  // too.
  const struct {
    const char* label;
    Json file;
    const char* refused;  // nullptr: within the bounds
  } cases[] = {
      {"a tournament of 16 seats", boosters(4, 16, 12), nullptr},
      {"the largest boosters", boosters(4, 16, kMaxLimitedBoosterCards), nullptr},
      {"a saved file with a free slot", Json::parse(R"([[["1"],["2"]],null,[["3"],["4"]],null])"), nullptr},
      {"no structure at all", Json::parse(R"({"a":1})"), nullptr},
      {"entries that are not lists", Json::parse(R"([1,"x",[2,null]])"), nullptr},
      {"five rounds", boosters(5, 2, 1), "Файл драфта не прочитан: в нём больше 4 раундов."},
      {"a thousand seats", boosters(1, 1000, 0), "Файл драфта не прочитан: в раунде больше 16 бустеров."},
      {"17 seats", boosters(1, 17, 12), "Файл драфта не прочитан: в раунде больше 16 бустеров."},
      {"a large second round", Json::array({boosters(1, 2, 1)[0], boosters(1, 100, 1)[0]}),
       "Файл драфта не прочитан: в раунде больше 16 бустеров."},
      {"a booster of 65 cards", boosters(1, 2, 65), "Файл драфта не прочитан: в бустере больше 64 карт."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto refused = limitedFileTooLarge(c.file);
    if (!c.refused) {
      EXPECT_FALSE(refused.has_value());
    } else {
      ASSERT_TRUE(refused.has_value());
      EXPECT_EQ(refused->message, c.refused);
    }
  }
  // The limit itself is still accepted; one byte more is refused.
  EXPECT_FALSE(limitedFileTooLong(kMaxLimitedFileBytes).has_value());
  const auto tooLong = limitedFileTooLong(kMaxLimitedFileBytes + 1);
  ASSERT_TRUE(tooLong.has_value());
  EXPECT_EQ(tooLong->message, "Файл драфта не прочитан: он больше 1024 КБ.");
}
