#include "collection/collection_files.h"

#include <gtest/gtest.h>

using namespace zyrk::core;

TEST(CollectionText, ReadsAndWritesTheLineForm) {
  Json collection = Json::object();
  EXPECT_TRUE(readCollectionText("10015 3 t1:1 = 150 t1:150", collection, 1).has_value());
  EXPECT_EQ(collection.dump(), R"({"10015":{"count":{"":3,"t1":1},"costs":{"":150,"t1":150}}})");
  EXPECT_EQ(writeCollectionText(collection), "10015 3 t1:1 = 150 t1:150");

  // A variant price with no total price is written after "= 0" and reads back the same.
  Json variantPriced = Json::parse(R"({"20001alt":{"count":{"":1,"sign":1},"costs":{"":0,"sign":200}}})");
  const std::string text = writeCollectionText(variantPriced);
  EXPECT_EQ(text, "20001alt 1 sign:1 = 0 sign:200");
  Json back = Json::object();
  EXPECT_TRUE(readCollectionText(text, back, 1).has_value());
  EXPECT_EQ(back["20001alt"]["count"], variantPriced["20001alt"]["count"]);

  // Entries with total 0 are written; prices only for variants with copies.
  EXPECT_EQ(writeCollectionText(Json::parse(R"({"1":{"count":{}},"2":{"count":{"":2,"t0":0},"costs":{"":0,"t0":5}}})")),
            "1 0\n2 2 t0:0");
}

TEST(CollectionText, AddingSubtractingAndSkippedLines) {
  Json collection = Json::parse(R"({"10001":{"count":{"":2,"t0":1},"costs":{"":150}}})");
  EXPECT_TRUE(
      readCollectionText("\n  10001 1\r\n# a comment\n\nbad-id 3\n10002 many\n10003abc_1 2 t0:x\r\n", collection, 1)
          .has_value());
  EXPECT_EQ(collection["10001"].dump(), R"({"count":{"":3,"t0":1},"costs":{"":0}})");  // prices reset
  EXPECT_EQ(collection["10003abc_1"]["count"].dump(), R"({"":2,"t0":0})");
  EXPECT_FALSE(collection.contains("10002"));

  EXPECT_TRUE(readCollectionText("10001 5 t0:1\n10004 -2", collection, -1).has_value());
  EXPECT_EQ(collection["10001"]["count"].dump(), R"({"":0})");  // below zero stops at 0; t0 gone
  EXPECT_EQ(collection["10004"]["count"][""], 2);               // -(-2)
  dropEmptyEntries(collection);
  EXPECT_FALSE(collection.contains("10001"));
  EXPECT_TRUE(collection.contains("10004"));
  EXPECT_TRUE(collection.contains("10003abc_1"));  // it still has copies

  Json fresh = Json::object();
  EXPECT_TRUE(readCollectionText("30001 -4", fresh, 1).has_value());
  EXPECT_EQ(fresh["30001"]["count"][""], 0);  // a new entry's total is not below 0
}

TEST(CollectionExports, CsvAndFavourites) {
  const CardList cards(*expandAlts(Json::parse(R"([
    {"id":"10015","name":"Ёжик \"колючий\"","set_id":10,"number":15,"rarity":2,"alts":["alt_2"]},
    {"id":"20001","name":"Ёлка","set_id":20,"number":1,"rarity":1,"alts":[]}])")));
  const CardConstants constants = *CardConstants::fromJson(Json::parse(R"({"sets":{"10":"Пробуждение","20":"Туман"},
    "sets_rotated":[],"rarities":{"1":"Частая","2":"Необычная"},"colors":{},"eliteness":{},
    "alternatives":{"alt_2":"Вторая альтернативная"},"user_alternatives":[],"creature_types":{},"collection_counts":{},
    "orders":{},"art_suffix":{},"icons":{},"tag_colors":{},"tts_options":{}})"));
  const Json collection = Json::parse(R"({"10015alt_2":{"count":{"":2}},"10015":{"count":{"":0}},
    "20001":{"count":{"":1,"t0":2}},"99999":{"count":{"":1}}})");
  EXPECT_EQ(writeCollectionCsv(collection, cards, constants),
            "set_name;card_num;card_name;rarity;alt;count\n"
            "\"Туман\";1;\"Ёлка\";\"Частая\";\"\";1\n"
            "\"Пробуждение\";15;\"Ёжик \"колючий\"\";\"Необычная\";\"Вторая альтернативная\";2");
  EXPECT_EQ(writeFavouritesList(collection, Json::parse(R"(["20001","10015alt_2","10015"])"), cards),
            "0 Ежик \"колючий\"\n3 Елка");
  EXPECT_EQ(writeFavouritesList(collection, Json::parse(R"(["10015alt_2"])"), cards), "");
}

