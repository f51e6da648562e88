#include "collection/search_stems.h"

#include <gtest/gtest.h>

#include <set>

using namespace zyrk::core;

namespace {
std::string needleOf(std::string_view query) {
  return searchNeedle(searchStems(query));
}
}  // namespace

TEST(SearchStems, StopWordsAreTheFixedList) {
  const std::set<std::string_view> unique(STOP_WORDS.begin(), STOP_WORDS.end());
  EXPECT_EQ(unique.size(), 137u);
  EXPECT_EQ(STOP_WORDS.front(), "x");
  EXPECT_EQ(STOP_WORDS.back(), "всю");
  for (const char* word : {"не", "на", "по", "при", "через", "когда", "только", "между", "перед", "всегда", "нельзя",
                           "может", "будет", "всего", "три"}) {
    SCOPED_TRACE(word);
    EXPECT_FALSE(unique.contains(word));
    EXPECT_TRUE(stemWord(word).has_value());
  }
}

TEST(SearchStems, QueriesThatMustFindTheSameCards) {
  const std::pair<const char*, const char*> same[] = {
      {"Огонь", "огонь"},
      {"ОГОНЬ", "огонь"},  // Cyrillic capitals, not only ASCII
      {"ёж", "еж"},
      {"Ёж ёлка ёрш", "еж елка ерш"},
      {"удар,", "удар"},
      {"(удар)!", "удар"},
      {"удар; {огонь}", "удар огонь"},
      {"a_b=c", "abc"},
      {"удар и огонь", "удар огонь"},  // stop words vanish
  };
  for (const auto& [a, b] : same) {
    SCOPED_TRACE(std::string(a) + " | " + b);
    EXPECT_EQ(searchStems(a), searchStems(b));
  }
}

TEST(SearchStems, NeedlesForTheEdgeCases) {
  const std::string fire = *stemWord("огнем");
  struct Case {
    const char* query;
    std::string needle;
  };
  const Case cases[] = {
      {"", " "},   // one empty word
      {"и", " "},  // only a stop word: every card matches
      {"и в со", " "},
      {"15", " 15"},
      {" 15", "  15"},                             // leading white space leaves an empty word
      {"огонь ", " " + *stemWord("огонь") + " "},  // trailing space asks for a whole stem
      {"атака-удар", " атака-удар"},               // the hyphen stays and the word is one (no vowel ending removed)
      {"#огнем", " #" + fire},
      {"#яд", " #яд"},  // four characters or fewer stay as they are
      {"#огнём", " #" + fire},
      {"#нибудь", " #"},      // the rest is a stop word
      {"Abc 42", " abc 42"},  // Latin words and digits stay
      {"тролль\t\n  маг", " " + *stemWord("тролль") + " " + *stemWord("маг")},
      {"удар\u00a0огонь", " " + *stemWord("удар") + " " + *stemWord("огонь")},  // no-break space splits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(needleOf(c.query), c.needle);
  }
}

TEST(SearchStems, StemsComeFromTheRussianStemmerWithTheOverride) {
  EXPECT_EQ(stemWord("и"), std::nullopt);
  EXPECT_EQ(stemWord("огонь"), "огон");
  EXPECT_EQ(stemWord("атаки"), "атак");
  EXPECT_EQ(stemWord("разящ"), "разя");  // the override row
  EXPECT_EQ(stemWord("разящая"), "разя");
  EXPECT_EQ(stemWord(""), "");
  EXPECT_EQ(stemWord("15"), "15");
}
