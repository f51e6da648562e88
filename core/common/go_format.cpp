/*
 * Formats text by Go's rules for quoting and for printf-style verbs. goSprintf walks the pattern
 * once, taking arguments from left to right, and hands text under %q to goQuote. Problems with an
 * argument or verb never raise an error; they are written into the result as "%!" marks.
 */
#include "common/go_format.h"

#include <unicode/uchar.h>

#include "common/utf8.h"

namespace zyrk::core {

namespace {

// Go's unicode.IsPrint: letters, marks, numbers, punctuation, symbols and the ASCII space.
bool isPrintable(char32_t c) {
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_UPPERCASE_LETTER:
    case U_LOWERCASE_LETTER:
    case U_TITLECASE_LETTER:
    case U_MODIFIER_LETTER:
    case U_OTHER_LETTER:
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
    case U_MATH_SYMBOL:
    case U_CURRENCY_SYMBOL:
    case U_MODIFIER_SYMBOL:
    case U_OTHER_SYMBOL: return true;
    default: return false;
  }
}

// Writes exactly the given number of digits, highest first, zero-padded: 10 with 2 digits gives
// "0a".
void appendHex(std::string& out, std::uint32_t value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

std::string goQuote(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const auto decoded = decodeUtf8(text, i);
    if (!decoded) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(text[start]), 2);
      // Resuming at the very next byte gives a broken sequence one \x escape for each byte that
      // does not decode.
      i = start + 1;
      continue;
    }
    const char32_t c = *decoded;
    // Each continue goes on to the next character of the while loop, past the printable test
    // below, which would copy quotes and backslashes unescaped.
    switch (c) {
      case U'"': out += "\\\""; continue;
      case U'\\': out += "\\\\"; continue;
      case U'\a': out += "\\a"; continue;
      case U'\b': out += "\\b"; continue;
      case U'\f': out += "\\f"; continue;
      case U'\n': out += "\\n"; continue;
      case U'\r': out += "\\r"; continue;
      case U'\t': out += "\\t"; continue;
      case U'\v': out += "\\v"; continue;
      default: break;
    }
    if (isPrintable(c)) {
      out.append(text.substr(start, i - start));
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      appendHex(out, c, 2);
    } else if (c < 0x10000) {
      out += "\\u";
      appendHex(out, c, 4);
    } else {
      out += "\\U";
      appendHex(out, c, 8);
    }
  }
  out += '"';
  return out;
}

std::string goSprintf(std::string_view pattern, const std::vector<FormatArg>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A percent sign that ends the pattern has no verb and is copied as it is.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    const char verb = pattern[++i];
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next >= args.size()) {
      out += std::string("%!") + verb + "(MISSING)";
      continue;
    }
    // The argument is used up even when the verb turns out to be unknown. Flags and widths are not
    // parsed: "%5d" takes 5 as the verb and gives "%!5(BADVERB)d".
    const FormatArg& arg = args[next++];
    const auto* text = std::get_if<std::string>(&arg);
    const auto* number = std::get_if<std::int64_t>(&arg);
    switch (verb) {
      // A FormatArg holds either text or a number, so when one pointer is null the other can be
      // dereferenced. The number 7 under %q gives "%!q(int=7)".
      case 'q': out += text ? goQuote(*text) : std::string("%!q(int=") + std::to_string(*number) + ")"; break;
      case 's':
      case 'w':
      case 'v': out += text ? *text : std::to_string(*number); break;
      case 'd': out += number ? std::to_string(*number) : "%!d(string=" + *text + ")"; break;
      default: out += std::string("%!") + verb + "(BADVERB)"; break;
    }
  }
  return out;
}

}  // namespace zyrk::core
