#pragma once

#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace zyrk::core {

// True for the keys a JavaScript object treats as array indices: "0" or a decimal number
// without a leading zero, below 2^32 - 1.
inline bool isArrayIndexKey(std::string_view key) {
  if (key.empty() || key.size() > 10 || (key.size() > 1 && key[0] == '0')) return false;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
  return ec == std::errc{} && end == key.data() + key.size() && value < 4294967295ULL;
}

// A JSON object map that walks its keys the way a JavaScript object does: array-index keys
// first in ascending numeric order, then every other key in insertion order. The set order,
// file orders and filter lists of the program depend on it.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct JsOrderedMap : nlohmann::ordered_map<Key, T, IgnoredLess, Allocator> {
  using Base = nlohmann::ordered_map<Key, T, IgnoredLess, Allocator>;
  using Base::Base;
  using typename Base::Container;
  using typename Base::iterator;
  using typename Base::value_type;

  template <class KeyType>
  std::pair<iterator, bool> emplace(KeyType&& key, T&& value) {
    const std::string_view name(key);
    const bool index = isArrayIndexKey(name);
    std::uint64_t number = 0;
    if (index) std::from_chars(name.data(), name.data() + name.size(), number);
    auto position = this->end();
    bool positioned = !index;
    for (auto it = this->begin(); it != this->end(); ++it) {
      if (it->first == name) return {it, false};
      if (!positioned) {
        if (!isArrayIndexKey(it->first)) {
          position = it;
          positioned = true;
          continue;
        }
        std::uint64_t other = 0;
        std::from_chars(it->first.data(), it->first.data() + it->first.size(), other);
        if (other > number) {
          position = it;
          positioned = true;
        }
      }
    }
    const auto offset = position - this->begin();
    Container::emplace_back(std::forward<KeyType>(key), std::forward<T>(value));
    // The entries have const keys and cannot be assigned: rotate the new one into place by
    // destroying and re-constructing, as ordered_map::erase does.
    if (offset + 1 < static_cast<std::ptrdiff_t>(this->size())) {
      value_type moved(std::move(this->back()));
      for (auto it = this->end() - 1; it != this->begin() + offset; --it) {
        it->~value_type();
        new (&*it) value_type(std::move(*(it - 1)));
      }
      auto slot = this->begin() + offset;
      slot->~value_type();
      new (&*slot) value_type(std::move(moved));
    }
    return {this->begin() + offset, true};
  }

  T& operator[](const Key& key) { return emplace(key, T{}).first->second; }
  template <class KeyType>
  requires(!std::is_same_v<std::remove_cvref_t<KeyType>, Key>) T& operator[](KeyType&& key) {
    return emplace(Key(std::forward<KeyType>(key)), T{}).first->second;
  }
  const T& operator[](const Key& key) const { return this->at(key); }

  std::pair<iterator, bool> insert(value_type&& entry) { return emplace(entry.first, std::move(entry.second)); }
  std::pair<iterator, bool> insert(const value_type& entry) { return emplace(entry.first, T(entry.second)); }
  template <typename InputIt>
  void insert(InputIt first, InputIt last) {
    for (auto it = first; it != last; ++it) insert(*it);
  }
};

// Every JSON value the program walks or writes uses JavaScript key order.
using Json = nlohmann::basic_json<JsOrderedMap>;

// JavaScript truthiness of a JSON value: false, 0, "", null are false.
inline bool truthy(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return false;
    case Json::value_t::boolean: return value.get<bool>();
    case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
    case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
    case Json::value_t::number_float: {
      const double d = value.get<double>();
      return d == d && d != 0.0;
    }
    case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
    default: return true;
  }
}

}  // namespace zyrk::core
