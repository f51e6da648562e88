/*
 * Holds the Json type to the behaviour of a JavaScript object: array-index keys are walked first
 * in numeric order, then the other keys in insertion order. Fixed cases spell out the expected
 * dumps for parsing, assigning, erasing and merging. A long random run then applies the same
 * operations to a Json and to OrderModel, a slow but simple reference, and compares the two walks.
 * The large objects check that order and lookup by key still agree with many members.
 */
#include "common/js_json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

using namespace zyrk::core;

namespace {
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// The order a JavaScript object walks, worked out the plain way: entries kept in insertion
// order, array-index keys put first by their number when asked for.
struct OrderModel {
  // Kept purely in insertion order; numeric keys are moved to the front only in walked(). Lookups
  // scan the whole vector, which is fine for a reference model.
  std::vector<std::pair<std::string, int>> entries;

  // The pointer leads into the vector, so it is good only until the next insertion or erasure.
  std::pair<std::string, int>* find(const std::string& key) {
    const auto it = std::ranges::find(entries, key, &std::pair<std::string, int>::first);
    return it == entries.end() ? nullptr : &*it;
  }
  // Overwriting keeps the entry's place, and only a new key goes to the end.
  void assign(const std::string& key, int value) {
    if (auto* entry = find(key)) {
      entry->second = value;
    } else {
      entries.emplace_back(key, value);
    }
  }
  // Mirrors emplace: a key already present keeps its old value as well as its place.
  void add(const std::string& key, int value) {
    if (!find(key)) entries.emplace_back(key, value);
  }
  // Forgets the place too, so a key put back later counts as new and lands at the end.
  void erase(const std::string& key) {
    std::erase_if(entries, [&](const auto& entry) { return entry.first == key; });
  }
  std::vector<std::pair<std::string, int>> walked() const {
    auto out = entries;
    // Two named keys compare as equal, and the stable sort then leaves them in insertion order.
    // The check of aIndex comes before stoull because keys such as "" or "99999999999999999999"
    // would make it throw. Comparing numbers rather than text puts "2" before "10".
    std::ranges::stable_sort(out, [](const auto& a, const auto& b) {
      const bool aIndex = isArrayIndexKey(a.first), bIndex = isArrayIndexKey(b.first);
      if (aIndex != bIndex) return aIndex;
      return aIndex && std::stoull(a.first) < std::stoull(b.first);
    });
    return out;
  }
};

// Converts every value to int, so it suits only objects whose values are all numbers.
std::vector<std::pair<std::string, int>> walked(const Json& object) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& [key, value] : object.items()) out.emplace_back(key, value.get<int>());
  return out;
}
}  // namespace

TEST(JsJson, ParsedObjectsWalkIntegerKeysFirstInNumericOrderThenInsertionOrder) {
  // The largest array index is 4294967294, so 4294967295 stays a named key. So do "01" and "-1",
  // which are not the plain decimal form of an index.
  const Json object = Json::parse(R"({"b":1,"10":2,"a":3,"2":4,"01":5,"-1":6,"4294967295":7,"4294967294":8,"0":9})");
  const std::vector<std::string> expected = {"0", "2", "10", "4294967294", "b", "a", "01", "-1", "4294967295"};
  EXPECT_EQ(keysOf(object), expected);
  EXPECT_EQ(object.dump(), R"({"0":9,"2":4,"10":2,"4294967294":8,"b":1,"a":3,"01":5,"-1":6,"4294967295":7})");
}

TEST(JsJson, AssignedKeysTakeTheirJavaScriptPlaceAndExistingKeysKeepTheirs) {
  Json object = Json::object();
  object["name"] = "x";
  object["30"] = 1;
  object["id"] = "y";
  object["5"] = 2;
  object["name"] = "z";  // an existing key keeps its place
  object.emplace("7", 3);
  EXPECT_EQ(object.dump(), R"({"5":2,"7":3,"30":1,"name":"z","id":"y"})");
  object.erase("7");
  // The new "6" must settle between "5" and "30", although it was added after both.
  object["6"] = 4;
  EXPECT_EQ(keysOf(object), (std::vector<std::string>{"5", "6", "30", "name", "id"}));

  Json merged = Json::parse(R"({"b":1})");
  // Merged keys follow the same rule as assigned ones: "1" and "3" move ahead of the existing "b",
  // while "a" goes after it.
  merged.update(Json::parse(R"({"3":1,"a":2,"1":3})"));
  EXPECT_EQ(merged.dump(), R"({"1":3,"3":1,"b":1,"a":2})");
}

