/*
 * Pins the text made by goQuote, errorf and textf to Go's quoting and formatting rules, including
 * the markers Go prints for wrong or absent arguments.
 */
#include "common/go_format.h"

#include <gtest/gtest.h>

using namespace zyrk::core;

TEST(GoQuote, EscapesLikeGoAndKeepsPrintableText) {
  // The input is a std::string so that a row can hold a zero byte, given with an explicit length;
  // a plain literal would end there.
  struct Case {
    std::string input;
    std::string quoted;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"user_cards.json", R"("user_cards.json")"},
      {"стор ёж", R"("стор ёж")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"line\nnext\ttab\r", R"("line\nnext\ttab\r")"},
      {"\a\b\f\v", R"("\a\b\f\v")"},
      {std::string("\x01\x7f", 2), R"("\x01\x7f")"},
      {std::string("\0", 1), R"("\x00")"},
      {"\xff\xfe", R"("\xff\xfe")"},      // invalid UTF-8 bytes
      {"\xd0", R"("\xd0")"},              // truncated sequence
      {"a\u00a0b", R"("a\u00a0b")"},      // no-break space is not printable in Go
      {"\u200b", R"("\u200b")"},          // format character
      {"\U0001F600", "\"\U0001F600\""},   // a symbol stays
      {"\U000E0001", R"("\U000e0001")"},  // language tag: not printable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(goQuote(c.input), c.quoted);
  }
}

TEST(GoSprintf, FormatsTheVerbsTheMessagesUse) {
  EXPECT_EQ(errorf("стор %q: невалидный JSON", "cards").message, R"(стор "cards": невалидный JSON)");
  // The %w verb inserts the wrapped error's message.
  EXPECT_EQ(errorf("копирование %s: %w", "a.json", Error{"нет места"}).message, "копирование a.json: нет места");
  EXPECT_EQ(textf("HTTP %d", 404), "HTTP 404");
  EXPECT_EQ(textf("100%% из %d", 3), "100% из 3");
  // A verb without an argument, or with one of the wrong type, leaves a marker in the text instead
  // of failing.
  EXPECT_EQ(textf("%q и %q", "a"), R"("a" и %!q(MISSING))");
  EXPECT_EQ(textf("%d", "x"), "%!d(string=x)");
  EXPECT_EQ(textf("конец %"), "конец %");
}
