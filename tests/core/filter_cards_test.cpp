/*
 * Checks which cards the collection screen shows, in what order and with which figures.
 * filterCards reads its choices from a Json object and its data through the pointers in
 * FilterInputs, so whatever they point at must stay alive during the call. The fixture is expanded
 * first, which makes each alternate printing a record with its own id. Owned copies and prices
 * come from a CollectionIndex, built from the collection and the same card list that is being
 * filtered. The last test covers the value lists offered for each filter section.
 */
#include "collection/filter_cards.h"

#include <gtest/gtest.h>

#include "collection/search_stems.h"
#include "stores/store_documents.h"

using namespace zyrk::core;

namespace {

// A small database: base ids with alternates, promos, classes, icons and strikes.
CardList fixtureCards() {
  // The extra members are written last, so they can add to or replace the basic ones. Members not
  // given, such as cost or life, stay absent, and the cases about missing values depend on that.
  const auto card = [](std::string id, int set, int number, std::string name, int color, Json extra = Json::object()) {
    Json c = Json::object();
    c["id"] = id;
    c["set_id"] = set;
    c["number"] = number;
    c["name"] = name;
    c["color"] = color;
    c["tokens"] = searchNeedle(searchStems(name));
    for (const auto& [key, value] : extra.items()) c[key] = value;
    return c;
  };
  Json file = Json::array({
      card("10001", 10, 1, "Ёж", 1, Json{{"alts", {"alt_2", "pf", "alt_2f"}}, {"promos", {"pf"}}, {"cost", 3}}),
      card("10015", 10, 15, "Атака-удар", 2, Json{{"class", {"Герой-воин"}}, {"icons", {{"ova", 2}}}, {"uniq", true}}),
      card("10016", 10, 16, "Еловый страж", 1, Json{{"hit", {1, 2, 3}}, {"life", 4}}),
      card("20015", 20, 15, "Жрец огня", 4, Json{{"class", {"", "Маг"}}, {"icons", {{"ova", 1}}}, {"elite", 1}}),
      card("21001", 21, 1, "Арбалетчик", 8, Json{{"alts", {"alt"}}}),
  });
  // Five cards become nine records: 10001 brings three alternates and 21001 brings one. An
  // alternate's id is the base id followed by its key, as in 10001alt_2.
  return CardList(*expandAlts(file));
}

// Keeps the order of the result, so comparing these lists checks the sorting as well as the
// selection.
std::vector<std::string> ids(const std::vector<ShownCard>& shown) {
  std::vector<std::string> out;
  for (const ShownCard& card : shown) out.push_back(card.record->id);
  return out;
}

}  // namespace