TEST(CollectionText, VariantCountsReachAnEntryWhetherItIsThereOrNot) {
  struct Case {
    const char* label;
    const char* before;
    int sign;
    const char* after;
  };
  const Case cases[] = {
      {"added to a counted card", R"({"10002":{"count":{"":1}}})", 1,
       R"({"10002":{"count":{"":2,"t0":1},"costs":{"":0}}})"},
      {"taken from a counted card", R"({"10002":{"count":{"":1}}})", -1,
       R"({"10002":{"count":{"":0},"costs":{"":0}}})"},
      {"taken from a card with that variant", R"({"10002":{"count":{"":3,"t0":2},"costs":{"":5}}})", -1,
       R"({"10002":{"count":{"":2,"t0":1},"costs":{"":0}}})"},
      {"added to an absent card", R"({"10001":{"count":{"":1}}})", 1,
       R"({"10001":{"count":{"":1}},"10002":{"count":{"":1,"t0":1},"costs":{"":0}}})"},
      {"taken from an absent card", "{}", -1, R"({"10002":{"count":{"":0,"t0":-1},"costs":{"":0}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Json collection = Json::parse(c.before);
    EXPECT_TRUE(readCollectionText("10002 1 t0:1", collection, c.sign).has_value());
    EXPECT_EQ(collection.dump(), c.after);
  }
}

TEST(CollectionText, NewEntriesTakeTheirJavaScriptPlaceAmongTheOldOnes) {
  Json collection = Json::parse(R"({"20":{"count":{"":1}},"40":{"count":{"":1}},"10x":{"count":{"":1}}})");
  EXPECT_TRUE(readCollectionText("50 1\n30b 1\n10 1\n40 2\n30 1\n5a 1\n30b 1\n20 0", collection, 1).has_value());
  std::vector<std::string> ids;
  for (const auto& [id, entry] : collection.items()) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{"10", "20", "30", "40", "50", "10x", "30b", "5a"}));
  EXPECT_EQ(collection["30b"]["count"][""], 2);
  EXPECT_EQ(collection["40"]["count"][""], 3);

  // Many ids in falling order, and ids that are not numbers, end up in the same order as when
  // they come in rising order.
  std::string falling, rising;
  for (int i = 2000; i >= 1; --i) falling += std::to_string(i) + " 1\n" + std::to_string(i) + "z 1\n";
  for (int i = 1; i <= 2000; ++i) rising += std::to_string(i) + " 1\n";
  for (int i = 2000; i >= 1; --i) rising += std::to_string(i) + "z 1\n";
  Json fromFalling = Json::object(), fromRising = Json::object();
  EXPECT_TRUE(readCollectionText(falling, fromFalling, 1).has_value());
  EXPECT_TRUE(readCollectionText(rising, fromRising, 1).has_value());
  EXPECT_EQ(fromFalling.dump(), fromRising.dump());
  EXPECT_EQ(fromFalling.size(), 4000u);
  EXPECT_EQ(fromFalling.begin().key(), "1");
}

