// Checks the generated sample database in build/resources: what it must contain for the rest of
// the program to be exercised, and that its pictures tell every printing apart.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtConcurrent/QtConcurrentMap>
#include <map>
#include <set>

#include "cards/card_constants.h"
#include "cards/card_record.h"
#include "collection/search_stems.h"
#include "decks/picture_hash.h"

using namespace zyrk::core;

namespace {

// Parses one file from the resources folder. An unreadable file gives a JSON null, and malformed
// text gives a discarded value because the parser runs with exceptions off. Neither is an array,
// so the is_array assertion reports both cases for the cards.
Json readJson(const char* name) {
  QFile file(QString(ZYRK_RESOURCES) + "/" + name);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = file.readAll();
  return Json::parse(bytes.begin(), bytes.end(), nullptr, false);
}

// Parses both JSON files once for the whole suite. The tests share them through static pointers
// that are valid from SetUpTestSuite to TearDownTestSuite, so a test must not change them.
class SampleDatabase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cards = new Json(readJson("data.json"));
    constants = new Json(readJson("const.json"));
  }
  static void TearDownTestSuite() {
    delete cards;
    delete constants;
  }
  static Json* cards;
  static Json* constants;
};
Json* SampleDatabase::cards = nullptr;
Json* SampleDatabase::constants = nullptr;

}  // namespace

TEST_F(SampleDatabase, HasTheSetsAndCardCountsOfTheRealDatabase) {
  ASSERT_TRUE(cards->is_array());
  ASSERT_TRUE(CardConstants::fromJson(*constants).has_value());
  // Set id to number of cards. The counts add up to the 1769 checked below.
  const std::map<int, int> expected = {{10, 200}, {20, 200}, {21, 19},  {22, 36}, {30, 199}, {40, 220},
                                       {50, 220}, {60, 220}, {70, 220}, {71, 15}, {80, 220}};
  std::map<int, int> counted;
  std::map<int, std::set<int>> rarities;
  for (const Json& card : *cards) {
    ++counted[card["set_id"].get<int>()];
    rarities[card["set_id"].get<int>()].insert(card["rarity"].get<int>());
    // The id is the decimal text of set * 1000 + number: card 7 of set 21 has to be "21007".
    EXPECT_EQ(card["id"], std::to_string(card["set_id"].get<int>() * 1000 + card["number"].get<int>()));
  }
  EXPECT_EQ(counted, expected);
  EXPECT_EQ(cards->size(), 1769u);
  int setsWithoutUltraRare = 0;
  // Counts the sets in which no card has rarity 4.
  for (const auto& [set, found] : rarities) setsWithoutUltraRare += found.contains(4) ? 0 : 1;
  EXPECT_GE(setsWithoutUltraRare, 1);
  for (const char* member : {"sets_rotated", "user_alternatives", "tts_options", "draft_banned"}) {
    EXPECT_TRUE(constants->contains(member)) << member;
  }
  for (const char* key : {"root_base", "deck_base", "card_base", "custom_view", "path", "suffix", "sets", "rarity",
                          "color", "creature_types"}) {
    EXPECT_TRUE((*constants)["tts_options"].contains(key)) << key;
  }
}

