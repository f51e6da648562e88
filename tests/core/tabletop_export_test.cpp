/*
 * Checks the export of a deck to a JSON save: card and sheet numbers, image addresses, tags, the
 * side script and the signed script for a card pool. card() builds the records, and exported()
 * runs writeTabletopDeck with the shared kOptions and parses the text back. The pool test works
 * from outside the exporter: it reads the code back with readDeckCode and verifies the signature
 * with libsodium.
 */
#include "decks/tabletop_export.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <regex>
#include <sstream>

#include "decks/deck_formats.h"

using namespace zyrk::core;

namespace {

// Only set 1000 has its own image path and only set 20 a suffix, so the tests can tell whether
// each applies to its own set alone.
const Json kOptions = Json::parse(R"({
  "path": "https://cards.example/tts/",
  "set_path": {"1000": "https://addon.example/"},
  "suffix": {"20": "_v2"},
  "sets": {"10": "Set10", "20": "Set20", "30": "Set30", "40": "Set40", "1000": "Addon"},
  "rarity": {"1": "Common"},
  "color": {"1": "Red"},
  "creature_types": {"0": "Creature"},
  "root_base": {"SaveName": "", "ObjectStates": []},
  "deck_base": {"Name": "Deck", "GUID": "", "Transform": {"posX": 0}},
  "card_base": {"Name": "Card", "GUID": "", "Tags": []},
  "custom_view": {"FaceURL": "", "BackURL": "", "NumWidth": 10, "NumHeight": 7}
})");

// The id joins set and number: set 10, number 7 gives "10007". Numbers must stay below 1000 or the
// id would run into the next set. Even numbers are elite, which the tags check for card 70 relies
// on.
CardRecord card(int setId, int number, int rarity = 1) {
  CardRecord r;
  r.id = std::to_string(setId * 1000 + number);
  r.name = "Карта " + std::to_string(number);
  r.setId = setId;
  r.number = number;
  r.rarity = rarity;
  r.color = 1;
  r.cost = 3;
  r.elite = number % 2 == 0;
  return r;
}

// Stands in for the random source and ignores its argument. The count is static, so it runs on
// across tests and repeated calls give different values: 0, then 3635791. The remainder keeps them
// below 0xFFFFFF, so they fit in six hex digits.
std::uint32_t counter(std::uint32_t) {
  static std::uint32_t next = 0;
  return (next++ * 2654435761u) % 16777215;
}

Json exported(const TabletopDeck& deck) {
  auto text = writeTabletopDeck(deck, kOptions, counter);
  EXPECT_TRUE(text.has_value());
  return text ? Json::parse(*text) : Json();
}

}  // namespace

// A sheet holds 69 cards. The sheet number is set * 10 + (number - 1) / 69, and the card id is
// sheet * 100 plus the place on the sheet. For set 1000, number 139: 138 / 69 = 2, sheet 10002,
// place 0, id 1000200.
TEST(TabletopExport, CardIdsAndSheets) {
  const struct {
    int set, number, cardId, sheet;
  } cases[] = {{10, 1, 10000, 100},
               {10, 69, 10068, 100},
               {10, 70, 10100, 101},
               {20, 5, 20004, 200},
               {1000, 139, 1000200, 10002}};
  for (const auto& c : cases) {
    EXPECT_EQ(tabletopCardId(c.set, c.number), c.cardId) << c.number;
    EXPECT_EQ(tabletopSheetNumber(c.set, c.number), c.sheet) << c.number;
  }
}

TEST(TabletopExport, MainCardsWithoutSide) {
  const CardRecord a = card(10, 1), b = card(10, 70, 5);
  const Json root = exported({.main = {&a, &b}, .description = "Констрактед"});
  ASSERT_EQ(root["ObjectStates"].size(), 1u);
  EXPECT_EQ(root.begin().key(), "SaveName");  // template members first, in their order
  const Json& deck = root["ObjectStates"][0];
  EXPECT_EQ(deck["Name"], "Deck");
  EXPECT_EQ(deck["Description"], "Констрактед");
  EXPECT_EQ(deck["LuaScript"], "");
  EXPECT_EQ(deck["DeckIDs"], Json::parse("[10000, 10100]"));
  ASSERT_EQ(deck["CustomDeck"].size(), 2u);
  EXPECT_EQ(deck["CustomDeck"]["100"]["FaceURL"], "https://cards.example/tts/10-1.jpg");
  // The file name counts sheets from 1, while the key counts from 0: key 101 is the second sheet
  // of set 10.
  EXPECT_EQ(deck["CustomDeck"]["101"]["FaceURL"], "https://cards.example/tts/10-2.jpg");
  EXPECT_EQ(deck["CustomDeck"]["101"]["BackURL"], "https://cards.example/tts/back.jpg");
  EXPECT_EQ(deck["CustomDeck"]["101"]["NumWidth"], 10);
  EXPECT_TRUE(std::regex_match(deck["GUID"].get<std::string>(), std::regex("[0-9a-f]{6}")));

  const Json& second = deck["ContainedObjects"][1];
  EXPECT_EQ(second["Name"], "Card");
  EXPECT_EQ(second["CardID"], 10100);
  EXPECT_EQ(second["Nickname"], "Карта 70");
  // Rarity 5 and creature type 0's set tag are looked up; missing entries are null.
  EXPECT_EQ(second["Tags"],
            Json::parse(R"(["Card", null, "Red", "Set10", "Creature", "Cost_3", "Elite_true", "Uniq_false"])"));
  // A contained card lists just its own sheet, while the deck lists the sheets of all its cards.
  EXPECT_EQ(second["CustomDeck"].size(), 1u);
  EXPECT_EQ(second["CustomDeck"]["101"]["FaceURL"], "https://cards.example/tts/10-2.jpg");
  EXPECT_NE(second["GUID"], deck["ContainedObjects"][0]["GUID"]);
}