TEST(FilterCards, SelectionsAndTheirInversion) {
  const CardList cards = fixtureCards();
  const CollectionIndex collection;
  // Favourites name single printings: 21001alt is marked here, and its base card 21001 must not
  // come along with it.
  const Json favourites = Json::array({"10016", "21001alt"});
  const FilterInputs inputs{&cards, &collection, &favourites, nullptr};
  struct Case {
    const char* label;
    Json options;
    std::vector<std::string> shown;
  };
  // File order, with the alternates straight after their base card. This is also the order when no
  // sorting is chosen.
  const std::vector<std::string> all = {"10001", "10001alt_2", "10001pf", "10001alt_2f", "10015",
                                        "10016", "20015",      "21001",   "21001alt"};
  // Inversion leaves the set condition as it is and turns the others round: set 10 with colour 1
  // inverted leaves 10015, the one card of that set with another colour. The "alt" variant takes
  // in alt_2 and alt_2f, "altf" only the latter, and "promo" each printing that has a key. "ova=1"
  // needs that exact value, so 10015 with 2 is found only by plain "ova".
  const Case cases[] = {
      {"defaults", Json::object(), all},
      {"inverted with nothing selected shows nothing", Json{{"filterNot", true}}, {}},
      {"inversion keeps condition A", Json{{"filterNot", true}, {"sets", {"10"}}, {"colors", {"1"}}}, {"10015"}},
      {"sets and colours",
       Json{{"sets", {"10", "21"}}, {"colors", {"1"}}},
       {"10001", "10001alt_2", "10001pf", "10001alt_2f", "10016"}},
      {"favourites", Json{{"featuredOnly", true}}, {"10016", "21001alt"}},
      {"only base", Json{{"onlyBase", true}}, {"10001", "10015", "10016", "20015", "21001"}},
      {"variant alt", Json{{"collection_alts", {"alt"}}}, {"10001alt_2", "10001alt_2f", "21001alt"}},
      {"variant altf", Json{{"collection_alts", {"altf"}}}, {"10001alt_2f"}},
      {"promo", Json{{"collection_alts", {"promo"}}}, {"10001alt_2", "10001pf", "10001alt_2f", "21001alt"}},
      {"plain prints", Json{{"collection_alts", {""}}}, {"10001", "10015", "10016", "20015", "21001"}},
      {"heroes", Json{{"classes", {"Герой"}}}, {"10015"}},
      {"class by name, second place", Json{{"classes", {"Маг"}}}, {"20015"}},
      {"unique", Json{{"icons", {"uniq"}}}, {"10015"}},
      {"icon with value", Json{{"icons", {"ova=1"}}}, {"20015"}},
      {"icon key", Json{{"icons", {"ova"}}}, {"10015", "20015"}},
      {"elite as 1/0", Json{{"eliteness", {"1"}}}, {"20015"}},
      {"strikes and life, missing as 0", Json{{"max_hits", {"3"}}, {"lifes", {"4"}}}, {"10016"}},
      {"missing life counts as 0", Json{{"lifes", {"0"}}, {"sets", {"20"}}}, {"20015"}},
      {"cost as decimal text", Json{{"costs", {"3"}}, {"onlyBase", true}}, {"10001"}},
      {"query ё", Json{{"searchQuery", "ёж"}, {"onlyBase", true}}, {"10001"}},
      {"query е", Json{{"searchQuery", "ЕЖ"}, {"onlyBase", true}}, {"10001"}},
      {"card number", Json{{"searchQuery", "15"}}, {"10015", "20015"}},
      {"number with a leading space", Json{{"searchQuery", " 15"}}, {}},
      {"hyphenated word", Json{{"searchQuery", "атака-удар"}}, {"10015"}},
      {"stop word only", Json{{"searchQuery", "и"}, {"onlyBase", true}}, {"10001", "10015", "10016", "20015", "21001"}},
      {"prefix of a stem", Json{{"searchQuery", "жре"}}, {"20015"}},
      {"trailing space wants a whole stem", Json{{"searchQuery", "жре "}}, {}},
  };
  // The search cases rest on a few rules. A query of digits is compared with the card number, but
  // a leading space turns that off. Letter case and the difference between "ё" and "е" do not
  // matter. A query made only of stop words filters nothing out. The last word may be the start of
  // a stem until a space follows it, so "жре" finds "Жрец огня" and "жре " does not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(ids(filterCards(c.options, inputs)), c.shown);
  }
}

