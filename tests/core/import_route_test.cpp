/*
 * Checks how files, pasted text and deep links are turned into an import decision, and what the
 * user is told when something is refused or only partly read. Files are sorted by the end of their
 * name and, for one extension, by content as well. Pasted text and links yield a Route whose kind
 * says which of its url, name and text fields are filled. Downloads are accepted only from the
 * deck site passed in, and a route of kind Nothing carries a problem text.
 */
#include "shell/import_route.h"

#include <gtest/gtest.h>

using namespace zyrk::core::import_route;

namespace {

constexpr char kSite[] = "https://decks.example/";

TEST(ImportRoute, FilesGoByTheCaseSensitiveEndOfTheirName) {
  // The match includes the dot, so a file called just "txt" is ignored, and so are upper-case
  // endings.
  const std::vector<std::pair<const char*, FileKind>> cases = {
      {"турнир.vlkl", FileKind::Limited}, {"моя.vlkc", FileKind::Collection}, {"колода.vlkd", FileKind::Deck},
      {"Мой список.txt", FileKind::Deck}, {"deck.html", FileKind::Deck},      {"tts.json", FileKind::Deck},
      {"shot.jpg", FileKind::Picture},    {"shot.jpeg", FileKind::Picture},   {"shot.png", FileKind::Picture},
      {"deck.TXT", FileKind::Ignored},    {"shot.JPG", FileKind::Ignored},    {"archive.zip", FileKind::Ignored},
      {"txt", FileKind::Ignored},
  };
  for (const auto& [name, kind] : cases) EXPECT_EQ(fileKind(name), kind) << name;
  // A ".vlkd" is a draft log when it holds a JSON object, else a deck list as it always was.
  const struct {
    const char* name;
    // The content matters only for ".vlkd": the "tts.json" row holds a JSON object and is still a
    // deck. A log must be an object at the top level, and "picks" alone is not enough.
    const char* text;
    FileKind kind;
  } withText[] = {
      {"журнал.vlkd", R"({"version":1,"picks":[]})", FileKind::DraftLog},
      {"журнал.vlkd", "\n  {\"seat\":0,\"picks\":[{}]}", FileKind::DraftLog},
      // Only the log's fields make a log: a deck text that begins with "{" is a deck text.
      {"колода.vlkd", "\n  {не JSON", FileKind::Deck},
      {"колода.vlkd", R"({"picks":[]})", FileKind::Deck},
      {"колода.vlkd", R"([{"version":1,"picks":[]}])", FileKind::Deck},
      {"колода.vlkd", "2 Рыцарь\n1 Маг", FileKind::Deck},
      {"колода.vlkd", "", FileKind::Deck},
      {"tts.json", R"({"ObjectStates":[]})", FileKind::Deck},
      {"турнир.vlkl", "[[]]", FileKind::Limited},
  };
  for (const auto& c : withText) EXPECT_EQ(fileKind(c.name, c.text), c.kind) << c.name << " " << c.text;
  EXPECT_EQ(nameBeforeDot("Мой список.txt"), "Мой список");
  // Cuts at the first dot, unlike nameWithoutExtension below, which cuts at the last one and
  // leaves ".txt" whole because nothing would remain before the dot.
  EXPECT_EQ(nameBeforeDot("a.b.json"), "a");
  // The menu's "Загрузить колоду" drops only the last extension.
  for (const auto& [file, name] : std::vector<std::pair<std::string, std::string>>{
           {"Колода v1.2.txt", "Колода v1.2"}, {"a.b.json", "a.b"}, {"без точки", "без точки"}, {".txt", ".txt"}}) {
    EXPECT_EQ(nameWithoutExtension(file), name) << file;
  }
}

TEST(ImportRoute, PastedTextAndDeepLinks) {
  struct Case {
    const char* label;
    // The route is computed while the table is being built, so a row shows the input next to the
    // fields expected from it.
    Route route;
    Route::Kind kind;
    const char* url;
    const char* name;
    const char* text;
  };
  // A download address gets ".txt" unless it already ends so, and the file name "42.txt" serves as
  // the name when the link gives none. In a link's content ":" separates the lines. Parameters are
  // split before they are decoded, which is how "%26" can put a "&" inside the name "А&Б".
  const std::vector<Case> cases = {
      {"a deck code", pasteRoute("#abc", kSite), Route::Kind::Code, "", "", "#abc"},
      {"script lines", pasteRoute("--nop\n--#sign", kSite), Route::Kind::Code, "", "", "--nop\n--#sign"},
      {"the deck site", pasteRoute("https://decks.example/d/42", kSite), Route::Kind::Download,
       "https://decks.example/d/42.txt", "42.txt", ""},
      {"already .txt", pasteRoute("https://decks.example/d/42.txt", kSite), Route::Kind::Download,
       "https://decks.example/d/42.txt", "42.txt", ""},
      {"another site", pasteRoute("https://elsewhere.example/d/42", kSite), Route::Kind::Nothing, "", "", ""},
      {"plain words", pasteRoute("просто текст", kSite), Route::Kind::Nothing, "", "", ""},
      {"a link with content", linkRoute("drakvelzyrk://deck?name=%D0%9C%D0%BE%D1%8F&content=2 Рыцарь:1 Маг", kSite),
       Route::Kind::Import, "", "Моя", "2 Рыцарь\n1 Маг"},
      {"a link to the site", linkRoute("drakvelzyrk://deck?url=https://decks.example/d/7&name=Семь", kSite),
       Route::Kind::Download, "https://decks.example/d/7.txt", "Семь", ""},
      {"a link to another site", linkRoute("drakvelzyrk://deck?url=https://evil.example/d/7&name=x", kSite),
       Route::Kind::Nothing, "", "", ""},
      {"no parameters", linkRoute("drakvelzyrk://deck", kSite), Route::Kind::Nothing, "", "", ""},
      {"no content", linkRoute("drakvelzyrk://deck?name=x", kSite), Route::Kind::Nothing, "", "", ""},
      {"another host", linkRoute("drakvelzyrk://card?name=x&content=1", kSite), Route::Kind::Nothing, "", "", ""},
      {"not a link", linkRoute("deck", kSite), Route::Kind::Nothing, "", "", ""},
      {"a link with a code", linkRoute("drakvelzyrk://deck?name=%D0%90%26%D0%91&code=%23IAB%23%23%23QPI", kSite),
       Route::Kind::Code, "", "А&Б", "#IAB###QPI"},
      {"a code without a name", linkRoute("drakvelzyrk://deck?code=%23IAB", kSite), Route::Kind::Code, "", "", "#IAB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.route.kind, c.kind);
    EXPECT_EQ(c.route.url, c.url);
    EXPECT_EQ(c.route.name, c.name);
    EXPECT_EQ(c.route.text, c.text);
    // Whatever is refused says why.
    EXPECT_EQ(c.route.problem.empty(), c.kind != Route::Kind::Nothing) << c.route.problem;
  }
}

TEST(ImportRoute, ARefusedLinkSaysWhatIsWrongWithIt) {
  // Each refusal has its own reason, and these texts reach the user, so a change in wording must
  // be made here too. The last link exceeds the limit by the 34 characters that stand before its
  // content.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"drakvelzyrk://deck", "в ссылке нет колоды (нет параметров name и content)"},
      {"drakvelzyrk://deck?name=x", "в ссылке нет колоды (нет параметров name и content)"},
      {"drakvelzyrk://room?key=1", "ссылка ведёт не на колоду"},
      {"drakvelzyrk://deck?url=https://evil.example/d/7", "адрес колоды не на сайте колод"},
      {"drakvelzyrk://deck?name=x&code=IAB", "код колоды в ссылке не начинается с «#»"},
      {"drakvelzyrk://deck?name=x&content=" + std::string(kMaxLinkLength, 'a'), "ссылка длиннее 32768 символов"},
  };
  for (const auto& [link, problem] : cases) EXPECT_EQ(linkRoute(link, kSite).problem, problem) << link.substr(0, 60);
  // At the limit a link is still read.
  const std::string head = "drakvelzyrk://deck?name=x&content=";
  // The filler is shortened by the length of the head, so the whole link is exactly kMaxLinkLength
  // long. The limit is therefore inclusive.
  EXPECT_EQ(linkRoute(head + std::string(kMaxLinkLength - head.size(), 'a'), kSite).kind, Route::Kind::Import);
}

TEST(ImportRoute, ADeckLinkReadsBackAsTheSameNameAndCode) {
  // The names hold the characters that have a meaning in a query, such as "&", "=", "%", "#" and
  // "+", and one name is empty.
  for (const std::string name : {"Агро & контроль = 100% #1", "", "a+b c/d?e"}) {
    const std::string link = deckLink("drakvelzyrk", name, "#IAB###QPI");
    EXPECT_TRUE(link.starts_with("drakvelzyrk://deck?name=")) << link;
    // The first of these characters after "name=" must be the "&" that starts the code parameter.
    // A raw space, "#", "&" or "+" in the name would be found earlier and would break the link.
    EXPECT_EQ(link.find_first_of(" #&+", link.find("name=")), link.find("&code=")) << link;
    const Route route = linkRoute(link, kSite);
    EXPECT_EQ(route.kind, Route::Kind::Code);
    EXPECT_EQ(route.name, name);
    EXPECT_EQ(route.text, "#IAB###QPI");
  }
}

TEST(ImportRoute, ReportsNameTheUnreadLinesAndCutLongOnes) {
  EXPECT_EQ(refusal("ссылка ведёт не на колоду"), "Не удалось импортировать: ссылка ведёт не на колоду");
  // With nothing unread there is no notice at all, rather than an empty one.
  EXPECT_FALSE(unreadNotice({}).has_value());
  zyrk::core::Unread two;
  two.add("x2 Ёж");
  two.add("3  Ёж");
  // Lines are quoted exactly as they came, including the double space in the second.
  EXPECT_EQ(unreadNotice(two), "Колода загружена. Не распознано строк: 2\n«x2 Ёж»\n«3  Ёж»");
  zyrk::core::Unread many;
  for (int i = 0; i < 5; ++i) many.add("строка " + std::to_string(i));
  EXPECT_EQ(many.count, 5u);
  // The count covers all five lines, but only the first three are quoted, followed by an ellipsis
  // line.
  EXPECT_EQ(unreadNotice(many), "Колода загружена. Не распознано строк: 5\n«строка 0»\n«строка 1»\n«строка 2»\n…");
  EXPECT_EQ(emptyDeckReason({}, false), "в колоде нет ни одной карты");
  // The flag switches the wording from a deck to a deck code, and the count of unread lines is
  // added only when there are some.
  EXPECT_EQ(emptyDeckReason(many, true), "в коде колоды нет ни одной карты (не распознано строк: 5)");
  // Cut on a character's start: 61 two-byte letters keep 60 and the ellipsis.
  std::string letters;
  for (int i = 0; i < 61; ++i) letters += "ж";
  EXPECT_EQ(shortened(letters), letters.substr(0, 120) + "…");
  // The leading "a" shifts every two-byte letter to an odd offset, so byte 120 falls inside a
  // letter. The cut moves back to 119: the "a" and 59 letters.
  EXPECT_EQ(shortened("a" + letters).size(), 119u + std::string("…").size());
}

}  // namespace
