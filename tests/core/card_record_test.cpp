#include "cards/card_record.h"

#include <gtest/gtest.h>

#include <limits>

#include "cards/card_constants.h"

using namespace zyrk::core;

namespace {

const char* kConstants = R"({
  "sets": {"30": "Пламя", "10": "Пробуждение", "20": "Туман"},
  "sets_rotated": ["10"], "rarities": {"1": "Частая"}, "colors": {"1": "Горы"},
  "eliteness": {"0": "Рядовая", "1": "Элитная"}, "alternatives": {"": "Всего", "alt": "Альт"},
  "user_alternatives": ["sign"], "creature_types": {"1": "Воин"}, "collection_counts": {"0": "Нет"},
  "orders": {"num": "По номеру", "name": "По названию"},
  "art_suffix": {"f": "", "altf": "alt"}, "icons": {"uniq": "Уникальная"}, "tag_colors": {"index-0": "#fff"},
  "tts_options": {"path": "x"}
})";

CardConstants constants() {
  return *CardConstants::fromJson(Json::parse(kConstants));
}

std::vector<CardRecord> expand(const char* cards) {
  return *expandAlts(Json::parse(cards));
}

}  // namespace

TEST(ExpandAlts, EachAlternateBecomesItsOwnRecordAfterItsBase) {
  const auto records = expand(R"([
    {"id": "10015", "name": "Ёж", "set_id": 10, "number": 15, "alts": ["alt", "pf"], "promos": ["pf"],
     "ban": {"pf": true}, "prints": {"t0": "Первый"}, "extra": [1]},
    {"id": "10016", "name": "Волк", "set_id": 10, "number": 16, "alts": []}
  ])");
  ASSERT_EQ(records.size(), 4u);
  struct Expect {
    const char* id;
    const char* alt;
    std::optional<std::string> altto;
    bool promo;
    std::optional<bool> ban;
  };
  const Expect expected[] = {{"10015", "", std::nullopt, false, false},
                             {"10015alt", "alt", "10015", false, false},
                             {"10015pf", "pf", "10015", true, true},
                             {"10016", "", std::nullopt, false, std::nullopt}};
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(records[i].id, expected[i].id);
    EXPECT_EQ(records[i].alt, expected[i].alt);
    EXPECT_EQ(records[i].altto, expected[i].altto);
    EXPECT_EQ(records[i].promo, expected[i].promo);
    EXPECT_EQ(records[i].ban, expected[i].ban);
  }
  EXPECT_EQ(records[2].name, "Ёж");  // alternates share the base's members
}

TEST(ExpandAlts, WithoutABanMapTheBaseHasNoBanAndAlternatesAreNotBanned) {
  const auto records = expand(R"([{"id": "20001", "set_id": 20, "number": 1, "alts": ["f"]}])");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_FALSE(records[0].ban.has_value());
  EXPECT_FALSE(recordToJson(records[0]).contains("ban"));
  EXPECT_EQ(records[1].ban, false);
}

TEST(ExpandAlts, FlagsReadAsTruthValuesWhetherBooleanOrNumber) {
  const auto records = expand(R"([
    {"id": "1", "elite": 1, "uniq": 0, "horde": true, "alts": []},
    {"id": "2", "elite": false, "uniq": true, "horde": 0},
    {"id": "3", "hit": [1, 2, 3], "life": 4, "class": ["", "Герой-маг"], "icons": {"ova": 2}}
  ])");
  ASSERT_EQ(records.size(), 3u);  // a card without "alts" has no alternates
  EXPECT_TRUE(records[0].elite);
  EXPECT_FALSE(records[0].uniq);
  EXPECT_TRUE(records[0].horde);
  EXPECT_FALSE(records[1].elite);
  EXPECT_TRUE(records[1].uniq);
  EXPECT_FALSE(records[1].horde);
  EXPECT_FALSE(records[0].hit.has_value());
  EXPECT_EQ(records[2].hit, (std::array<int, 3>{1, 2, 3}));
  EXPECT_EQ(records[2].life, 4);
  EXPECT_EQ(records[2].move, 0);
  EXPECT_EQ(records[2].classes, (std::vector<std::string>{"", "Герой-маг"}));
  EXPECT_EQ(records[2].icons, (std::vector<std::pair<std::string, double>>{{"ova", 2.0}}));
}

TEST(ExpandAlts, NumbersOutsideTheIntRangeAreHeldAtItsEnds) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  const auto records = expand(R"([
    {"id": "1", "cost": 1e300, "number": -1e300, "set_id": 3000000000, "life": 2.9, "move": -2.9,
     "hit": [1e20, -1e20, 18446744073709551615], "color": "5"}
  ])");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].cost, kMax);
  EXPECT_EQ(records[0].number, kMin);
  EXPECT_EQ(records[0].setId, kMax);
  EXPECT_EQ(records[0].life, 2);
  EXPECT_EQ(records[0].move, -2);
  EXPECT_EQ(records[0].hit, (std::array<int, 3>{kMax, kMin, kMax}));
  EXPECT_EQ(records[0].color, 0);
}

