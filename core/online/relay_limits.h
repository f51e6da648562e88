#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// What the relay allows each peer, without sockets: rates as token buckets, a log that says each
// kind of refusal at most once a second, and the key peers are counted by. Time is handed in.
namespace zyrk::core::relay {

// `rate` tokens a second up to `burst`; a bucket starts full.
class TokenBucket {
 public:
  TokenBucket(double rate, double burst) : rate(rate), burst(burst), tokens(burst) {}

  // Takes `cost` tokens, going into debt when there are too few, and says how many
  // milliseconds the debt takes to repay (0 when there was enough).
  std::int64_t charge(double cost, std::int64_t nowMs);
  // Takes `cost` tokens only when there are enough.
  bool take(double cost, std::int64_t nowMs);
  // Whether `cost` tokens are there, taking none.
  bool has(double cost, std::int64_t nowMs);
  // Whether the bucket has refilled to its burst: a peer that can be forgotten.
  bool full(std::int64_t nowMs);

 private:
  void refill(std::int64_t nowMs);

  double rate, burst, tokens;
  std::int64_t last = 0;
  bool started = false;
};

// A line per kind of refusal at most once a second; the lines held back meanwhile are counted
// into the next one.
class LogThrottle {
 public:
  // The line to log now, or empty when one of this kind went out less than a second ago.
  std::string line(std::string_view kind, std::string_view text, std::int64_t nowMs);

 private:
  struct Kind {
    std::int64_t last = 0;
    int held = 0;
  };
  std::unordered_map<std::string, Kind> kinds;
};

// The key a peer's address is counted under: an IPv4 address as it is (also when it comes as an
// IPv4-mapped IPv6 address), an IPv6 address by its /64 network, which one subscriber usually
// holds whole. Anything that is not an address is its own key.
std::string peerKey(std::string_view address);

}  // namespace zyrk::core::relay
