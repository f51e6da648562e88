/*
 * Converts C++ values to and from JSON, and names their TypeScript types, through one Traits
 * specialization per kind of type. tsType, read and write are thin entry points that look up
 * Traits<T>; containers and records recurse into the Traits of their parts. A reader returns an
 * empty optional on success and an Error otherwise. Vectors, keyed objects and records put the
 * index or field name in front of an inner error, so the final text leads to the bad value.
 */
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/error.h"
#include "common/go_format.h"
#include "common/js_json.h"
#include "common/json_read.h"

// The page protocol's types: records declared once with their members, read from JSON with
// every member's type checked, written to JSON, and described as TypeScript types so that a
// test can compare them with the page's protocol file.
namespace zyrk::app::protocol {

using core::Error;
using core::Json;

// An operation that completes later (a dialog, the thread pool): called once with the result.
template <class T>
using Done = std::function<void(std::expected<T, Error>)>;

// A record member that may be left out: not written when empty ("name?: T" on the page).
template <class T>
struct Omittable : std::optional<T> {
  using std::optional<T>::optional;
  using std::optional<T>::operator=;
};

// A text that is one of a fixed list: Tag::kValues. Reading refuses any other text.
template <class Tag>
struct Choice {
  std::string value;
  // The first listed text is the default, so Tag::kValues needs at least one entry and its order
  // matters: a record field of this type holds that text when the JSON leaves it out.
  Choice() : value(Tag::kValues[0]) {}
  // Neither converting constructor compares the text with the list; only reading from JSON does,
  // so host code has to pass a listed value.
  Choice(std::string text) : value(std::move(text)) {}
  Choice(const char* text) : value(text) {}
  bool operator==(const Choice&) const = default;
};

// Records list their members once: ZYRK_RECORD(Type, member, member, ...).
#define ZYRK_RECORD_VISIT(member) visit(#member, value.member);
// Generates two visitMembers overloads and the isRecord marker. For members x and y the visitor is
// called with "x" and value.x, then "y" and value.y, so the listed order is also the order of
// reading, writing and description. The functions are found by argument-dependent lookup, so the
// macro belongs in the namespace of Type, outside a class. The const overload serves write().
#define ZYRK_RECORD(Type, ...)                                                \
  template <class Visit>                                                      \
  void visitMembers(Type& value, Visit&& visit) {                             \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(ZYRK_RECORD_VISIT, __VA_ARGS__)) \
  }                                                                           \
  template <class Visit>                                                      \
  void visitMembers(const Type& value, Visit&& visit) {                       \
    NLOHMANN_JSON_EXPAND(NLOHMANN_JSON_PASTE(ZYRK_RECORD_VISIT, __VA_ARGS__)) \
  }                                                                           \
  inline constexpr bool isRecord(const Type*) {                               \
    return true;                                                              \
  }

// A pointer is enough for the test, so no T is built. A type derived from a record satisfies it
// too through pointer conversion, and visitMembers then sees only the base's members unless the
// derived type is declared with the macro itself.
template <class T>
concept Record = requires(const T* p) {
  { isRecord(p) } -> std::same_as<bool>;
};

// JSON text from the page, refused past the nesting limit.
inline std::expected<Json, Error> parseJson(std::string_view text) {
  return core::readJson(text);
}

// Left undefined on purpose of the lookup: a type with no specialization below stops the build
// instead of being read or written in some default way.
template <class T>
struct Traits;

template <class T>
std::string tsType() {
  return Traits<T>::ts();
}

// Starts from a value-initialized T, which therefore must be default constructible; that is where
// the defaults of missing record members come from. On failure the partly filled value is dropped.
template <class T>
std::expected<T, Error> read(const Json& value) {
  T out{};
  if (auto error = Traits<T>::read(value, out)) return std::unexpected(*error);
  return out;
}

template <class T>
Json write(const T& value) {
  return Traits<T>::write(value);
}

