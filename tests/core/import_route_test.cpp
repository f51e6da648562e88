#include "shell/import_route.h"

#include <gtest/gtest.h>

using namespace zyrk::core::import_route;

namespace {

constexpr char kSite[] = "https://decks.example/";

TEST(ImportRoute, FilesGoByTheCaseSensitiveEndOfTheirName) {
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
    const char* text;
    FileKind kind;
  } withText[] = {
      {"журнал.vlkd", R"({"picks":[]})", FileKind::DraftLog}, {"журнал.vlkd", "\n  {не JSON", FileKind::DraftLog},
      {"колода.vlkd", "2 Рыцарь\n1 Маг", FileKind::Deck},     {"колода.vlkd", "", FileKind::Deck},
      {"tts.json", R"({"ObjectStates":[]})", FileKind::Deck}, {"турнир.vlkl", "[[]]", FileKind::Limited},
  };
  for (const auto& c : withText) EXPECT_EQ(fileKind(c.name, c.text), c.kind) << c.name << " " << c.text;
  EXPECT_EQ(nameBeforeDot("Мой список.txt"), "Мой список");
  EXPECT_EQ(nameBeforeDot("a.b.json"), "a");
}

TEST(ImportRoute, PastedTextAndDeepLinks) {
  struct Case {
    const char* label;
    Route route;
    Route::Kind kind;
    const char* url;
    const char* name;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"a deck code", pasteRoute("#abc", kSite), Route::Kind::Import, "", "", "#abc"},
      {"script lines", pasteRoute("--nop\n--#sign", kSite), Route::Kind::Import, "", "", "--nop\n--#sign"},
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.route.kind, c.kind);
    EXPECT_EQ(c.route.url, c.url);
    EXPECT_EQ(c.route.name, c.name);
    EXPECT_EQ(c.route.text, c.text);
  }
}

}  // namespace
