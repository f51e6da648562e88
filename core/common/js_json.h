#pragma once

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

  using typename Base::const_iterator;
  using typename Base::size_type;

  template <class KeyType>
  std::pair<iterator, bool> emplace(KeyType&& key, T&& value) {
    const std::string_view name(key);
    const auto prefixEnd = indexKeysEnd();
    if (const auto found = findIn(name, prefixEnd); found != this->end()) return {found, false};
    // Array-index keys go to their place in the sorted front part; others to the end.
    const auto position =
        isArrayIndexKey(name) ? std::lower_bound(this->begin(), prefixEnd, name, indexKeyLess) : this->end();
    const auto offset = position - this->begin();
    Container::emplace_back(std::forward<KeyType>(key), std::forward<T>(value));
    // The entries have const keys and cannot be assigned: rotate the new one into place by
    // destroying and re-constructing, as ordered_map::erase does. Parsing a file written in
    // this order never takes this path.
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

  // Lookups: a binary search among the array-index keys, a scan of the others.
  template <class KeyType>
  iterator find(const KeyType& key) {
    return findIn(std::string_view(key), indexKeysEnd());
  }
  template <class KeyType>
  const_iterator find(const KeyType& key) const {
    return const_cast<JsOrderedMap*>(this)->find(key);
  }
  template <class KeyType>
  size_type count(const KeyType& key) const {
    return find(key) == this->end() ? 0 : 1;
  }
  T& at(const Key& key) {
    const auto it = find(key);
    if (it == this->end()) throw std::out_of_range("key not found");
    return it->second;
  }
  const T& at(const Key& key) const { return const_cast<JsOrderedMap*>(this)->at(key); }

  T& operator[](const Key& key) { return emplace(key, T{}).first->second; }
  template <class KeyType>
  requires(!std::is_same_v<std::remove_cvref_t<KeyType>, Key>) T& operator[](KeyType&& key) {
    return emplace(Key(std::forward<KeyType>(key)), T{}).first->second;
  }
  const T& operator[](const Key& key) const { return at(key); }

  // Appends entries whose keys the map does not hold yet (the caller makes sure of it) and puts
  // the map back in JavaScript order with one stable sort: n log n for many keys, where
  // emplacing them one by one costs up to n each. The entries' values are moved from.
  template <class Entries>
  void appendUnique(Entries& entries) {
    struct Item {
      std::string_view key;
      bool index;
      T* value;
    };
    std::vector<Item> items;
    items.reserve(this->size() + std::size(entries));
    for (auto& entry : *this) items.push_back({entry.first, isArrayIndexKey(entry.first), &entry.second});
    for (auto& entry : entries) items.push_back({entry.first, isArrayIndexKey(entry.first), &entry.second});
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
      if (a.index != b.index) return a.index;
      return a.index && (a.key.size() != b.key.size() ? a.key.size() < b.key.size() : a.key < b.key);
    });
    Container sorted;
    sorted.reserve(items.size());
    for (Item& item : items) sorted.emplace_back(Key(item.key), std::move(*item.value));
    Container::swap(sorted);
  }

  // Removes the entries the predicate picks in one pass, keeping the order of the others
  // (erasing them one by one costs up to n each). Entries move down by destroying and
  // re-constructing, as ordered_map::erase does: their keys are const.
  template <class Predicate>
  size_type eraseIf(Predicate drop) {
    auto kept = this->begin();
    for (auto it = this->begin(); it != this->end(); ++it) {
      if (drop(std::as_const(*it))) continue;
      if (kept != it) {
        kept->~value_type();
        new (&*kept) value_type(std::move(*it));
      }
      ++kept;
    }
    const auto removed = static_cast<size_type>(this->end() - kept);
    while (this->end() != kept) Container::pop_back();
    return removed;
  }

  std::pair<iterator, bool> insert(value_type&& entry) { return emplace(entry.first, std::move(entry.second)); }
  std::pair<iterator, bool> insert(const value_type& entry) { return emplace(entry.first, T(entry.second)); }
  template <typename InputIt>
  void insert(InputIt first, InputIt last) {
    for (auto it = first; it != last; ++it) insert(*it);
  }

 private:
  // Array-index keys without leading zeros order by length, then digit by digit.
  static bool indexKeyLess(const value_type& entry, std::string_view key) {
    const std::string_view name(entry.first);
    return name.size() != key.size() ? name.size() < key.size() : name < key;
  }
  iterator indexKeysEnd() {
    return std::partition_point(this->begin(), this->end(),
                                [](const value_type& entry) { return isArrayIndexKey(entry.first); });
  }
  iterator findIn(std::string_view key, iterator prefixEnd) {
    if (isArrayIndexKey(key)) {
      const auto it = std::lower_bound(this->begin(), prefixEnd, key, indexKeyLess);
      return it != prefixEnd && it->first == key ? it : this->end();
    }
    for (auto it = prefixEnd; it != this->end(); ++it) {
      if (it->first == key) return it;
    }
    return this->end();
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

// The texts of a JSON array in order, other members skipped; nothing when it is not an array.
inline std::vector<std::string> textsOf(const Json& list) {
  std::vector<std::string> texts;
  if (!list.is_array()) return texts;
  for (const Json& item : list) {
    if (item.is_string()) texts.push_back(item.get<std::string>());
  }
  return texts;
}

}  // namespace zyrk::core