TEST(FilterCards, CollectionFiguresCountsAndBuckets) {
  const CardList cards = fixtureCards();
  // The empty key inside "count" and "costs" holds the figure for the printing as a whole.
  const Json collection = Json::parse(R"({"10001":{"count":{"":2},"costs":{"":50}},"10001pf":{"count":{"":3}},
                                          "10016":{"count":{"":7}},"20015":{"count":{"":0},"costs":{"":10}}})");
  const CollectionIndex index(collection, cards);
  const FilterInputs inputs{&cards, &index, nullptr, nullptr};
  // A stored count of 0 is the same as not owning the card, so 20015 drops out along with 21001,
  // which has no entry.
  const auto base = filterCards(Json{{"onlyBase", true}, {"showSelected", true}}, inputs);
  ASSERT_EQ(ids(base), (std::vector<std::string>{"10001", "10016"}));
  EXPECT_EQ(base[0].userCount, 2);
  // The total adds the alternates to the base card: 2 + 3 from 10001pf. The price stays the
  // printing's own.
  EXPECT_EQ(base[0].userTotalCount, 5);
  EXPECT_EQ(base[0].userPrice, 50);
  // Without "Суммарно" the bucket looks at the printing's own copies; with it at the total.
  EXPECT_EQ(ids(filterCards(Json{{"collection_counts", {"5"}}}, inputs)), (std::vector<std::string>{"10016"}));
  // Bucket "5" means five or more. 10001 has 2 copies of its own and enters only now, with its
  // total of 5, while 10016 has 7 either way.
  EXPECT_EQ(ids(filterCards(Json{{"collection_counts", {"5"}}, {"onlyBase", true}}, inputs)),
            (std::vector<std::string>{"10001", "10016"}));
  // A price is enough here, even with no copies: 20015 has a count of 0 and is still shown.
  EXPECT_EQ(ids(filterCards(Json{{"onlyWithCost", true}}, inputs)), (std::vector<std::string>{"10001", "20015"}));
  // Bucket "0" takes both a written zero and a missing entry.
  EXPECT_EQ(ids(filterCards(Json{{"collection_counts", {"0"}}, {"sets", {"20", "21"}}}, inputs)),
            (std::vector<std::string>{"20015", "21001", "21001alt"}));
}

namespace {

// The figures of a record read straight from the collection map, one lookup per printing id.
CollectionIndex::Figures figuresFromMap(const Json& collection, const CardRecord& record) {
  // Each level is checked before it is read, because at() throws on a missing key. A broken entry,
  // or an array where a map belongs, therefore gives 0, and a number written as 2.0 is read as 2.
  const auto total = [&collection](const std::string& id, const char* map) -> std::int64_t {
    if (!collection.contains(id) || !collection.at(id).is_object()) return 0;
    const Json& entry = collection.at(id);
    if (!entry.contains(map) || !entry.at(map).is_object() || !entry.at(map).contains("")) return 0;
    const Json& value = entry.at(map).at("");
    return value.is_number() ? value.get<std::int64_t>() : 0;
  };
  // The total starts from the record's own copies and adds one lookup for each alternate key,
  // joined to this record's id. Prices are not summed.
  CollectionIndex::Figures figures{total(record.id, "count"), 0, total(record.id, "costs")};
  figures.totalCount = figures.count;
  for (const std::string& key : record.alts) figures.totalCount += total(record.id + key, "count");
  return figures;
}

}  // namespace

