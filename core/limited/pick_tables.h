#pragma once

#include <string>
#include <vector>

namespace zyrk::core {

// The rank of a card in its set's pick statistics (0 = best pick); 1000 when the set has no
// statistics, -1 when the set has them but not this number.
int pickRank(int setId, int number);

// The card's weight for the weight pick model; 0 when there is none.
double cardWeight(int setId, int number);

// A weight as the table writes it: "6.32", "12".
std::string weightText(double weight);

namespace pick_data {
// Marks a number the weight table has no entry for.
inline constexpr double kMissing = -1;
// Card numbers from the best pick to the worst, per set.
extern const std::vector<int> kOrder10, kOrder20, kOrder30, kOrder40, kOrder50, kOrder60, kOrder70, kOrder80;
// Weights by card number (index 0 unused), per set.
extern const std::vector<double> kWeights10, kWeights20, kWeights21, kWeights22, kWeights30, kWeights40, kWeights50,
    kWeights60, kWeights70, kWeights80;
}  // namespace pick_data

}  // namespace zyrk::core