TEST_F(SampleDatabase, CoversTheCasesTheProgramHandles) {
  std::set<std::string> names, altKeys;
  int withAlts = 0, yoNames = 0, hyphenNames = 0, severalWords = 0, numericFlags = 0, booleanFlags = 0;
  int heroes = 0, noClass = 0, noHit = 0, lifeZeroOrAbsent = 0, baseBanned = 0, altBanned = 0, prints = 0, png = 0,
      promos = 0;
  for (const Json& card : *cards) {
    const std::string name = card["name"];
    EXPECT_TRUE(names.insert(name).second) << "duplicate name " << name;
    // Both cases of the letter are searched for, since the search compares UTF-8 bytes and does
    // not fold case. The comparison adds 0 or 1 to the counter.
    yoNames += name.find("ё") != std::string::npos || name.find("Ё") != std::string::npos;
    hyphenNames += name.find('-') != std::string::npos;
    severalWords += name.find(' ') != std::string::npos;
    (card["elite"].is_boolean() ? booleanFlags : numericFlags) += 1;
    for (const Json& c : card["class"]) {
      heroes += c.get<std::string>().starts_with("Герой");
      noClass += c == "";
    }
    noHit += !card.contains("hit");
    // The contains test has to come first: indexing a const JSON object with an absent key is not
    // allowed.
    lifeZeroOrAbsent += !card.contains("life") || card["life"] == 0;
    if (!card["alts"].empty()) ++withAlts;
    for (const Json& key : card["alts"]) altKeys.insert(key.get<std::string>());
    if (card.contains("ban")) {
      baseBanned += truthy(card["ban"].value("", Json(false)));
      for (const auto& [key, banned] : card["ban"].items()) altBanned += !key.empty() && truthy(banned);
    }
    prints += card.contains("prints");
    png += card.value("fmt", "") == "png";
    promos += card.contains("promos");
    // Tokens are stems, each after one space, and begin with the name's stems.
    const std::string tokens = card["tokens"];
    EXPECT_TRUE(tokens.starts_with(searchNeedle(searchStems(name)))) << name;
  }
  // Equality works both ways: a listed key that no card uses fails the test just as an unlisted
  // key does.
  EXPECT_EQ(altKeys, (std::set<std::string>{"alt", "alt_2", "f", "pf", "altf", "alt_2f", "altpf", "fpf", "altfpf", "of",
                                            "altof", "ng", "ub", "ud", "ul", "un", "b"}));
  // Accepts a share between 15 % and 25 %, which is 266 to 442 of the 1769 cards.
  EXPECT_NEAR(withAlts / 1769.0, 0.2, 0.05);
  for (int count : {yoNames, hyphenNames, severalWords, numericFlags, booleanFlags, heroes, noClass, noHit,
                    lifeZeroOrAbsent, baseBanned, altBanned, prints, png, promos}) {
    EXPECT_GT(count, 0);
  }
}

TEST_F(SampleDatabase, EveryPrintingHasAPictureThatNoOtherPictureResembles) {
  auto constantsRecord = CardConstants::fromJson(*constants);
  auto records = expandAlts(*cards);
  ASSERT_TRUE(constantsRecord && records);
  // The set keeps a path once even if records share it, so no picture is compared with itself.
  std::set<std::string> paths;
  for (const CardRecord& record : *records) paths.insert(picturePath(record, *constantsRecord));
  const QDir resources(ZYRK_RESOURCES);
  std::vector<std::string> files(paths.begin(), paths.end());

  struct Result {
    bool ok = false;
    PictureHash hash{};
  };
  // Decodes and hashes on the global thread pool. The results keep the order of files, which is
  // what lets hashes[i] be reported as files[i] below.
  const std::vector<Result> hashes = QtConcurrent::blockingMapped(files, [&](const std::string& file) {
    QImage image(resources.filePath(QString::fromStdString(file)));
    // An image that failed to load has width and height 0, so this check covers missing and
    // undecodable files as well as wrong sizes.
    if (image.width() != 496 || image.height() != 700) return Result{};
    image = image.convertToFormat(QImage::Format_RGBA8888);
    // The view is built on the image's own pixels, so image has to stay alive and unchanged until
    // the hash is computed.
    const RgbaView view{image.constBits(), image.width(), image.height(), static_cast<int>(image.bytesPerLine())};
    return Result{true, pictureHash(view, artRegion(image.width(), image.height()))};
  });
  // EXPECT instead of ASSERT, so that one run lists all the bad pictures.
  for (std::size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(hashes[i].ok) << files[i];

  // Far apart beyond the recognition's match limit of 60 bits.
  int closest = 256;
  std::pair<std::size_t, std::size_t> pair;
  // Visits each unordered pair once, n * (n - 1) / 2 comparisons: 2000 pictures would take
  // 1,999,000.
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    for (std::size_t j = i + 1; j < hashes.size(); ++j) {
      const int distance = hammingDistance(hashes[i].hash, hashes[j].hash);
      if (distance < closest) closest = distance, pair = {i, j};
    }
  }
  RecordProperty("closest_distance", closest);
  std::printf("closest pictures: %d bits apart (%s, %s)\n", closest, files[pair.first].c_str(),
              files[pair.second].c_str());
  // A distance of exactly 60 fails too, as it still lies within the match limit.
  EXPECT_GT(closest, 60) << files[pair.first] << " and " << files[pair.second];
  for (const char* back : {"back.png", "back.jpg", "back.webp", "cards/back.jpg", "cards/back.webp"}) {
    EXPECT_FALSE(QImage(resources.filePath(back)).isNull()) << back;
  }
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