TEST(CollectionText, AnEntryHoldsABoundedNumberOfVariants) {
  std::string line = "10001 1";
  for (std::size_t i = 0; i < 2 * kMaxCollectionVariants; ++i) line += " v" + std::to_string(i) + ":1";
  line += " v0:5 =";
  for (std::size_t i = 0; i < 2 * kMaxCollectionVariants; ++i) line += " v" + std::to_string(i) + ":9";
  Json collection = Json::object();
  EXPECT_TRUE(readCollectionText(line, collection, 1).has_value());
  const Json& count = collection["10001"]["count"];
  EXPECT_EQ(count.size(), kMaxCollectionVariants);
  EXPECT_EQ(count.at("v0"), 5);  // a repeated variant keeps its place and its last count
  EXPECT_FALSE(count.contains("v" + std::to_string(kMaxCollectionVariants - 1)));
  EXPECT_EQ(collection["10001"]["costs"].size(), kMaxCollectionVariants);

  // Further lines add to the variants the entry has, and no new ones once it is full.
  EXPECT_TRUE(readCollectionText("10001 1 v1:2 w:1\n10001 1 v2:-1", collection, 1).has_value());
  EXPECT_EQ(count.at("v1"), 3);
  EXPECT_FALSE(count.contains("w"));
  EXPECT_FALSE(count.contains("v2"));
  EXPECT_TRUE(readCollectionText("10001 1 w:1", collection, 1).has_value());
  EXPECT_EQ(count.at("w"), 1);
}

TEST(CollectionText, CountsBeyondTheNumberRangeStayAtItsEnd) {
  Json collection = Json::parse(R"({"1":{"count":{"":9223372036854775807,"t0":1e300,"t1":"x"}}})");
  EXPECT_TRUE(readCollectionText("1 9223372036854775807 t0:9223372036854775807 t1:2", collection, 1).has_value());
  EXPECT_EQ(collection["1"]["count"].dump(), R"({"":9223372036854775807,"t0":9223372036854775807,"t1":2})");
}

TEST(CollectionText, DroppingEmptyEntriesKeepsTheOrderOfTheOthers) {
  Json collection = Json::parse(R"({"1":{"count":{"":0}},"2":{"count":{"":1}},"3":5,"4":{"count":{"":0,"t0":2}},
    "5":{},"6":{"count":{"":0,"t0":0}},"7x":{"count":{"":3}},"8y":{"count":[1]}})");
  dropEmptyEntries(collection);
  EXPECT_EQ(collection.dump(), R"({"2":{"count":{"":1}},"4":{"count":{"":0,"t0":2}},"7x":{"count":{"":3}}})");
}

TEST(CollectionText, AFileOfMoreLinesThanTheBoundIsRefusedWithTheCollectionLeftAsItWas) {
  Json collection = Json::object();
  ASSERT_TRUE(readCollectionText("10001 2", collection, 1).has_value());
  const Json before = collection;
  std::string comments;
  for (std::size_t i = 1; i < kMaxCollectionLines; ++i) comments += "\n#";
  // At the bound: read. One line more (blank lines inside count): refused, nothing changed.
  ASSERT_TRUE(readCollectionText("10001 1" + comments, collection, 1).has_value());
  EXPECT_EQ(collection["10001"]["count"][""], 3);
  collection = before;
  for (const std::string& text : {"10001 1" + comments + "\n10002 1", "10001 1\n" + comments + "\n10002 1"}) {
    const auto read = readCollectionText(text, collection, 1);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, "Коллекция не загружена: в файле больше 1000000 строк.");
    EXPECT_EQ(collection, before);
  }
  // White space around the whole text is not counted.
  EXPECT_TRUE(readCollectionText("\n\n10001 1" + comments + "\n\n", collection, -1).has_value());
}

TEST(CollectionText, AFileThatIsNoCollectionIsRefusedAndTheCollectionKept) {
  Json collection = Json::object();
  ASSERT_TRUE(readCollectionText("10001 2", collection, 1).has_value());
  const Json before = collection;
  const struct {
    const char* name;
    std::string text;
    const char* reason;
  } refused[] = {
      {"a draft log", R"({"version":1,"seat":0,"method":"motd","picks":[{"round":0,"pick":0}]})",
       "Коллекция не загружена: это журнал драфта, а не коллекция."},
      {"an empty file", "", "Коллекция не загружена: в файле нет ни одной строки коллекции."},
      {"comments only", "# моя коллекция\n\n", "Коллекция не загружена: в файле нет ни одной строки коллекции."},
      {"another kind of file", "3 Огненный дракон\n2 Ледяной страж",
       "Коллекция не загружена: в файле нет ни одной строки коллекции."},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    const auto read = readCollectionFile(c.text, collection, 1);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, c.reason);
    EXPECT_EQ(collection, before);
  }
  const auto read = readCollectionFile("# моя коллекция\n10002 1\nне строка", collection, 1);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, 1u);
}
