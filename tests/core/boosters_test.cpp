#include "limited/boosters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "limited/pick_models.h"

using namespace zyrk::core;

namespace {

// Set 10 (classic) and 60 (modern): every colour in every rarity, 4 cards each, some with
// alternates, one banned id. Set 20 (classic) and 70 (modern): rarity 2 in two colours, no
// rarity 4. Set 1000: for the testing composition.
CardList cards() {
  Json list = Json::array();
  const auto add = [&](int set, int rarity, int color, int n, bool alt) {
    const std::string id = std::to_string(set * 10000 + rarity * 1000 + color * 10 + n);
    list.push_back({{"id", id},
                    {"name", id},
                    {"set_id", set},
                    {"number", n},
                    {"rarity", rarity},
                    {"color", color},
                    {"alts", alt ? Json::array({"a"}) : Json::array()}});
  };
  for (int set : {10, 60, 1000}) {
    for (int rarity = 1; rarity <= 4; ++rarity) {
      for (int color = 1; color <= 32; color *= 2) {
        for (int n = 1; n <= 4; ++n) add(set, rarity, color, n, n == 1);
      }
    }
  }
  for (int set : {20, 70}) {
    for (int rarity = 1; rarity <= 3; ++rarity) {
      for (int color = 1; color <= 32; color *= 2) {
        if (rarity == 2 && color > 2) continue;
        for (int n = 1; n <= 4; ++n) add(set, rarity, color, n, false);
      }
    }
  }
  return CardList(*expandAlts(list));
}

const std::vector<std::string> kBanned = {"100011", "600011"};  // rarity 1, colour 1, card 1

struct Tally {
  int boosters = 0, twelve = 0, ultra = 0, rareOrUltra = 0, repeats = 0, badRepeats = 0, banned = 0, alternates = 0;
};

Tally run(const CardList& list, int set, bool testing, int count, std::uint32_t seed) {
  Mt19937Real source(seed);
  const RandomReal random = [&source] { return source.nextNumber(); };
  Tally t;
  for (int i = 0; i < count; ++i) {
    const auto booster = getBooster(list, set, random, testing, kBanned);
    ++t.boosters;
    t.twelve += booster.size() == 12 ? 1 : 0;
    const CardRecord* first = list.cardById(booster.front());
    t.ultra += first->rarity == 4 ? 1 : 0;
    t.rareOrUltra += first->rarity >= 3 ? 1 : 0;
    for (std::size_t a = 0; a < booster.size(); ++a) {
      const CardRecord* card = list.cardById(booster[a]);
      t.banned += std::ranges::find(kBanned, card->id) != kBanned.end() ? 1 : 0;
      t.alternates += card->isBase() ? 0 : 1;
      for (std::size_t b = a + 1; b < booster.size(); ++b) {
        if (booster[a] != booster[b]) continue;
        ++t.repeats;
        // Allowed: slot 11 or 12 repeating one of slots 5 to 10; in modern also slot 4
        // repeating slot 2 or 3.
        const bool late = b >= 10 && a >= 4 && a < 10;
        const bool fourth = compositionFor(set, testing) != Composition::Classic && b == 3 && a >= 1;
        t.badRepeats += late || fourth ? 0 : 1;
      }
    }
  }
  return t;
}

}  // namespace

TEST(RandomSource, ReferenceOutputsAndShuffles) {
  Mt19937Real source(5489);
  EXPECT_EQ(std::llround(source.nextNumber() * 4294967295.0), 3499211612);
  for (int i = 2; i < 10000; ++i) source.nextNumber();
  EXPECT_EQ(std::llround(source.nextNumber() * 4294967295.0), 4123659995);

  int draws = 0;
  const RandomReal counting = [&draws] {
    ++draws;
    return 0.5;
  };
  std::vector<int> none, one = {7};
  shuffle(none, counting);
  shuffle(one, counting);
  EXPECT_EQ(draws, 0);
  EXPECT_EQ(one, std::vector<int>{7});
  EXPECT_EQ(chooseRandom(std::vector<int>{1, 2, 3}, 5, counting).size(), 3u);
  EXPECT_TRUE(chooseRandom(std::vector<int>{}, 2, counting).empty());
}

