/*
 * Chooses a card from a booster by pick statistics or by weight, and words the results for the
 * player. pickIndex hands the records to statisticsPick or weightPick, which sort positions and
 * not cards, so the answer is an index into the caller's list. The ranks and weights come from the
 * pick tables, the randomness from the caller.
 */
#include "limited/pick_models.h"

#include <algorithm>
#include <numeric>

#include "common/html.h"
#include "common/number_text.h"
#include "limited/pick_tables.h"

namespace zyrk::core {

namespace {

// The same value pickRank returns for a set without ranks; the two must stay equal.
constexpr int kNoRank = 1000;

// Positions of records, stably sorted by a key (ascending).
template <class Key>
std::vector<std::size_t> sortedBy(const std::vector<const CardRecord*>& records, Key key) {
  std::vector<std::size_t> order(records.size());
  std::iota(order.begin(), order.end(), 0);
  // Stable, so among equal keys the card earlier in the booster wins.
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return key(records[a]) < key(records[b]); });
  return order;
}

std::size_t statisticsPick(const std::vector<const CardRecord*>& records, bool chaotic, const RandomReal& random) {
  // The first card's set stands for the whole booster. If that record is null, no card has a rank
  // and the first position comes out in front.
  const int setId = records.front() ? records.front()->setId : 0;
  const auto order = sortedBy(records, [setId](const CardRecord* card) {
    const int rank = card ? pickRank(setId, card->number) : kNoRank;
    // A rank of -1 would otherwise sort ahead of the best card.
    return rank < 0 ? kNoRank : rank;
  });
  if (!chaotic) return order.front();
  const double r = random() * 100;
  // The best card comes up in 80% of cases, the second in 15%, the third in 5%. With two cards the
  // third's share falls to the second.
  const std::size_t wanted = r < 80 ? 0 : r < 95 ? 1 : 2;
  return order[std::min(wanted, order.size() - 1)];
}

std::size_t weightPick(const std::vector<const CardRecord*>& records, const RandomReal& random) {
  const int setId = records.front() ? records.front()->setId : 0;
  const auto weight = [setId](const CardRecord* card) { return card ? cardWeight(setId, card->number) : 0.0; };
  const auto order = sortedBy(records, [&](const CardRecord* card) { return -weight(card); });
  if (order.size() < 3) return order.front();
  // Weights 5.0 and 4.6 give 1.09, so one of the top three is drawn; 5.0 and 4.5 give 1.11, and
  // the heaviest is taken.
  const double first = weight(records[order[0]]), third = weight(records[order[2]]);
  // A zero divisor gives no quotient below 1.1: the heaviest is taken.
  if (third != 0 && first / third < 1.1) {
    return order[std::min<std::size_t>(static_cast<std::size_t>(random() * 3), 2)];
  }
  return order.front();
}

}  // namespace

// An empty list also gives 0, so callers must rule it out before indexing.
std::size_t pickIndex(const std::vector<const CardRecord*>& records, std::string_view method,
                      const RandomReal& random) {
  if (records.size() <= 1) return 0;
  if (method == "halvor") return weightPick(records, random);
  return statisticsPick(records, method.empty() || method == "motd", random);
}

std::string learningSuggestion(const std::vector<const CardRecord*>& booster, const RandomReal& random) {
  if (booster.empty()) return {};
  // Card names come from the card data: shown as text, never as markup.
  const auto name = [](const CardRecord* card) { return card ? escapeHtml(card->name) : std::string(); };
  return "Статистика MotD: <b>" + name(booster[pickIndex(booster, "motd2", random)]) + "</b><br />Модель Халвора: <b>" +
         name(booster[pickIndex(booster, "halvor", random)]) + "</b>";
}

std::string scoreLabel(const CardRecord& card, std::string_view method, bool sealed) {
  if (sealed || method == "halvor") {
    const double weight = cardWeight(card.setId, card.number);
    return weight == 0 ? "—" : weightText(weight);
  }
  const int rank = pickRank(card.setId, card.number);
  if (rank < 0 || rank == kNoRank) return "—";
  // Rank 0 shows as 10.0, rank 30 as 8.8.
  return toFixed(10 - rank / 25.0, 1);
}

}  // namespace zyrk::core