namespace detail {
inline Error expected(const char* what) {
  return core::errorf("ожидается %s", what);
}
// A type in parentheses where a suffix would bind to only part of it: "T | null", but not one
// object type "{ ... }" as a whole.
inline std::string grouped(const std::string& ts) {
  // A text without a space is a single token such as string or number[], and a suffix binds to all
  // of it.
  if (ts.find(' ') == std::string::npos) return ts;
  // Looks for the brace that closes the first one. In "{ a: string; }" it is at index 13 of 14
  // characters, so the text is returned as it is; in "{ a: string; } | null" it is at 13 of 21, so
  // parentheses are needed.
  if (ts.front() == '{') {
    int depth = 0;
    std::size_t end = 0;
    for (; end < ts.size(); ++end) {
      depth += ts[end] == '{' ? 1 : ts[end] == '}' ? -1 : 0;
      if (depth == 0) break;
    }
    if (end + 1 == ts.size()) return ts;
  }
  return "(" + ts + ")";
}
}  // namespace detail

template <>
struct Traits<bool> {
  static std::string ts() { return "boolean"; }
  static std::optional<Error> read(const Json& j, bool& out) {
    if (!j.is_boolean()) return detail::expected("логическое значение");
    out = j.get<bool>();
    return std::nullopt;
  }
  static Json write(bool v) { return v; }
};