TEST(JsJson, TruthinessFollowsJavaScript) {
  struct Case {
    const char* json;
    bool truthy;
  };
  // The rows where JavaScript may surprise are the string "0" and the empty array and object,
  // which are all truthy, and 0.0, which is falsy like 0.
  const Case cases[] = {{"null", false}, {"false", false}, {"true", true}, {"0", false},
                        {"1", true},     {"-1", true},     {"0.0", false}, {"0.5", true},
                        {"\"\"", false}, {"\"0\"", true},  {"[]", true},   {"{}", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(truthy(Json::parse(c.json)), c.truthy);
  }
}

TEST(JsJson, LooksUpEveryKindOfKeyInALargeObject) {
  Json object = Json::object();
  // Counting down makes each new number belong in front of all the earlier ones, so places shift
  // throughout the build and any stale lookup data would show below.
  for (int i = 2000; i > 0; --i) {
    object[std::to_string(i)] = i;
    object[std::to_string(i) + "alt"] = -i;
  }
  object["007"] = "leading zero";
  // 2000 numbers, 2000 "alt" names and "007".
  ASSERT_EQ(object.size(), 4001u);
  EXPECT_EQ(object.begin().key(), "1");
  EXPECT_EQ(object.at("1500"), 1500);
  EXPECT_EQ(object.at("1500alt"), -1500);
  EXPECT_EQ(object.at("007"), "leading zero");
  EXPECT_EQ(object.at("7"), 7);  // not the same key as "007"
  EXPECT_FALSE(object.contains("2001"));
  EXPECT_TRUE(object.contains("2000"));
  EXPECT_EQ(object.count("999alt"), 1u);
  EXPECT_THROW((void)object.at("3000"), Json::out_of_range);
  // Goes through the const operator[], which cannot insert, so the key must already be there.
  const Json& constant = object;
  EXPECT_EQ(constant["42"], 42);
  EXPECT_EQ(Json::parse(object.dump()), object);
}

TEST(JsJson, TrickyKeysKeepTheOrderAndTheTextTheyAlwaysHad) {
  struct Case {
    const char* label;
    // A function rather than a finished value, so each object is built inside the loop, under its
    // own trace label.
    std::function<Json()> build;
    const char* dump;
  };
  const Case cases[] = {
      {"parsed: leading zeros, signs, exponents, spaces, the 2^32 - 1 bound and huge numbers stay named keys",
       [] {
         return Json::parse(
             R"({"b":1,"10":2,"a":3,"2":4,"01":5,"-1":6,"4294967295":7,"4294967294":8,"0":9,"1e3":10," 1":11,)"
             R"("99999999999999999999":12,"4294967296":13,"007":14,"+1":15,"1.0":16,"":17,"1 ":18,"٣":19})");
       },
       R"({"0":9,"2":4,"10":2,"4294967294":8,"b":1,"a":3,"01":5,"-1":6,"4294967295":7,"1e3":10," 1":11,)"
       R"("99999999999999999999":12,"4294967296":13,"007":14,"+1":15,"1.0":16,"":17,"1 ":18,"٣":19})"},
      {"assigned in mixed order",
       [] {
         Json object = Json::object();
         for (const char* key : {"z", "300", "y", "20", "1", "x", "4294967294", "0", "w", "4294967295", "21"}) {
           object[key] = key;
         }
         return object;
       },
       R"({"0":"0","1":"1","20":"20","21":"21","300":"300","4294967294":"4294967294","z":"z","y":"y","x":"x",)"
       R"("w":"w","4294967295":"4294967295"})"},
      {"erased and put back: a named key goes to the end, a number to its place",
       [] {
         // After the erasures only "3" and "a" remain. "b" returns behind "a", whereas "1" and "2"
         // go ahead of "3" whenever they are added.
         Json object = Json::parse(R"({"3":3,"b":"b","1":1,"a":"a"})");
         object.erase("1");
         object.erase("b");
         object["b"] = "B";
         object["1"] = "one";
         object["2"] = 2;
         object.erase("3");
         object["3"] = "three";
         return object;
       },
       R"({"1":"one","2":2,"3":"three","a":"a","b":"B"})"},
      {"repeated and overwritten keys keep their first place; emplace keeps the value",
       [] {
         // While parsing, a repeated key takes the last value but keeps its first place: "a" is 3
         // and "5" is 4. The later emplace of "b" changes nothing, so it stays 5.
         Json object = Json::parse(R"({"a":1,"5":2,"a":3,"5":4,"b":5})");
         object["a"] = "over";
         object.emplace("b", "kept?");
         object.emplace("c", "new");
         return object;
       },
       R"({"5":4,"a":"over","b":5,"c":"new"})"},
      {"merged and inserted",
       [] {
         Json object = Json::parse(R"({"x":1,"7":1})");
         object.update(Json::parse(R"({"y":2,"3":2,"x":3,"10":4})"));
         const Json more = Json::parse(R"({"q":1,"0":0,"x":9})");
         // Unlike update, which set "x" to 3, inserting a range skips keys already present, so the
         // 9 is dropped and only "q" and "0" are added.
         object.insert(more.begin(), more.end());
         return object;
       },
       R"({"0":0,"3":2,"7":1,"10":4,"x":3,"y":2,"q":1})"},
      {"forty named keys past the index, erased and renamed",
       [] {
         Json object = Json::object();
         for (int i = 0; i < 40; ++i) object["k" + std::to_string(i)] = i;
         // Removes 14 of the 40 keys, from k0 to k39, leaving 26. Putting k0 back at the end makes
         // 27, and overwriting k1 leaves it first.
         for (int i = 0; i < 40; i += 3) object.erase("k" + std::to_string(i));
         object["k0"] = "back";
         object["k1"] = "kept";
         // Erases the 22 entries at places 2 to 23. Of the 27, that leaves k1 and k2 in front and
         // k37, k38 and k0 behind.
         object.erase(std::next(object.begin(), 2), std::next(object.begin(), 24));
         return object;
       },
       R"({"k1":"kept","k2":2,"k37":37,"k38":38,"k0":"back"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Json object = c.build();
    EXPECT_EQ(object.dump(), c.dump);
    EXPECT_EQ(Json::parse(object.dump()), object) << "read back in the same order";
    // The copy must carry the order over, not only the members.
    EXPECT_EQ(Json(object).dump(), c.dump) << "copied";
  }
}

TEST(JsJson, AnyMixOfOperationsWalksAsAJavaScriptObject) {
  // Keys of every kind, enough named ones to need the index and enough numbers to reorder.
  std::vector<std::string> pool = {"0",  "01",   "-1", "4294967295", "4294967294", "1e3",
                                   " 1", "1 ",   "",   "+1",         "00",         "99999999999999999999",
                                   "42", "0x2a", "٣",  "4294967296", "1.5",        "10"};
  for (int i = 0; i < 60; ++i) pool.push_back("k" + std::to_string(i));
  // Multiplying by 7919 scatters the numbers, giving 0, 919, 838 and so on, so they are rarely
  // added in ascending order.
  for (int i = 0; i < 60; ++i) pool.push_back(std::to_string(i * 7919 % 1000));
  // The fixed seed makes every run repeat the same steps. The engine's output is used directly
  // with %, because the standard fixes the engine's sequence but not that of its distributions.
  std::mt19937 random(20240613);
  const auto any = [&] { return pool[random() % pool.size()]; };
  Json object = Json::object();
  OrderModel model;
  for (int step = 0; step < 6000; ++step) {
    const std::string key = any();
    const int value = step;
    // Assignment has two of the six outcomes, emplace one, the two ways of erasing one each, and
    // the last only looks the key up.
    switch (random() % 6) {
      case 0:
      case 1:
        object[key] = value;
        model.assign(key, value);
        break;
      case 2:
        object.emplace(key, value);
        model.add(key, value);
        break;
      case 3:
        // The key may be absent, in which case both sides must stay as they are.
        object.erase(key);
        model.erase(key);
        break;
      case 4: {
        const auto it = object.find(key);
        // Erasing through an iterator needs a real element, so end() has to be excluded first.
        if (it != object.end()) {
          object.erase(it);
          model.erase(key);
        }
        break;
      }
      default:
        EXPECT_EQ(object.contains(key), model.find(key) != nullptr) << key;
        // Without this check a missing key would make at() throw and the model's find return null.
        if (object.contains(key)) {
          EXPECT_EQ(object.at(key), model.find(key)->second) << key;
        }
    }
    // Comparing whole walks at each step would be slow. The assertions are fatal, so the run stops
    // at the first block of steps that went wrong.
    if (step % 250 == 0) {
      SCOPED_TRACE(step);
      ASSERT_EQ(walked(object), model.walked());
      ASSERT_EQ(object.size(), model.entries.size());
    }
  }
  // The last check inside the loop is at step 5750, so this one covers the steps after it.
  EXPECT_EQ(walked(object), model.walked());

  // Walked backwards, the same entries come in reverse.
  std::vector<std::string> backwards;
  // Steps back before reading, since end() itself has no key; the loop finishes once the first
  // entry has been read.
  for (auto it = object.end(); it != object.begin();) backwards.push_back((--it).key());
  std::ranges::reverse(backwards);
  EXPECT_EQ(backwards, keysOf(object));

  // Erasing every other entry in one pass keeps the rest in order.
  const std::size_t before = object.size();
  // eraseIf is called on the underlying object container, which is reached through get_ref.
  auto& members = object.get_ref<Json::object_t&>();
  // An odd value leaves the remainder 1, which counts as true, so the entries with odd values go.
  // The model drops the same ones below.
  const std::size_t removed = members.eraseIf([](const auto& entry) { return entry.second.template get<int>() % 2; });
  std::erase_if(model.entries, [](const auto& entry) { return entry.second % 2; });
  EXPECT_EQ(removed, before - model.entries.size());
  EXPECT_EQ(walked(object), model.walked());
  // Tries every key of the pool, present or not, to show that lookups still match after entries
  // have shifted in bulk.
  for (const std::string& key : pool) EXPECT_EQ(object.contains(key), model.find(key) != nullptr) << key;
}

TEST(JsJson, ObjectsOfManyKeysReadInAnyOrderWalkAsJavaScriptDoes) {
  struct Case {
    const char* label;
    // Gives the key written at place i of the text, with i as its value. The shuffled row visits
    // each number once, because 7919 and 100000 share no factor; for example, i = 13 gives 102947
    // % 100000 = 2947.
    std::function<std::string(int)> key;
    std::function<std::string(int)> walkedKey;  // the key walked at place i
  };
  constexpr int kKeys = 100'000;
  const Case cases[] = {
      {"named keys", [](int i) { return "card" + std::to_string(i); },
       [](int i) { return "card" + std::to_string(i); }},
      {"numbers ascending", [](int i) { return std::to_string(i); }, [](int i) { return std::to_string(i); }},
      {"numbers descending", [](int i) { return std::to_string(kKeys - 1 - i); },
       [](int i) { return std::to_string(i); }},
      {"numbers shuffled", [](int i) { return std::to_string(static_cast<std::int64_t>(i) * 7919 % kKeys); },
       [](int i) { return std::to_string(i); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = "{";
    // Writes the JSON text by hand so that the keys reach the parser in exactly this order.
    for (int i = 0; i < kKeys; ++i) text += (i ? ",\"" : "\"") + c.key(i) + "\":" + std::to_string(i);
    text += "}";
    const Json object = Json::parse(text);
    ASSERT_EQ(object.size(), static_cast<std::size_t>(kKeys));
    int place = 0;
    for (const auto& [key, value] : object.items()) {
      if (key != c.walkedKey(place)) {
        ADD_FAILURE() << "place " << place << ": " << key;
        // One misplaced key usually displaces the rest, so the first failure is reported and the
        // walk ends.
        break;
      }
      ++place;
    }
    // Samples about a hundred keys across the range; the value found must be the place the key had
    // in the text, not its place in the walk.
    for (int i = 0; i < kKeys; i += 997) EXPECT_EQ(object.at(c.key(i)), i);
    // The keys just past the last one, named and numeric, must not be found.
    EXPECT_FALSE(object.contains("card" + std::to_string(kKeys)));
    EXPECT_FALSE(object.contains(std::to_string(kKeys)));
  }
}
