#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/js_json.h"

namespace zyrk::core {

// The deepest nesting of arrays and objects a document may have. The program's own files nest
// fewer than ten levels; the limit keeps the recursive copy, comparison and output of a hostile
// document well within the stack.
inline constexpr std::size_t kMaxJsonDepth = 256;

inline constexpr std::string_view kJsonTooDeep = "слишком глубокая вложенность JSON (больше 256 уровней)";

namespace json_read_detail {

// Builds the value as the library's own parser does, but stops at the first array or object
// past the depth limit, before anything below it exists.
template <class Value>
class DepthLimitedBuilder {
 public:
  explicit DepthLimitedBuilder(Value& root) : dom(root, false) {}

  bool null() { return dom.null(); }
  bool boolean(bool value) { return dom.boolean(value); }
  bool number_integer(typename Value::number_integer_t value) { return dom.number_integer(value); }
  bool number_unsigned(typename Value::number_unsigned_t value) { return dom.number_unsigned(value); }
  bool number_float(typename Value::number_float_t value, const typename Value::string_t& text) { return dom.number_float(value, text); }
  bool string(typename Value::string_t& value) { return dom.string(value); }
  bool binary(typename Value::binary_t& value) { return dom.binary(value); }
  bool key(typename Value::string_t& value) { return dom.key(value); }
  bool start_object(std::size_t size) { return deeper() && dom.start_object(size); }
  bool end_object() {
    --depth;
    return dom.end_object();
  }
  bool start_array(std::size_t size) { return deeper() && dom.start_array(size); }
  bool end_array() {
    --depth;
    return dom.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception& error) {
    message = error.what();
    return false;
  }

  bool tooDeep = false;
  std::string message;

 private:
  bool deeper() {
    tooDeep = ++depth > kMaxJsonDepth;
    return !tooDeep;
  }

  nlohmann::detail::json_sax_dom_parser<Value> dom;
  std::size_t depth = 0;
};

}  // namespace json_read_detail

// Parses JSON text into a value with JavaScript key order. Fails with kJsonTooDeep on nesting
// past kMaxJsonDepth (the deep part is never built), or with the parser's message on a syntax
// error (its "[json.exception…] " tag dropped: "parse error at line 1, column 3: …"). Value is
// another nlohmann type where the key order must be kept as received (relay frames).
template <class Value = Json>
Result<Value> readJson(std::string_view text) {
  Value value;
  json_read_detail::DepthLimitedBuilder<Value> builder(value);
  if (Value::sax_parse(text.begin(), text.end(), &builder)) return value;
  if (builder.tooDeep) return std::unexpected(Error{std::string(kJsonTooDeep)});
  std::string_view reason = builder.message;
  if (const auto tagEnd = reason.find("] "); reason.starts_with("[json.") && tagEnd != reason.npos) {
    reason.remove_prefix(tagEnd + 2);
  }
  return std::unexpected(Error{std::string(reason.empty() ? "невалидный JSON" : reason)});
}

// readJson for a named file, the name leading the message: "user_cards.json: невалидный JSON:
// parse error at …" or "user_cards.json: слишком глубокая вложенность JSON (…)".
inline Result<Json> readJsonFile(std::string_view fileName, std::string_view text) {
  auto value = readJson(text);
  if (value) return value;
  const bool tooDeep = value.error().message == kJsonTooDeep;
  return std::unexpected(
      Error{std::string(fileName) + (tooDeep ? ": " : ": невалидный JSON: ") + value.error().message});
}

}  // namespace zyrk::core