TEST(TabletopExport, SideCardsFirstWithTheSideScript) {
  const CardRecord a = card(10, 1), b = card(10, 70), side = card(20, 5), addon = card(1000, 3);
  // Takes a copy, not a reference, because exported() returns a temporary that is gone after this
  // statement.
  const Json deck = exported({.main = {&a, &b, &addon}, .side = {&side}})["ObjectStates"][0];
  // The side card leads although it is passed after the main cards. The addon card, number 3 of
  // set 1000, is 10000 * 100 + 2.
  EXPECT_EQ(deck["DeckIDs"], Json::parse("[20004, 10000, 10100, 1000002]"));
  EXPECT_EQ(deck["ContainedObjects"][0]["Tags"].back(), "Side");
  EXPECT_NE(deck["ContainedObjects"][1]["Tags"].back(), "Side");
  EXPECT_EQ(deck["CustomDeck"]["200"]["FaceURL"], "https://cards.example/tts/20-1_v2.jpg");
  EXPECT_EQ(deck["CustomDeck"]["10000"]["FaceURL"], "https://addon.example/1000-1.jpg");
  // The set's own path applies to the face only; the back still comes from the common path.
  EXPECT_EQ(deck["CustomDeck"]["10000"]["BackURL"], "https://cards.example/tts/back.jpg");
  EXPECT_EQ(deck["LuaScript"], sideScript());
  EXPECT_NE(sideScript().find("\"Убрать сайд\""), std::string_view::npos);
}

TEST(TabletopExport, PoolLinesAndSignatureThatVerifies) {
  std::vector<CardRecord> pool;
  for (int n = 1; n <= 11; ++n) pool.push_back(card(n <= 6 ? 10 : 30, n * 7));
  std::vector<const CardRecord*> pointers;
  // Pointers are taken only once the pool is full, since push_back may move the records.
  for (const CardRecord& r : pool) pointers.push_back(&r);

  const std::string plain = *poolScript(pointers, "", kOptions);
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    std::stringstream stream(text);
    for (std::string line; std::getline(stream, line);) out.push_back(line);
    return out;
  };
  // The 11 cards give a code of 33 characters, split after 32, and each line starts with "--".
  ASSERT_EQ(lines(plain).size(), 2u);
  EXPECT_EQ(lines(plain)[0].size(), 34u);  // "--" + 32
  EXPECT_EQ(lines(plain)[1].size(), 3u);
  const DeckLists back = readDeckCode(unwrapScriptCode(plain), {10, 20, 30, 40, 1000}).value();
  ASSERT_EQ(back.main.size(), 11u);
  EXPECT_EQ(back.main[0], "10007");
  EXPECT_EQ(back.main[10], "30077");

  const std::string seedHex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
  const std::string signedScript = *poolScript(pointers, seedHex, kOptions);
  const auto all = lines(signedScript);
  // Two code lines, the mark, and four lines of 32 hex digits for the 64-byte signature.
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ(all[2], "--#sign");
  std::string hex;
  for (std::size_t i = 3; i < 7; ++i) {
    EXPECT_EQ(all[i].size(), 34u);
    hex += all[i].substr(2);
  }
  std::array<unsigned char, 32> seed{}, publicKey{};
  std::array<unsigned char, 64> secretKey{}, signature{};
  sodium_hex2bin(seed.data(), 32, seedHex.data(), seedHex.size(), nullptr, nullptr, nullptr);
  crypto_sign_seed_keypair(publicKey.data(), secretKey.data(), seed.data());
  sodium_hex2bin(signature.data(), 64, hex.data(), hex.size(), nullptr, nullptr, nullptr);
  // The signature covers the code characters alone, joined without the "--" prefixes or line
  // breaks.
  const std::string scrambled = all[0].substr(2) + all[1].substr(2);
  EXPECT_EQ(scrambled.size(), 33u);
  EXPECT_EQ(crypto_sign_verify_detached(signature.data(), reinterpret_cast<const unsigned char*>(scrambled.data()),
                                        scrambled.size(), publicKey.data()),
            0);
  // The whole block read back ignores the signature.
  EXPECT_EQ(readDeckCode(unwrapScriptCode(signedScript), {10, 20, 30, 40, 1000})->main, back.main);

  const CardRecord main = card(10, 1);
  const Json deck = exported({.main = {&main}, .pool = pointers, .signingSeed = seedHex})["ObjectStates"][0];
  // Ed25519 signatures are deterministic, so the exported script can be compared with the earlier
  // one as text.
  EXPECT_EQ(deck["LuaScript"], signedScript);
  // A seed of the wrong length is an error, but an empty pool gives an empty script even with a
  // valid seed.
  EXPECT_FALSE(poolScript(pointers, "abc", kOptions).has_value());
  EXPECT_EQ(*poolScript({}, seedHex, kOptions), "");
}
