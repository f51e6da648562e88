#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zyrk::core {

// Words dropped from queries and card texts alike.
extern const std::array<std::string_view, 137> STOP_WORDS;
// Stems replaced after stemming.
extern const std::array<std::pair<std::string_view, std::string_view>, 1> STEM_OVERRIDES;

// One word to its stem, or nothing for a stop word. The word is expected lower-cased.
std::optional<std::string> stemWord(std::string_view word);

// A query (or a card's text) to its stems, in order: lower-cased, "ё" folded, punctuation
// deleted, split at white space ("#" words keep their mark).
std::vector<std::string> searchStems(std::string_view query);

// The needle the stems of a query are searched with in a card's tokens: " " + stems joined
// with single spaces.
std::string searchNeedle(const std::vector<std::string>& stems);

}  // namespace zyrk::core