TEST(Boosters, PropertiesOverManyBoosters) {
  const CardList list = cards();
  constexpr int kCount = 100000;
  const struct {
    const char* name;
    int set;
    bool testing;
    double ultraShare;
  } cases[] = {
      {"classic", 10, false, 4.0 / 24},
      {"modern", 60, false, 4.0 / 24},
      {"testing", 1000, true, 0.5},  // rarity 3 and 4 pooled, as many cards of each
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Tally t = run(list, c.set, c.testing, kCount, 20261215);
    EXPECT_EQ(t.twelve, kCount);
    EXPECT_EQ(t.rareOrUltra, kCount);
    EXPECT_NEAR(static_cast<double>(t.ultra) / kCount, c.ultraShare, 0.006);
    EXPECT_EQ(t.banned, 0);
    EXPECT_EQ(t.alternates, 0);
    EXPECT_EQ(t.badRepeats, 0);
    EXPECT_GT(t.repeats, 0);                 // the one-in-a-hundred draws do happen
    EXPECT_LT(t.repeats, kCount * 2 / 100);  // and only that often
  }
}

TEST(Boosters, SmallAndUnknownSets) {
  const CardList list = cards();
  const Tally classic = run(list, 20, false, 2000, 1);
  EXPECT_EQ(classic.ultra, 0);
  EXPECT_EQ(classic.twelve, 0);
  Mt19937Real source(2);
  const RandomReal random = [&source] { return source.nextNumber(); };
  EXPECT_EQ(getBooster(list, 20, random, false, {}).size(), 11u);  // two colours of rarity 2
  EXPECT_EQ(getBooster(list, 70, random, false, {}).size(), 12u);
  EXPECT_TRUE(getBooster(list, 99, random, false, {}).empty());
  EXPECT_EQ(compositionFor(1000, false), Composition::Modern);
  EXPECT_EQ(compositionFor(49, true), Composition::Classic);

  // The rare-slot draw is taken even when the set has no rarity 4: whatever it gives, the rest
  // of the booster comes from the same later draws.
  const auto withFirstDraw = [&list](double first) {
    Mt19937Real rest(7);
    bool drawn = false;
    return getBooster(list, 20, [&]() { return std::exchange(drawn, true) ? rest.nextNumber() : first; }, false, {});
  };
  const auto low = withFirstDraw(0.0);
  EXPECT_EQ(low, withFirstDraw(0.9));
  EXPECT_EQ(list.cardById(low.front())->rarity, 3);

  const auto pool = sealedPool(list, {"10", "", "60", "", "", "abc"}, random, false, {});
  EXPECT_EQ(pool.size(), 24u);  // "abc" reads as no set and yields nothing
}

