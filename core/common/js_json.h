#pragma once

#include <algorithm>
#include <bit>
#include <charconv>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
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
//
// The array-index keys live in a search tree ordered by number, the others in a vector in
// insertion order with a hash index once there are more than a few. A lookup or an insertion
// costs O(log n) at most, in whatever order the keys come; erasing one of the other keys costs
// O(n) (eraseIf removes many in one pass). Iterators walk the tree, then the vector; as for a
// vector, inserting or erasing may invalidate them.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class IgnoredAllocator = std::allocator<std::pair<const Key, T>>>
class JsOrderedMap {
  // Array-index keys without leading zeros order by length, then digit by digit.
  struct ArrayKeyLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
  };
  using Tree = std::map<Key, T, ArrayKeyLess>;

  template <class KeyType>
  static constexpr bool kName = std::is_convertible_v<const KeyType&, std::string_view>;

 public:
  using key_type = Key;
  using mapped_type = T;
  using value_type = std::pair<const Key, T>;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;
  // Equality of keys is all the map needs; being transparent, it lets the JSON library look keys
  // up by string_view or C string without making a string.
  using key_compare = std::equal_to<>;

  template <bool Const>
  class Iterator {
    using Owner = std::conditional_t<Const, const JsOrderedMap, JsOrderedMap>;
    using TreeIterator = std::conditional_t<Const, typename Tree::const_iterator, typename Tree::iterator>;

   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = JsOrderedMap::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const value_type*, value_type*>;
    using reference = std::conditional_t<Const, const value_type&, value_type&>;

    Iterator() = default;
    template <bool OtherConst>
    requires(Const && !OtherConst) Iterator(const Iterator<OtherConst>& other)
        : owner(other.owner), tree(other.tree), at(other.at), inTree(other.inTree) {}

    reference operator*() const { return inTree ? *tree : owner->others[at]; }
    pointer operator->() const { return &**this; }
    Iterator& operator++() {
      if (!inTree) {
        ++at;
      } else if (++tree == owner->numbered.end()) {
        inTree = false;
        at = 0;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++*this;
      return old;
    }
    Iterator& operator--() {
      if (inTree) {
        --tree;
      } else if (at > 0) {
        --at;
      } else {
        inTree = true;
        tree = std::prev(owner->numbered.end());
      }
      return *this;
    }
    Iterator operator--(int) {
      Iterator old = *this;
      --*this;
      return old;
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.inTree == b.inTree && (a.inTree ? a.tree == b.tree : a.at == b.at);
    }

   private:
    friend class JsOrderedMap;
    template <bool>
    friend class Iterator;

    Iterator(Owner* owner, TreeIterator tree) : owner(owner), tree(tree), inTree(true) {}
    Iterator(Owner* owner, std::size_t at) : owner(owner), at(at) {}

    Owner* owner = nullptr;
    TreeIterator tree{};
    std::size_t at = 0;  // the place among the other keys, when not in the tree
    bool inTree = false;
  };
  using iterator = Iterator<false>;
  using const_iterator = Iterator<true>;

  JsOrderedMap() = default;
  explicit JsOrderedMap(const IgnoredAllocator&) {}
  // Entries given in any order are put in JavaScript order; of repeated keys the first counts.
  template <class InputIt>
  JsOrderedMap(InputIt first, InputIt last, const IgnoredAllocator& = IgnoredAllocator()) {
    insert(first, last);
  }
  JsOrderedMap(std::initializer_list<value_type> entries, const IgnoredAllocator& = IgnoredAllocator()) {
    insert(entries.begin(), entries.end());
  }

  iterator begin() noexcept {
    return numbered.empty() ? iterator(this, std::size_t{0}) : iterator(this, numbered.begin());
  }
  iterator end() noexcept { return iterator(this, others.size()); }
  const_iterator begin() const noexcept { return const_cast<JsOrderedMap*>(this)->begin(); }
  const_iterator end() const noexcept { return const_cast<JsOrderedMap*>(this)->end(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }

  bool empty() const noexcept { return numbered.empty() && others.empty(); }
  size_type size() const noexcept { return numbered.size() + others.size(); }
  size_type max_size() const noexcept { return others.max_size(); }
  void clear() noexcept {
    numbered.clear();
    others.clear();
    buckets.clear();
  }

  // Adds the key with a value made of args unless the map holds it already; an existing key
  // keeps its value and its place.
  template <class KeyType, class... Args>
  requires kName<KeyType> std::pair<iterator, bool> emplace(KeyType&& key, Args&&... args) {
    const std::string_view name(key);
    if (isArrayIndexKey(name)) {
      const auto place = numbered.lower_bound(name);
      if (place != numbered.end() && place->first == name) return {iterator(this, place), false};
      const auto added =
          numbered.emplace_hint(place, std::piecewise_construct, std::forward_as_tuple(std::forward<KeyType>(key)),
                                std::forward_as_tuple(std::forward<Args>(args)...));
      return {iterator(this, added), true};
    }
    if (const std::size_t found = findOther(name); found < others.size()) return {iterator(this, found), false};
    others.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<KeyType>(key)),
                        std::forward_as_tuple(std::forward<Args>(args)...));
    indexLast();
    return {iterator(this, others.size() - 1), true};
  }

  template <class KeyType>
  requires kName<KeyType> iterator find(const KeyType& key) {
    const std::string_view name(key);
    if (isArrayIndexKey(name)) {
      const auto found = numbered.find(name);
      return found != numbered.end() ? iterator(this, found) : end();
    }
    return iterator(this, findOther(name));
  }
  template <class KeyType>
  requires kName<KeyType> const_iterator find(const KeyType& key)
  const { return const_cast<JsOrderedMap*>(this)->find(key); }
  template <class KeyType>
  requires kName<KeyType> size_type count(const KeyType& key)
  const { return find(key) == end() ? 0 : 1; }
  template <class KeyType>
  requires kName<KeyType>
  bool contains(const KeyType& key) const { return find(key) != end(); }

  template <class KeyType>
  requires kName<KeyType> T& at(const KeyType& key) {
    const auto it = find(key);
    if (it == end()) throw std::out_of_range("key not found");
    return it->second;
  }
  template <class KeyType>
  requires kName<KeyType>
  const T& at(const KeyType& key) const { return const_cast<JsOrderedMap*>(this)->at(key); }

  T& operator[](const Key& key) { return emplace(key).first->second; }
  template <class KeyType>
  requires(kName<KeyType> && !std::is_same_v<std::remove_cvref_t<KeyType>, Key>) T& operator[](KeyType&& key) {
    return emplace(std::forward<KeyType>(key)).first->second;
  }
  const T& operator[](const Key& key) const { return at(key); }

  std::pair<iterator, bool> insert(value_type&& entry) { return emplace(entry.first, std::move(entry.second)); }
  std::pair<iterator, bool> insert(const value_type& entry) { return emplace(entry.first, entry.second); }
  template <class InputIt>
  void insert(InputIt first, InputIt last) {
    for (auto it = first; it != last; ++it) insert(*it);
  }

  // Adds entries whose keys the map does not hold yet (others are skipped), moving their values.
  template <class Entries>
  void appendUnique(Entries& entries) {
    for (auto& entry : entries) emplace(entry.first, std::move(entry.second));
  }

  iterator erase(const_iterator pos) {
    if (pos.inTree) return treePlace(numbered.erase(pos.tree));
    removeOthers(pos.at, pos.at + 1);
    return iterator(this, pos.at);
  }
  iterator erase(iterator pos) { return erase(const_iterator(pos)); }
  iterator erase(const_iterator first, const_iterator last) {
    while (first != last && first.inTree) first = erase(first);
    if (first != last) removeOthers(first.at, last.at);
    return first.inTree ? treePlace(numbered.erase(first.tree, first.tree)) : iterator(this, first.at);
  }
  template <class KeyType>
  requires kName<KeyType> size_type erase(const KeyType& key) {
    const auto it = find(key);
    if (it == end()) return 0;
    erase(it);
    return 1;
  }

  // Removes the entries the predicate picks, keeping the order of the others, in one pass.
  template <class Predicate>
  size_type eraseIf(Predicate drop) {
    const size_type before = size();
    for (auto it = numbered.begin(); it != numbered.end();)
      it = drop(std::as_const(*it)) ? numbered.erase(it) : std::next(it);
    std::size_t kept = 0;
    for (std::size_t at = 0; at < others.size(); ++at) {
      if (drop(std::as_const(others[at]))) continue;
      if (kept != at) moveOther(at, kept);
      ++kept;
    }
    while (others.size() > kept) others.pop_back();
    reindex();
    return before - size();
  }

  friend bool operator==(const JsOrderedMap& a, const JsOrderedMap& b) {
    return a.numbered == b.numbered && a.others == b.others;
  }
  friend auto operator<=>(const JsOrderedMap& a, const JsOrderedMap& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end(),
                                                  [](const value_type& x, const value_type& y) { return x <=> y; });
  }

 private:
  // Below this many other keys a scan finds them as fast as an index.
  static constexpr std::size_t kIndexFrom = 16;

  iterator treePlace(typename Tree::iterator it) {
    return it != numbered.end() ? iterator(this, it) : iterator(this, std::size_t{0});
  }

  static std::size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // The place of a key among the other keys, or others.size().
  std::size_t findOther(std::string_view key) const {
    if (buckets.empty()) {
      for (std::size_t at = 0; at < others.size(); ++at) {
        if (others[at].first == key) return at;
      }
      return others.size();
    }
    const std::size_t mask = buckets.size() - 1;
    for (std::size_t slot = hashOf(key) & mask; buckets[slot] != 0; slot = (slot + 1) & mask) {
      if (others[buckets[slot] - 1].first == key) return buckets[slot] - 1;
    }
    return others.size();
  }

  // The index is an open-addressing table at most half full: a bucket holds a place + 1, or 0.
  void fill(std::size_t at) {
    const std::size_t mask = buckets.size() - 1;
    std::size_t free = hashOf(others[at].first) & mask;
    while (buckets[free] != 0) free = (free + 1) & mask;
    buckets[free] = static_cast<std::uint32_t>(at + 1);
  }
  void reindex() {
    buckets.clear();
    if (others.size() <= kIndexFrom) return;
    buckets.assign(std::bit_ceil(others.size() * 4), 0);
    for (std::size_t at = 0; at < others.size(); ++at) fill(at);
  }
  void indexLast() {
    if (others.size() * 2 > buckets.size()) return reindex();
    fill(others.size() - 1);
  }

  // The entries have const keys and cannot be assigned: one moves by being destroyed and
  // re-constructed, as in nlohmann's ordered_map.
  void moveOther(std::size_t from, std::size_t to) {
    others[to].~value_type();
    new (&others[to]) value_type(std::move(others[from]));
  }
  void removeOthers(std::size_t from, std::size_t to) {
    if (from == to) return;
    for (std::size_t at = to; at < others.size(); ++at) moveOther(at, from + (at - to));
    for (std::size_t removed = from; removed < to; ++removed) others.pop_back();
    reindex();
  }

  Tree numbered;
  std::vector<value_type> others;
  std::vector<std::uint32_t> buckets;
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
