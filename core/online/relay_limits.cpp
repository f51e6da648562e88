/*
 * Measures how much each peer may do and how often a refusal is logged, using the times the caller
 * passes in. The bucket's public methods first credit the time that has passed and then compare or
 * subtract, so even has and full change its state. peerKey reduces an address to the text under
 * which such a bucket can be kept.
 */
#include "online/relay_limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace zyrk::core::relay {

void TokenBucket::refill(std::int64_t nowMs) {
  if (!started) {
    started = true;
    last = nowMs;
    return;
  }
  // A clock that stands still or steps back adds nothing and leaves last alone, so no stretch of
  // time is credited twice.
  if (nowMs <= last) return;
  tokens = std::min(burst, tokens + rate * static_cast<double>(nowMs - last) / 1000.0);
  last = nowMs;
}

std::int64_t TokenBucket::charge(double cost, std::int64_t nowMs) {
  refill(nowMs);
  tokens -= cost;
  if (tokens >= 0 || rate <= 0) return 0;
  // With rate 2 and tokens at -1 this gives 501: the cast cuts off fractions, and the added
  // millisecond keeps the wait from ending early.
  return static_cast<std::int64_t>(-tokens * 1000.0 / rate) + 1;
}

bool TokenBucket::take(double cost, std::int64_t nowMs) {
  refill(nowMs);
  if (tokens < cost) return false;
  tokens -= cost;
  return true;
}

bool TokenBucket::has(double cost, std::int64_t nowMs) {
  refill(nowMs);
  return tokens >= cost;
}

bool TokenBucket::full(std::int64_t nowMs) {
  refill(nowMs);
  return tokens >= burst;
}

std::string LogThrottle::line(std::string_view kind, std::string_view text, std::int64_t nowMs) {
  auto [it, fresh] = kinds.try_emplace(std::string(kind));
  Kind& state = it->second;
  if (!fresh && nowMs - state.last < 1000) {
    ++state.held;
    return {};
  }
  std::string out(text);
  if (state.held > 0) out += " (и ещё " + std::to_string(state.held) + " таких же за это время)";
  state.last = nowMs;
  state.held = 0;
  return out;
}

std::string peerKey(std::string_view address) {
  const std::string text(address);
  std::array<unsigned char, 16> bytes{};
  if (inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return text;
  if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return text;
  const bool mapped = std::all_of(bytes.begin(), bytes.begin() + 10, [](unsigned char b) { return b == 0; }) &&
                      bytes[10] == 0xff && bytes[11] == 0xff;
  char out[INET6_ADDRSTRLEN] = {};
  if (mapped) {
    inet_ntop(AF_INET, bytes.data() + 12, out, sizeof out);
    return out;
  }
  // Clearing the low 64 bits makes addresses of one network yield equal text.
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  inet_ntop(AF_INET6, bytes.data(), out, sizeof out);
  return std::string(out) + "/64";
}

}  // namespace zyrk::core::relay