TEST(ExpandAlts, RejectsFilesThatAreNotCardLists) {
  EXPECT_FALSE(expandAlts(Json::parse(R"({"id": "1"})")).has_value());
  const auto notObject = expandAlts(Json::parse(R"([{"id": "1"}, 5])"));
  ASSERT_FALSE(notObject.has_value());
  EXPECT_EQ(notObject.error().message, "карты: элемент 1 не объект");
}

TEST(RecordToJson, KeepsTheFileOrderAndAddsTheExpansionMembers) {
  const auto records = expand(R"([{"id": "10015", "name": "Ёж", "ban": {"": true, "alt": false}, "alts": ["alt"],
                                   "prints": {"t1": "Второй", "t0": "Первый"}, "zz": null}])");
  EXPECT_EQ(
      recordToJson(records[0]).dump(),
      R"({"id":"10015","name":"Ёж","ban":true,"alts":["alt"],"prints":{"t1":"Второй","t0":"Первый"},"zz":null,"alt":"","altto":null})");
  EXPECT_EQ(
      recordToJson(records[1]).dump(),
      R"({"id":"10015alt","name":"Ёж","ban":false,"alts":["alt"],"prints":{},"zz":null,"altto":"10015","alt":"alt","promo":false})");
}

TEST(PicturePath, FollowsSuffixAndFormatRules) {
  const auto records = expand(R"([
    {"id": "10015", "set_id": 10, "number": 15, "alts": ["pf", "f", "altf"]},
    {"id": "30007", "set_id": 30, "number": 7, "fmt": "png", "alts": ["alt"]}
  ])");
  const CardConstants c = constants();
  const std::pair<std::size_t, const char*> cases[] = {
      {0, "cards/10/15.jpg"},     // base
      {1, "cards/10/15pf.jpg"},   // no suffix entry: the key itself
      {2, "cards/10/15.jpg"},     // empty suffix: the base picture
      {3, "cards/10/15alt.jpg"},  // suffix of another art
      {4, "cards/30/7.png"},      // fmt
      {5, "cards/30/7alt.png"},
  };
  for (const auto& [index, path] : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(picturePath(records[index], c), path);
  }
}

TEST(CardList, LooksUpByIdWithTheLaterRecordWinning) {
  auto records =
      expand(R"([{"id": "1", "name": "первый", "alts": ["alt"]}, {"id": "2"}, {"id": "1", "name": "второй"}])");
  const CardList list(std::move(records));
  ASSERT_NE(list.cardById("1"), nullptr);
  EXPECT_EQ(list.cardById("1")->name, "второй");
  EXPECT_EQ(list.cardById("1alt")->name, "первый");
  EXPECT_EQ(list.cardById("3"), nullptr);
  const std::vector<std::string> ids = {"2", "missing", "1alt"};
  const auto found = list.cardById(ids);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0]->id, "2");
  EXPECT_EQ(found[1], nullptr);
  EXPECT_EQ(found[2]->id, "1alt");
}

TEST(SplitCardId, SeparatesBaseDigitsFromTheAlternateKey) {
  EXPECT_EQ(splitCardId("10015alt_2"), (std::pair<std::string_view, std::string_view>{"10015", "alt_2"}));
  EXPECT_EQ(splitCardId("10015"), (std::pair<std::string_view, std::string_view>{"10015", ""}));
  EXPECT_EQ(splitCardId("pf"), (std::pair<std::string_view, std::string_view>{"", "pf"}));
}

TEST(CardConstants, SetsInNumericOrderAndMissingMembersNamed) {
  const CardConstants c = constants();
  ASSERT_EQ(c.sets().size(), 3u);
  EXPECT_EQ(c.sets()[0], (std::pair<int, std::string>{10, "Пробуждение"}));
  EXPECT_EQ(c.sets()[2].first, 30);
  EXPECT_TRUE(c.draftBanned().empty());
  EXPECT_EQ(c.artSuffix("f"), "");
  EXPECT_EQ(c.artSuffix("pf"), std::nullopt);

  Json broken = Json::parse(kConstants);
  broken.erase("orders");
  const auto missing = CardConstants::fromJson(broken);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, R"(константы: нет поля "orders")");

  // A set number past the int range (an addon may bring one) is refused, not thrown over.
  Json huge = Json::parse(kConstants);
  huge["sets"]["4000000000"] = "Тест";
  const auto refused = CardConstants::fromJson(huge);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, R"(константы: номер сета "4000000000" слишком велик)");
}
