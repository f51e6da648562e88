#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/error.h"

namespace zyrk::core {

// Go's strconv.Quote: double quotes, backslash escapes for quotes, backslashes and every
// character that is not printable; invalid UTF-8 bytes become \xNN.
std::string goQuote(std::string_view text);

using FormatArg = std::variant<std::string, std::int64_t>;

// Printf-style formatting with the verbs the messages use: %q (quoted text), %s and %w
// (text, or an error's message), %d (a whole number), %% (a percent sign). An argument that is
// missing or of the wrong kind is written the way Go marks it ("%!d(MISSING)" and the like).
std::string goSprintf(std::string_view pattern, const std::vector<FormatArg>& args);

namespace detail {
inline FormatArg toFormatArg(const Error& e) {
  return e.message;
}
inline FormatArg toFormatArg(std::string_view s) {
  return std::string(s);
}
inline FormatArg toFormatArg(const std::string& s) {
  return s;
}
inline FormatArg toFormatArg(const char* s) {
  return std::string(s);
}
template <std::integral N>
FormatArg toFormatArg(N n) {
  return static_cast<std::int64_t>(n);
}
}  // namespace detail

template <class... Args>
std::string textf(std::string_view pattern, const Args&... args) {
  return goSprintf(pattern, {detail::toFormatArg(args)...});
}

// The one way errors are built: errorf("стор %q: невалидный JSON", name).
template <class... Args>
Error errorf(std::string_view pattern, const Args&... args) {
  return Error{goSprintf(pattern, {detail::toFormatArg(args)...})};
}

}  // namespace zyrk::core
