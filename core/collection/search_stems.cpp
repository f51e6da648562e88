/*
 * Turns text into a list of stems and joins stems into a search string. searchStems normalises the
 * text, splits it into words and passes them through stemWord, which drops stop words and stems
 * the rest; searchNeedle then joins the result. The order of steps matters: stop words and
 * overrides are compared exactly, so case and "ё" have to be folded first.
 */
#include "collection/search_stems.h"

#include <libstemmer.h>

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "common/utf8.h"

namespace zyrk::core {

// Matched before stemming, so each inflected form needs its own entry, in lower case and spelled
// with "е" for "ё".
const std::array<std::string_view, 137> STOP_WORDS = {
    "x",      "и",      "в",     "во",      "что",    "он",      "я",      "с",       "со",    "как",    "а",
    "то",     "все",    "она",   "так",     "его",    "но",      "да",     "ты",      "к",     "у",      "же",
    "вы",     "за",     "бы",    "ее",      "мне",    "было",    "вот",    "от",      "меня",  "еще",    "нет",
    "о",      "из",     "ему",   "теперь",  "даже",   "ну",      "вдруг",  "ли",      "если",  "уже",    "или",
    "ни",     "быть",   "был",   "него",    "до",     "вас",     "нибудь", "опять",   "уж",    "вам",    "ведь",
    "там",    "потом",  "себя",  "ничего",  "ей",     "они",     "тут",    "где",     "есть",  "надо",   "ней",
    "для",    "мы",     "тебя",  "их",      "чем",    "была",    "сам",    "чтоб",    "без",   "будто",  "чего",
    "раз",    "тоже",   "себе",  "под",     "ж",      "тогда",   "кто",    "этот",    "того",  "потому", "этого",
    "какой",  "совсем", "ним",   "здесь",   "этом",   "один",    "почти",  "мой",     "тем",   "чтобы",  "нее",
    "сейчас", "были",   "куда",  "зачем",   "всех",   "никогда", "можно",  "наконец", "два",   "об",     "другой",
    "хоть",   "после",  "над",   "больше",  "тот",    "эти",     "нас",    "про",     "них",   "какая",  "много",
    "разве",  "эту",    "моя",   "впрочем", "хорошо", "свою",    "этой",   "иногда",  "лучше", "чуть",   "том",
    "такой",  "им",     "более", "конечно", "всю"};

// The left side is compared with the stemmer's whole output, not with the word as typed.
const std::array<std::pair<std::string_view, std::string_view>, 1> STEM_OVERRIDES = {{
    {"разящ", "разя"},
}};

namespace {

const std::unordered_set<std::string_view>& stopWordSet() {
  static const std::unordered_set<std::string_view> set(STOP_WORDS.begin(), STOP_WORDS.end());
  return set;
}

// Snowball stemmers keep state between calls, so each thread gets its own.
sb_stemmer* russianStemmer() {
  struct Deleter {
    void operator()(sb_stemmer* s) const { sb_stemmer_delete(s); }
  };
  // Created on a thread's first call and freed when that thread ends.
  thread_local std::unique_ptr<sb_stemmer, Deleter> stemmer(sb_stemmer_new("russian", "UTF_8"));
  return stemmer.get();
}

// Every character here is ASCII, so deleting byte by byte cannot damage a multi-byte UTF-8
// character.
bool isDeleted(char c) {
  static constexpr std::string_view kDeleted = ".,/!$%^&*;:{}=_`~()";
  return kDeleted.find(c) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> stemWord(std::string_view word) {
  if (stopWordSet().contains(word)) return std::nullopt;
  sb_stemmer* stemmer = russianStemmer();
  const sb_symbol* stemmed =
      sb_stemmer_stem(stemmer, reinterpret_cast<const sb_symbol*>(word.data()), static_cast<int>(word.size()));
  // The result sits in the stemmer's own buffer, which the next call overwrites, so it is copied.
  // A null result, the library's sign of running out of memory, leaves the word unstemmed.
  std::string stem = stemmed ? std::string(reinterpret_cast<const char*>(stemmed),
                                           static_cast<std::size_t>(sb_stemmer_length(stemmer)))
                             : std::string(word);
  for (const auto& [from, to] : STEM_OVERRIDES) {
    if (stem == from) return std::string(to);
  }
  return stem;
}

std::vector<std::string> searchStems(std::string_view query) {
  std::string text = foldYo(toLower(query));
  // Deletion puts no space in place of the mark: "1/2" becomes the single word "12".
  std::erase_if(text, isDeleted);

  // Split at runs of white space; white space at either end leaves an empty word there.
  std::vector<std::string> words(1);
  bool inSpace = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const auto c = decodeUtf8(text, i);
    // A byte that does not decode is stepped over here, so the loop advances, and stays in the
    // word.
    if (!c) ++i;
    if (c && isJsSpace(*c)) {
      if (!inSpace) words.emplace_back();
      inSpace = true;
      continue;
    }
    inSpace = false;
    words.back().append(text, start, i - start);
  }

  std::vector<std::string> stems;
  stems.reserve(words.size());
  for (const std::string& word : words) {
    if (word.starts_with('#')) {
      // The count includes the "#". "#для" has 4 code points and is kept whole, though "для" is a
      // stop word; "#надо" has 5, and its stop word leaves a bare "#".
      if (codePointCount(word) <= 4) {
        stems.push_back(word);
      } else {
        // Appended rather than "#" + stem: GCC 12 at -O3 takes the insert at the front for an
        // overlapping copy (-Wrestrict, a false positive).
        std::string stem = "#";
        stem += stemWord(std::string_view(word).substr(1)).value_or("");
        stems.push_back(std::move(stem));
      }
    } else if (auto stem = stemWord(word)) {
      stems.push_back(std::move(*stem));
    }
  }
  return stems;
}

// An empty last stem, left by white space at the end of a query, ends the needle with a space:
// {"a", ""} gives " a ", while {"a"} gives " a".
std::string searchNeedle(const std::vector<std::string>& stems) {
  std::string needle = " ";
  for (std::size_t i = 0; i < stems.size(); ++i) {
    if (i) needle += ' ';
    needle += stems[i];
  }
  return needle;
}

}  // namespace zyrk::core