TEST(PickModels, StatisticsAndWeights) {
  CardRecord a, b, c, none;
  a.setId = b.setId = c.setId = 10;
  // Set-10 weights: 1 → 6.32, 2 → 5.69, 3 → 3.33; ranks: 169 first, then 176.
  a.number = 3, a.name = "А";
  b.number = 169, b.name = "Б";
  c.number = 1, c.name = "В";
  const std::vector<const CardRecord*> three = {&a, &b, &c};
  const auto fixed = [](double r) { return RandomReal([r] { return r; }); };
  EXPECT_EQ(pickIndex(three, "motd2", fixed(0)), 1u);
  EXPECT_EQ(pickIndex(three, "unknown", fixed(0.99)), 1u);
  EXPECT_EQ(pickIndex(three, "", fixed(0.5)), 1u);
  EXPECT_EQ(pickIndex(three, "halvor", fixed(0.99)), 1u);  // 13.39 / 3.33 is not below 1.1
  EXPECT_EQ(pickIndex({}, "motd", fixed(0)), 0u);

  // Two cards: the chaotic draw still happens and falls back to the second.
  const std::vector<const CardRecord*> two = {&a, &b};
  const struct {
    double r;
    std::size_t index;
  } draws[] = {{0.79, 1}, {0.80, 0}, {0.95, 0}};
  for (const auto& d : draws) EXPECT_EQ(pickIndex(two, "motd", fixed(d.r)), d.index) << d.r;

  // A set without statistics or weights: everything ranks 1000, weights 0.
  CardRecord x = a, y = b, z = c;
  x.setId = y.setId = z.setId = 1000;
  x.number = 1, y.number = 2, z.number = 3;
  const std::vector<const CardRecord*> plain = {&x, &y, &z};
  EXPECT_EQ(pickIndex(plain, "motd2", fixed(0)), 0u);
  EXPECT_EQ(pickIndex(plain, "motd", fixed(0.9)), 1u);
  EXPECT_EQ(pickIndex(plain, "motd", fixed(0.96)), 2u);
  EXPECT_EQ(pickIndex(plain, "halvor", fixed(0.9)), 0u);
  EXPECT_EQ(pickIndex({&x, nullptr, &z}, "motd2", fixed(0)), 0u);
}

TEST(PickModels, WeightQuotientRule) {
  // Set-10 numbers with the weights 7.03 (12), 6.26 (21) and others found by lookup; the rule
  // is checked on records whose weights are given through a set with a known table.
  std::vector<CardRecord> records(3);
  const auto pickWith = [&](std::array<int, 3> numbers, double r) {
    for (std::size_t i = 0; i < 3; ++i) {
      records[i].setId = 10;
      records[i].number = numbers[i];
    }
    return pickIndex({&records[0], &records[1], &records[2]}, "halvor", [r] { return r; });
  };
  // 13.71 (9), 13.58 (25), 13.17 (26): quotient below 1.1, any of the three.
  EXPECT_EQ(pickWith({9, 25, 26}, 0.0), 0u);
  EXPECT_EQ(pickWith({9, 25, 26}, 0.5), 1u);
  EXPECT_EQ(pickWith({9, 25, 26}, 0.99), 2u);
  EXPECT_EQ(pickWith({9, 25, 26}, 1.0), 2u);
  // 12.67 (6), 6.32 (1), 5.69 (2): the heaviest always.
  EXPECT_EQ(pickWith({1, 6, 2}, 0.99), 1u);
  // A zero weight as the third: the heaviest.
  EXPECT_EQ(pickWith({15, 9, 22}, 0.99), 1u);
}

TEST(PickModels, SuggestionAndScoreLabels) {
  CardRecord best, plain;
  best.setId = plain.setId = 10;
  best.number = 169, best.name = "Лучшая";
  plain.number = 9, plain.name = "Тяжёлая";  // weight 13.71 against 13.39
  const RandomReal zero = [] { return 0.0; };
  EXPECT_EQ(learningSuggestion({&plain, &best}, zero),
            "Статистика MotD: <b>Лучшая</b><br />Модель Халвора: <b>Тяжёлая</b>");
  EXPECT_EQ(learningSuggestion({}, zero), "");
  // A name from the card data is text in the toast, never markup.
  best.name = "<img src=x onerror=alert(1)>";
  EXPECT_EQ(learningSuggestion({&plain, &best}, zero),
            "Статистика MotD: <b>&lt;img src=x onerror=alert(1)&gt;</b><br />Модель Халвора: <b>Тяжёлая</b>");
  EXPECT_EQ(scoreLabel(best, "motd", false), "10.0");
  EXPECT_EQ(scoreLabel(plain, "halvor", false), "13.71");
  EXPECT_EQ(scoreLabel(plain, "motd", true), "13.71");
  CardRecord none;
  none.setId = 1000;
  none.number = 1;
  EXPECT_EQ(scoreLabel(none, "motd", false), "—");
  EXPECT_EQ(scoreLabel(none, "halvor", false), "—");
}