TEST(FilterCards, CollectionIndexGivesTheFiguresOfTheCollectionMap) {
  const CardList cards = fixtureCards();
  // Alternates (one of them with an alternate id of its own), variants, prices, a price without
  // counts, a total written as 2.0, broken entries and an id no record has.
  const Json collection = Json::parse(R"({"10001":{"count":{"":2,"t0":1,"sign":1},"costs":{"":40,"t0":40}},
    "10001alt_2":{"count":{"":3,"t0":3}},"10001pf":{"count":{"":1},"costs":{"":300}},"10001pfalt_2":{"count":{"":4}},
    "10001alt_2f":{"count":{"":2.0}},"10015":{"count":[]},"10016":"broken","20015":{"costs":{"":15}},
    "21001alt":{"count":{"":6},"costs":{"":20}},"99999":{"count":{"":9}}})");
  const CollectionIndex index(collection, cards);
  // Compares the index with the slow direct reading for every record, alternates included.
  for (const CardRecord& record : cards.records()) {
    SCOPED_TRACE(record.id);
    const auto expected = figuresFromMap(collection, record);
    const auto figures = index.figures(record);
    EXPECT_EQ(figures.count, expected.count);
    EXPECT_EQ(figures.totalCount, expected.totalCount);
    EXPECT_EQ(figures.price, expected.price);
  }
  // Fixed numbers, so that a mistake shared by both calculations would still show. 10001 has 2 + 3
  // + 1 + 2 = 8 copies.
  EXPECT_EQ(index.figures(*cards.cardById("10001")).totalCount, 8);
  // An alternate also sums under its own id: 1 copy plus the 4 of 10001pfalt_2, an id that appears
  // in the collection but has no record.
  EXPECT_EQ(index.figures(*cards.cardById("10001pf")).totalCount, 5);

  const FilterInputs inputs{&cards, &index, nullptr, nullptr};
  // "onlyBase" hides the alternates but counts their copies for the base card. That is why 21001,
  // with none of its own, is shown for the 6 copies of 21001alt, and why 10001 reaches five or
  // more with 8. Sorting by price uses each printing's own price: 15, 20, 40, 300.
  const struct {
    const char* label;
    Json options;
    std::vector<std::string> shown;
  } cases[] = {
      {"present", Json{{"showSelected", true}}, {"10001", "10001alt_2", "10001pf", "10001alt_2f", "21001alt"}},
      {"present, summed", Json{{"showSelected", true}, {"onlyBase", true}}, {"10001", "21001"}},
      {"with a price", Json{{"onlyWithCost", true}}, {"10001", "10001pf", "20015", "21001alt"}},
      {"five or more", Json{{"collection_counts", {"5"}}}, {"21001alt"}},
      {"five or more, summed", Json{{"collection_counts", {"5"}}, {"onlyBase", true}}, {"10001", "21001"}},
      {"by price",
       Json{{"onlyWithCost", true}, {"sortOrder", "price"}, {"sortAsc", 1}},
       {"20015", "21001alt", "10001", "10001pf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto shown = filterCards(c.options, inputs);
    EXPECT_EQ(ids(shown), c.shown);
    // The figures handed out with each card must match too, not just the selection made from them.
    for (const ShownCard& card : shown) {
      const auto expected = figuresFromMap(collection, *card.record);
      EXPECT_EQ(card.userCount, expected.count) << card.record->id;
      EXPECT_EQ(card.userTotalCount, expected.totalCount) << card.record->id;
      EXPECT_EQ(card.userPrice, expected.price) << card.record->id;
    }
  }
}

TEST(FilterCards, CollectionIndexAnswersOnlyForItsOwnCardList) {
  const CardList cards = fixtureCards();
  // Equal content but separate records. The index knows only the records of the list it was built
  // with, so a lookup from this list gives 0 where the id alone would have found 7. After the card
  // list is replaced, the index has to be built again.
  const CardList other = fixtureCards();
  const Json collection = Json::parse(R"({"10016":{"count":{"":7},"costs":{"":3}}})");
  const CollectionIndex index(collection, cards);
  EXPECT_EQ(index.figures(*cards.cardById("10016")).count, 7);
  EXPECT_EQ(index.figures(*other.cardById("10016")).count, 0);
  EXPECT_EQ(CollectionIndex().figures(*cards.cardById("10016")).price, 0);
  // Without an index the pass sees an empty collection.
  const FilterInputs inputs{&cards, nullptr, nullptr, nullptr};
  EXPECT_TRUE(filterCards(Json{{"showSelected", true}}, inputs).empty());
}

TEST(FilterCards, Orders) {
  const CardList cards = fixtureCards();
  const Json collection = Json::parse(R"({"10015":{"count":{},"costs":{"":30}},"21001":{"count":{},"costs":{"":10}}})");
  const CollectionIndex index(collection, cards);
  const FilterInputs inputs{&cards, &index, nullptr, nullptr};
  // Base cards only, which leaves five to order. 1 sorts upwards and -1 downwards.
  const auto sorted = [&](const char* order, int s) {
    return ids(filterCards(Json{{"sortOrder", order}, {"sortAsc", s}, {"onlyBase", true}}, inputs));
  };
  EXPECT_EQ(sorted("num", -1), (std::vector<std::string>{"21001", "20015", "10016", "10015", "10001"}));
  // Russian collation: "Ё" sorts with "Е" (Ёж before Еловый), both before "Ж".
  EXPECT_EQ(sorted("name", 1), (std::vector<std::string>{"21001", "10015", "10001", "10016", "20015"}));
  EXPECT_EQ(sorted("name", -1), (std::vector<std::string>{"20015", "10016", "10001", "10015", "21001"}));
  // Cards without a price come last in both directions and keep their file order, so the two
  // results are not mirror images.
  EXPECT_EQ(sorted("price", 1), (std::vector<std::string>{"21001", "10015", "10001", "10016", "20015"}));
  EXPECT_EQ(sorted("price", -1), (std::vector<std::string>{"10015", "21001", "10001", "10016", "20015"}));
  // Set 21 has no statistics: first in both directions; weights: set 21 has a table.
  const auto motd = sorted("motd", 1);
  EXPECT_EQ(motd.front(), "21001");
  EXPECT_EQ(sorted("motd", -1).front(), "21001");
  // An order name that is not known gives the list order and is no error.
  EXPECT_EQ(sorted("unknown", 1), (std::vector<std::string>{"10001", "10015", "10016", "20015", "21001"}));
}

TEST(FilterCards, PoolModeShowsTheCopiesNotInTheDeck) {
  const CardList cards = fixtureCards();
  const CollectionIndex collection;
  const std::vector<std::string> deck = {"10016", "missing"};
  const FilterInputs inputs{&cards, &collection, nullptr, &deck};
  // The pool holds two copies of 10016 and the deck uses one, so one is left to show. Ids with no
  // record, in the pool or in the deck, are skipped.
  const Json options{{"useCardPool", true}, {"cardPool", {"10016", "10016", "20015", "nope"}}};
  EXPECT_EQ(ids(filterCards(options, inputs)), (std::vector<std::string>{"10016", "20015"}));
}

TEST(FilterValueLists, SectionsInScreenOrder) {
  const CardList cards = fixtureCards();
  // The keys are deliberately out of order, so the expected lists show which sections are sorted
  // and which keep the written order.
  const CardConstants constants = *CardConstants::fromJson(Json::parse(R"({"sets":{"20":"Б","10":"А","21":"В"},
    "sets_rotated":[],"rarities":{"2":"Необычная","1":"Частая"},"colors":{"1":"Горы","2":"Леса"},
    "eliteness":{"0":"Рядовая","1":"Элитная"},"alternatives":{"pf":"Промо-фольга","alt":"Альт"},"user_alternatives":[],
    "creature_types":{"1":"Воин"},"collection_counts":{"0":"Нет","5":"5+","1":"1"},"orders":{},"art_suffix":{},
    "icons":{"uniq":"Уникальная","ova=1":"Опыт 1","ova":"Опыт"},"tag_colors":{},"tts_options":{}})"));
  const Json lists = filterValueLists(cards, constants);
  // Comparing the dumped text checks the order of the pairs as well as their content. The counts
  // run from high to low.
  EXPECT_EQ(lists["collection_counts"].dump(), R"([["5","5+"],["1","1"],["0","Нет"]])");
  // The plain printing at the front and "promo" at the end are added by the code, as the constants
  // have neither.
  EXPECT_EQ(lists["collection_alts"].dump(),
            R"([["","Обычная"],["pf","Промо-фольга"],["alt","Альт"],["promo","Промо"]])");
  EXPECT_EQ(lists["sets"].dump(), R"([["21","В"],["20","Б"],["10","А"]])");
  EXPECT_EQ(lists["rarities"].dump(), R"([["1","Частая"],["2","Необычная"]])");
  EXPECT_EQ(lists["eliteness"].dump(), R"([["1","Элитная"],["0","Рядовая"]])");
  // Costs and strikes have no table in the constants and are gathered from the cards. Cards
  // without the member add the 0, and the strikes 1, 2, 3 of 10016 count as 3.
  EXPECT_EQ(lists["costs"].dump(), R"([["3","3"],["0","0"]])");
  EXPECT_EQ(lists["max_hits"].dump(), R"([["3","3"],["0","0"]])");
  EXPECT_EQ(lists["icons"].dump(), R"([["uniq","Уникальная"],["ova=1","Опыт 1"],["ova","Опыт"]])");
  // A hyphenated class is offered whole and by its first part, so "Герой-воин" gives two entries.
  // "Маг" is found although it stands second in its card's list.
  EXPECT_EQ(lists["classes"].dump(),
            R"([["","Без класса"],["Герой","Герой"],["Герой-воин","Герой-воин"],["Маг","Маг"]])");
}
