/*
 * Renders decks to an HTML page and checks the text by exact search or by regular expressions that
 * pull out captions, footers and the first cells of card rows. The type selects the layout:
 * several numbered decks, one deck with its side, or one deck with the side hidden. One shared
 * deck with repeated and unknown card ids feeds the layout tests, and the last test fills the
 * fields with markup characters to check the escaping.
 */
#include "decks/print_page.h"

#include <gtest/gtest.h>

#include <regex>

using namespace zyrk::core;

namespace {

CardList cards() {
  return CardList(*expandAlts(Json::parse(R"([
    {"id":"10001","name":"Ёж <малый>","set_id":10,"number":1,"cost":2,"color":1,"alts":[]},
    {"id":"10002","name":"Волк","set_id":10,"number":2,"cost":5,"color":2,"alts":[]}])")));
}

// Returns capture group 1 of every match in page order, so a pattern needs at least one group.
std::vector<std::string> matches(const std::string& html, const std::string& pattern) {
  std::vector<std::string> out;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1]);
  return out;
}

// A caption is the header cell that follows the empty cell with the column width. The pattern
// accepts any whole percentage because the width differs between layouts.
std::vector<std::string> captions(const std::string& html) {
  return matches(html, R"(<th style="width:\d+%"></th><th>([^<]*)</th>)");
}
std::vector<std::string> footers(const std::string& html) {
  return matches(html, R"(<tfoot><tr><td colspan="2">([^<]*)</td>)");
}

// The four main entries make two rows: the copies of 10001 share one, and `missing` is not in the
// card list. Of the two side entries `gone` is unknown too.
const PrintedDeck kDeck{{"10001", "10002", "10001", "missing"}, {"10002", "gone"}};

}  // namespace

TEST(PrintPage, SeveralDecksNumberedInChoiceOrder) {
  const CardList list = cards();
  const std::string html =
      printPage({.title = "Кубок", .type = "1"}, {std::nullopt, kDeck, PrintedDeck{{"10002"}, {}}}, list);
  EXPECT_NE(html.find("<title>Распечатать список колод Кубок</title>"), std::string::npos);
  EXPECT_EQ(captions(html), (std::vector<std::string>{"Колода № 1", "Колода № 2"}));
  // The missing card counts in the footer but has no row; the side is not printed.
  EXPECT_EQ(footers(html), (std::vector<std::string>{"Всего карт в колоде: 4", "Всего карт в колоде: 1"}));
  EXPECT_EQ(matches(html, R"(<tr><td>(\d+)</td><td>)"), (std::vector<std::string>{"1", "2", "1"}));
  EXPECT_NE(html.find("<th style=\"width:10%\">"), std::string::npos);
  EXPECT_EQ(html.find("missing"), std::string::npos);
}

TEST(PrintPage, OneDeckWithItsSideOrTheSideHidden) {
  const CardList list = cards();
  const std::string open = printPage({.title = "Т", .type = "2"}, {kDeck, std::nullopt, std::nullopt}, list);
  EXPECT_NE(open.find("<title>Распечатать колоду Т</title>"), std::string::npos);
  EXPECT_EQ(captions(open), (std::vector<std::string>{"Колода", "Сайд"}));
  EXPECT_EQ(footers(open), (std::vector<std::string>{"Всего карт в колоде: 4", "Всего карт в сайде: 2"}));
  EXPECT_NE(open.find("<th style=\"width:15%\">"), std::string::npos);

  const std::string hidden = printPage({.type = "3"}, {kDeck, std::nullopt, std::nullopt}, list);
  EXPECT_EQ(footers(hidden), (std::vector<std::string>{"Всего карт в колоде: 4", "Всего карт в сайде: [Скрыто]"}));
  EXPECT_NE(hidden.find("<tbody><tr><td colspan=\"2\">[Скрыто]</td></tr></tbody>"), std::string::npos);
  EXPECT_EQ(matches(hidden, R"(<tr><td>(\d+)</td><td>)"), (std::vector<std::string>{"1", "2"}));  // main only

  // A single deck comes from the first choice alone: kDeck in second place is not printed and both
  // totals are 0.
  const std::string none = printPage({.type = "2"}, {std::nullopt, kDeck, std::nullopt}, list);
  EXPECT_EQ(footers(none), (std::vector<std::string>{"Всего карт в колоде: 0", "Всего карт в сайде: 0"}));
}

TEST(PrintPage, EveryInsertedTextIsEscaped) {
  const CardList list = cards();
  const std::string html = printPage({.title = "<b>Кубок</b> & Ко",
                                      .date = "2026-12-15",
                                      .surname = "О'Нил",
                                      .name = "<script>",
                                      .city = "\"Тверь\"",
                                      .type = "2"},
                                     {kDeck}, list);
  // The page itself uses neither of these tags, so a hit could only come from inserted text.
  EXPECT_EQ(html.find("<b>"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_NE(html.find("<h1>&lt;b&gt;Кубок&lt;/b&gt; &amp; Ко</h1>"), std::string::npos);
  EXPECT_NE(html.find("<td>&lt;script&gt;</td>"), std::string::npos);
  EXPECT_NE(html.find("О&#39;Нил"), std::string::npos);
  EXPECT_NE(html.find("&quot;Тверь&quot;"), std::string::npos);
  EXPECT_NE(html.find("Ёж &lt;малый&gt;"), std::string::npos);
  EXPECT_NE(html.find("<td>Дата:</td><td>2026-12-15</td>"), std::string::npos);
  // The entity belongs to the page's own text, so it must come through unescaped.
  EXPECT_NE(html.find("Подпись&nbsp;игрока:"), std::string::npos);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
}