// Whole numbers are checked against the target's range before narrowing.
template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Traits<T> {
  static std::string ts() { return "number"; }
  static std::optional<Error> read(const Json& j, T& out) {
    // is_number_integer() is true for unsigned values as well, so this case must come first; a
    // value above the int64 range would otherwise be read as signed. For an 8-bit unsigned T, 300
    // is over 255 and is refused.
    if (j.is_number_unsigned()) {
      const auto v = j.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
        return detail::expected("целое в допустимых пределах");
      out = static_cast<T>(v);
      return std::nullopt;
    }
    if (j.is_number_integer()) {
      const auto v = j.get<std::int64_t>();
      // The upper bound is tested only for positive v, because a negative one cast to unsigned
      // becomes huge. The minimum of an unsigned T is 0, so -1 is refused there; for an 8-bit
      // signed T, -128 passes and -129 does not.
      if (v < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (v > 0 && static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
        return detail::expected("целое в допустимых пределах");
      out = static_cast<T>(v);
      return std::nullopt;
    }
    // A number held as floating point ends here too, even if its value is whole.
    return detail::expected("целое число");
  }
  static Json write(T v) { return v; }
};

template <>
struct Traits<double> {
  static std::string ts() { return "number"; }
  static std::optional<Error> read(const Json& j, double& out) {
    // Integers are accepted as well and converted; beyond 2^53 a double may not hold them exactly.
    if (!j.is_number()) return detail::expected("число");
    out = j.get<double>();
    return std::nullopt;
  }
  static Json write(double v) { return v; }
};

template <>
struct Traits<std::string> {
  static std::string ts() { return "string"; }
  static std::optional<Error> read(const Json& j, std::string& out) {
    if (!j.is_string()) return detail::expected("строка");
    out = j.get<std::string>();
    return std::nullopt;
  }
  static Json write(const std::string& v) { return v; }
};

// Any JSON: documents the page hands over as they are.
template <>
struct Traits<Json> {
  static std::string ts() { return "unknown"; }
  static std::optional<Error> read(const Json& j, Json& out) {
    // Accepts everything, null included, so inside a variant this type has to be the last
    // alternative or the later ones are not tried.
    out = j;
    return std::nullopt;
  }
  static Json write(const Json& v) { return v; }
};

template <class Tag>
struct Traits<Choice<Tag>> {
  static std::string ts() {
    std::string out;
    for (const char* value : Tag::kValues) out += std::string(out.empty() ? "" : " | ") + '"' + value + '"';
    return out;
  }
  static std::optional<Error> read(const Json& j, Choice<Tag>& out) {
    // The comparison is exact, including case. A value that is not a string gets the same error as
    // an unlisted text.
    if (j.is_string()) {
      for (const char* value : Tag::kValues) {
        if (j.get<std::string>() == value) {
          out.value = value;
          return std::nullopt;
        }
      }
    }
    return core::errorf("ожидается одно из: %s", ts());
  }
  static Json write(const Choice<Tag>& v) { return v.value; }
};

template <class T>
struct Traits<std::optional<T>> {
  static std::string ts() { return tsType<T>() + " | null"; }
  static std::optional<Error> read(const Json& j, std::optional<T>& out) {
    if (j.is_null()) {
      out.reset();
      return std::nullopt;
    }
    // Read into a local first, so out keeps its old value when the inner read fails.
    T value{};
    if (auto error = Traits<T>::read(j, value)) return error;
    out = std::move(value);
    return std::nullopt;
  }
  // An empty value is written as null, so the key stays in the record; Omittable is the way to
  // leave the key out.
  static Json write(const std::optional<T>& v) { return v ? Traits<T>::write(*v) : Json(); }
};

template <class T>
struct Traits<std::vector<T>> {
  // The element type "number | null" becomes "(number | null)[]"; without grouping the brackets
  // would apply to null alone.
  static std::string ts() { return detail::grouped(tsType<T>()) + "[]"; }
  static std::optional<Error> read(const Json& j, std::vector<T>& out) {
    if (!j.is_array()) return detail::expected("массив");
    out.clear();
    out.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      T value{};
      // The index counts from zero, and inner errors nest: a bad field in the third item is
      // reported as element 2, then the field, then the reason.
      if (auto error = Traits<T>::read(j[i], value)) return core::errorf("элемент %d: %s", i, error->message);
      out.push_back(std::move(value));
    }
    return std::nullopt;
  }
  static Json write(const std::vector<T>& v) {
    Json out = Json::array();
    for (const T& item : v) out.push_back(Traits<T>::write(item));
    return out;
  }
};

// Objects keyed by text (ids, groups), in the JavaScript key order of core::Json.
template <class T>
struct Traits<std::vector<std::pair<std::string, T>>> {
  // More specialized than the plain vector case, so a vector of string-keyed pairs becomes an
  // object and not an array of pairs.
  static std::string ts() { return "Record<string, " + tsType<T>() + ">"; }
  static std::optional<Error> read(const Json& j, std::vector<std::pair<std::string, T>>& out) {
    if (!j.is_object()) return detail::expected("объект");
    out.clear();
    for (const auto& [key, item] : j.items()) {
      T value{};
      if (auto error = Traits<T>::read(item, value)) return core::errorf("поле %q: %s", key, error->message);
      out.emplace_back(key, std::move(value));
    }
    return std::nullopt;
  }
  static Json write(const std::vector<std::pair<std::string, T>>& v) {
    Json out = Json::object();
    // Assignment by key means that a key repeated in the vector is written once, with its last
    // value.
    for (const auto& [key, item] : v) out[key] = Traits<T>::write(item);
    return out;
  }
};

template <class... T>
struct Traits<std::tuple<T...>> {
  static std::string ts() {
    std::string out;
    ((out += (out.empty() ? "" : ", ") + tsType<T>()), ...);
    return "[" + out + "]";
  }
  static std::optional<Error> read(const Json& j, std::tuple<T...>& out) {
    // The length must match exactly; extra items are refused just as missing ones are.
    if (!j.is_array() || j.size() != sizeof...(T)) return core::errorf("ожидается массив из %d", sizeof...(T));
    std::optional<Error> error;
    std::size_t i = 0;
    // The comma fold goes through the items left to right. Once error is set, the conditional
    // skips the remaining reads, so the first failure is the one returned.
    std::apply(
        [&](auto&... item) {
          ((error = error ? error : Traits<std::decay_t<decltype(item)>>::read(j[i++], item)), ...);
        },
        out);
    return error;
  }
  static Json write(const std::tuple<T...>& v) {
    Json out = Json::array();
    std::apply([&](const auto&... item) { (out.push_back(Traits<std::decay_t<decltype(item)>>::write(item)), ...); },
               v);
    return out;
  }
};

template <class... T>
struct Traits<std::variant<T...>> {
  static std::string ts() {
    std::string out;
    ((out += (out.empty() ? "" : " | ") + tsType<T>()), ...);
    return out;
  }
  // Tries the alternatives in declared order and keeps the first that reads, so order carries
  // meaning: with double before int, 5 is stored as a double. A record does not fail on missing
  // members, so an earlier record alternative can take an object meant for a later one. The
  // separate errors are dropped and the whole type is named instead.
  static std::optional<Error> read(const Json& j, std::variant<T...>& out) {
    bool matched = false;
    (
        [&] {
          // This return leaves only the lambda of one alternative; the fold still calls the
          // others, which stop here at once.
          if (matched) return;
          T value{};
          if (!Traits<T>::read(j, value)) {
            out = std::move(value);
            matched = true;
          }
        }(),
        ...);
    return matched ? std::nullopt : std::optional(core::errorf("ожидается %s", ts()));
  }
  static Json write(const std::variant<T...>& v) {
    return std::visit([](const auto& item) { return Traits<std::decay_t<decltype(item)>>::write(item); }, v);
  }
};

// Omittable derives from std::optional but does not match its Traits specialization. Only the
// record code below unwraps it through Inner, so it works as a direct member of a record and not
// inside a vector.
template <class T>
struct IsOmittable : std::false_type {};
template <class T>
struct IsOmittable<Omittable<T>> : std::true_type {
  using Inner = T;
};

// A record: an object with its declared members; a missing member keeps its default value.
template <Record T>
struct Traits<T> {
  static std::string ts() {
    std::string out;
    // The probe only gives visitMembers something to walk; its values are not used. The
    // description expands nested records in place, so a record must not contain itself, even
    // through a vector.
    T probe{};
    visitMembers(probe, [&out](const char* name, auto& member) {
      using M = std::decay_t<decltype(member)>;
      if constexpr (IsOmittable<M>::value) {
        out += std::string(" ") + name + "?: " + tsType<typename IsOmittable<M>::Inner>() + ";";
      } else {
        out += std::string(" ") + name + ": " + tsType<M>() + ";";
      }
    });
    return "{" + out + " }";
  }
  static std::optional<Error> read(const Json& j, T& out) {
    if (!j.is_object()) return detail::expected("объект");
    std::optional<Error> error;
    visitMembers(out, [&](const char* name, auto& member) {
      using M = std::decay_t<decltype(member)>;
      // visitMembers cannot be stopped midway, so after the first failure the remaining members
      // return at once and that error is kept.
      if (error) return;
      const auto it = j.find(name);
      // Only declared names are looked up, so unknown keys in the object are ignored.
      if (it == j.end()) return;
      if constexpr (IsOmittable<M>::value) {
        // Read as the inner type, so an explicit null is refused unless the inner type accepts
        // null; leaving the key out is how the page says "empty".
        typename IsOmittable<M>::Inner value{};
        if (auto failed = Traits<typename IsOmittable<M>::Inner>::read(*it, value)) {
          error = core::errorf("поле %q: %s", name, failed->message);
        } else {
          member = std::move(value);
        }
      } else if (auto failed = Traits<M>::read(*it, member)) {
        error = core::errorf("поле %q: %s", name, failed->message);
      }
    });
    return error;
  }
  static Json write(const T& value) {
    Json out = Json::object();
    visitMembers(value, [&out](const char* name, const auto& member) {
      using M = std::decay_t<decltype(member)>;
      if constexpr (IsOmittable<M>::value) {
        if (member) out[name] = Traits<typename IsOmittable<M>::Inner>::write(*member);
      } else {
        out[name] = Traits<M>::write(member);
      }
    });
    return out;
  }
};

// An event the host raises for the page: its name and payload type, declared once.
template <class T>
struct Event {
  // A borrowed pointer: it has to point at text that outlives the event, such as a string literal.
  const char* name;
  using Payload = T;
};

}  // namespace zyrk::app::protocol
