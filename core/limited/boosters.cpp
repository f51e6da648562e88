/*
 * Draws booster contents from the card list. getBooster sorts the eligible ids of one set into
 * buckets by rarity and colour, then fills the slots from them under the composition that
 * compositionFor selects; sealedPool repeats this per set slot and joins the results. The buckets
 * keep a fixed order, so with a seeded source the sequence of draws decides the outcome, and
 * adding or reordering a draw changes it.
 */
#include "limited/boosters.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

namespace zyrk::core {

namespace {

constexpr double kUltraChance = 4.0 / 24;
constexpr double kRepeatChance = 1.0 / 100;

// Eligible ids of one rarity by colour, in card-list order.
using Bucket = std::map<int, std::vector<std::string>>;

// The rarity itself is the array index, so entry 0 stays empty. The range test must stay ahead of
// the indexing: a rarity of 5 would reach past the array.
std::array<Bucket, 5> buckets(const CardList& cards, int setId, const std::vector<std::string>& banned) {
  std::array<Bucket, 5> byRarity;
  for (const CardRecord& card : cards.records()) {
    if (card.setId != setId || !card.isBase() || card.rarity < 1 || card.rarity > 4) continue;
    if (std::ranges::find(banned, card.id) != banned.end()) continue;
    byRarity[static_cast<std::size_t>(card.rarity)][card.color].push_back(card.id);
  }
  return byRarity;
}

std::vector<std::string> pooled(const Bucket& bucket) {
  std::vector<std::string> all;
  for (const auto& [color, ids] : bucket) all.insert(all.end(), ids.begin(), ids.end());
  return all;
}

std::vector<std::string> without(std::vector<std::string> ids, const std::vector<std::string>& excluded) {
  std::erase_if(ids, [&](const std::string& id) { return std::ranges::find(excluded, id) != excluded.end(); });
  return ids;
}

// k cards from k colours: k colours chosen at random, then one card of each.
std::vector<std::string> fromColours(const Bucket& bucket, std::size_t k, const RandomReal& random,
                                     const std::vector<std::string>& excluded = {}) {
  std::vector<int> colours;
  for (const auto& [color, ids] : bucket) colours.push_back(color);
  std::vector<std::string> chosen;
  // With fewer colours than k, or a colour whose ids are all excluded, the result is shorter than
  // k.
  for (int color : chooseRandom(std::move(colours), k, random)) {
    const auto one = chooseRandom(without(bucket.at(color), excluded), 1, random);
    chosen.insert(chosen.end(), one.begin(), one.end());
  }
  return chosen;
}

// k distinct cards from every colour pooled.
std::vector<std::string> fromPool(const Bucket& bucket, std::size_t k, const RandomReal& random,
                                  const std::vector<std::string>& excluded = {}) {
  return chooseRandom(without(pooled(bucket), excluded), k, random);
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

}  // namespace

// Set 49 is Classic and 50 is Modern; set 1000 is Testing with the flag on and Modern without it.
Composition compositionFor(int setId, bool testing) {
  if (testing && setId >= 1000) return Composition::Testing;
  return setId < 50 ? Composition::Classic : Composition::Modern;
}

std::vector<std::string> getBooster(const CardList& cards, int setId, const RandomReal& random, bool testing,
                                    const std::vector<std::string>& banned) {
  const auto bucket = buckets(cards, setId, banned);
  const Bucket &common = bucket[1], &uncommon = bucket[2], &rare = bucket[3], &ultra = bucket[4];
  std::vector<std::string> booster;
  const Composition composition = compositionFor(setId, testing);
  if (composition == Composition::Classic) {
    // The random number is drawn before ultra is tested, so a set without rarity 4 consumes the
    // same draw here as a set with it.
    const bool ultraSlot = random() < kUltraChance && !ultra.empty();
    append(booster, fromColours(ultraSlot ? ultra : rare, 1, random));
    append(booster, fromColours(uncommon, 3, random));
    const auto six = fromColours(common, 6, random);
    append(booster, six);
    const bool repeat = random() < kRepeatChance;
    // The last two commons differ in colour from each other, and normally the first six are
    // barred. In about 1 booster of 100 nothing is barred, so one of the six may come again.
    append(booster, fromColours(common, 2, random, repeat ? std::vector<std::string>{} : six));
    return booster;
  }
  if (composition == Composition::Testing) {
    // The pooled list keeps the rarity-3 cards first, then the rarity-4 cards.
    std::vector<std::string> pool = pooled(rare);
    append(pool, pooled(ultra));
    // One draw over both rarities: with 30 cards of rarity 3 and 10 of rarity 4, a rarity-4 card
    // has a 1 in 4 chance.
    append(booster, chooseRandom(std::move(pool), 1, random));
  } else {
    const bool ultraSlot = random() < kUltraChance && !ultra.empty();
    append(booster, fromPool(ultraSlot ? ultra : rare, 1, random));
  }
  if (random() < kRepeatChance) {
    append(booster, fromPool(uncommon, 2, random));
    append(booster, fromPool(uncommon, 1, random));  // chosen anew: may repeat one of the two
  } else {
    append(booster, fromPool(uncommon, 3, random));
  }
  const auto six = fromPool(common, 6, random);
  append(booster, six);
  const bool repeat = random() < kRepeatChance;
  append(booster, fromPool(common, 2, random, repeat ? std::vector<std::string>{} : six));
  return booster;
}

std::vector<std::string> sealedPool(const CardList& cards, const std::vector<std::string>& slots,
                                    const RandomReal& random, bool testing, const std::vector<std::string>& banned) {
  std::vector<std::string> pool;
  for (const std::string& slot : slots) {
    if (slot.empty()) continue;
    int setId = 0;
    // Text that does not start with a number leaves setId at 0.
    std::from_chars(slot.data(), slot.data() + slot.size(), setId);
    append(pool, getBooster(cards, setId, random, testing, banned));
  }
  return pool;
}

}  // namespace zyrk::core
