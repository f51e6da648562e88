#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zyrk::core {

// Decodes the code point at text[pos] and advances pos past it; nothing (pos unchanged) for
// an invalid or truncated sequence.
std::optional<char32_t> decodeUtf8(std::string_view text, std::size_t& pos);
void appendUtf8(std::string& out, char32_t c);
// Number of code points, counting each invalid byte as one.
std::size_t codePointCount(std::string_view text);
// The first `count` code points of text (an invalid byte counts as one), never half a character.
std::string_view firstCodePoints(std::string_view text, std::size_t count);

// Lower-cases text the way JavaScript's toLowerCase does (locale-independent, full Unicode).
std::string toLower(std::string_view text);
// Folds "ё" to "е" and "Ё" to "Е".
std::string foldYo(std::string_view text);
// A byte string that orders names the way Russian readers expect (ICU collation); compare the
// keys with <.
std::string collationKey(std::string_view text);

// The white space of JavaScript's \s.
bool isJsSpace(char32_t c);

}  // namespace zyrk::core
