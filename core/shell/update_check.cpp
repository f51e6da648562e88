/*
 * Finds download addresses in a web page's text and picks the build worth offering. newestOnPage
 * is the main path: it checks the page's size, has downloadAddresses collect distinct candidates
 * through readAddress and Cursor, and hands them to choose, which compares versions as numbers.
 * systemOf yields the same "win", "mac" and "lin" words the addresses carry, so its result fits
 * choose. mayNotify stands apart and decides from a stored note whether a version may be announced
 * again.
 */
#include "shell/update_check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <unordered_set>

#include "common/json_read.h"

namespace zyrk::core::update_check {

namespace {

// A cursor over the text after a candidate address's start; each step takes its part or fails.
struct Cursor {
  std::string_view text;
  std::size_t at = 0;

  // On a mismatch the cursor stays where it was, so a caller may ignore the result for an optional
  // part or try several parts in turn.
  bool take(std::string_view part) {
    if (text.substr(at, part.size()) != part) return false;
    at += part.size();
    return true;
  }
  // Up to max characters of the class, at least min.
  std::string_view run(bool (*of)(char), std::size_t min, std::size_t max) {
    std::size_t end = at;
    while (end < text.size() && end - at < max && of(text[end])) ++end;
    // Too few characters give an empty view and leave the cursor in place. With min at 1, as
    // readAddress passes it, an empty view can only mean failure.
    if (end - at < min) return {};
    const std::string_view part = text.substr(at, end - at);
    at = end;
    return part;
  }
};

bool digit(char c) {
  return c >= '0' && c <= '9';
}
bool archChar(char c) {
  // The cast matters: std::isalnum is undefined for a negative char, and bytes of non-ASCII text
  // may be negative.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

std::optional<Candidate> readAddress(std::string_view text, std::string_view prefix) {
  Cursor c{text};
  if (!c.take(prefix)) return std::nullopt;
  c.take("beta-");
  Candidate out;
  for (const std::string_view os : {"win", "mac", "lin"}) {
    if (c.take(os)) {
      out.os = os;
      break;
    }
  }
  if (out.os.empty() || !c.take("-")) return std::nullopt;
  for (int part = 0; part < 3; ++part) {
    if (part > 0 && !c.take(".")) return std::nullopt;
    // A fifth digit is not taken, so "12345.0.0" stops after 1234 and fails at the next ".", which
    // refuses the address.
    const std::string_view number = c.run(digit, 1, 4);
    if (number.empty()) return std::nullopt;
    out.version += (part > 0 ? "." : "") + std::string(number);
  }
  if (!c.take("-")) return std::nullopt;
  const std::string_view arch = c.run(archChar, 1, 16);
  if (arch.empty() || !c.take(".")) return std::nullopt;
  out.arch = arch;
  bool extension = false;
  for (const std::string_view ext : {"exe", "dmg", "AppImage"}) extension = extension || c.take(ext);
  if (!extension) return std::nullopt;
  // Without this test "exe5" would pass as "exe" and give a cut address. A "?" or "#" ends the
  // address, so a query is left out of url.
  if (c.at < text.size() && std::string_view("\"' \t\r\n\f\v?#<)").find(text[c.at]) == std::string_view::npos) {
    return std::nullopt;
  }
  out.url = text.substr(0, c.at);
  return out;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return out;
}

// The first three dot-separated numbers of a version, or nothing.
std::optional<std::array<long, 3>> numbers(std::string_view version) {
  // Text after the third number is ignored: "6.2.0-beta" gives {6, 2, 0}, while "6.2" gives
  // nothing. A number too large for long fails too.
  std::array<long, 3> out{};
  const char* at = version.data();
  const char* end = version.data() + version.size();
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (at == end || *at != '.') return std::nullopt;
      ++at;
    }
    const auto [next, error] = std::from_chars(at, end, out[static_cast<std::size_t>(part)]);
    if (error != std::errc() || next == at) return std::nullopt;
    at = next;
  }
  return out;
}

}  // namespace

std::vector<Candidate> downloadAddresses(std::string_view page, std::string_view siteHost, std::size_t limit) {
  const std::string prefix = "https://updates." + std::string(siteHost) + "/drakvel-zyrk-";
  std::vector<Candidate> found;
  std::unordered_set<std::string_view> seen;  // the addresses found, as parts of the page
  for (std::size_t at = page.find(prefix); at != std::string_view::npos && found.size() < limit;
       at = page.find(prefix, at + 1)) {
    auto candidate = readAddress(page.substr(at), prefix);
    // The key is a view into page, which outlives the set; a view into candidate->url would not
    // survive the candidate.
    if (candidate && seen.insert(page.substr(at, candidate->url.size())).second) found.push_back(std::move(*candidate));
  }
  return found;
}

Error pageTooLarge() {
  return Error{"страница обновлений больше " + std::to_string(kMaxPageBytes / 1024 / 1024) + " МиБ"};
}

Result<std::optional<Candidate>> newestOnPage(std::string_view page, std::string_view siteHost, std::string_view system,
                                              std::string_view runningVersion) {
  if (page.size() > kMaxPageBytes) return std::unexpected(pageTooLarge());
  // One more than the limit is asked for, so exactly 1000 addresses pass and a 1001st is noticed
  // without collecting the rest.
  const auto found = downloadAddresses(page, siteHost, kMaxAddresses + 1);
  if (found.size() > kMaxAddresses) {
    return std::unexpected(Error{"на странице обновлений больше " + std::to_string(kMaxAddresses) + " адресов"});
  }
  return choose(found, system, runningVersion);
}

std::optional<std::string> systemOf(std::string_view userAgent) {
  const std::string text = lower(userAgent);
  if (text.find("windows") != std::string::npos) return "win";
  if (userAgent.find("Macintosh") != std::string_view::npos || userAgent.find("Mac OS X") != std::string_view::npos) {
    return "mac";
  }
  // Android browsers also name Linux in this text, so they are excluded here.
  if (userAgent.find("Linux") != std::string_view::npos && userAgent.find("Android") == std::string_view::npos) {
    return "lin";
  }
  return std::nullopt;
}

std::optional<Candidate> choose(const std::vector<Candidate>& candidates, std::string_view system,
                                std::string_view runningVersion) {
  const auto running = numbers(runningVersion);
  if (!running || system.empty()) return std::nullopt;
  std::optional<Candidate> best;
  std::array<long, 3> bestVersion{};
  for (const Candidate& candidate : candidates) {
    const auto version = numbers(candidate.version);
    if (candidate.os != system || !version || *version <= *running) continue;
    // Arrays compare from the first number on, so 6.10.0 beats 6.9.3, which a comparison of text
    // would get wrong. On equal versions the earlier candidate stays unless only the later one is
    // "universal".
    const bool better = !best || *version > bestVersion ||
                        (*version == bestVersion && candidate.arch == "universal" && best->arch != "universal");
    if (better) {
      best = candidate;
      bestVersion = *version;
    }
  }
  return best;
}

bool mayNotify(std::string_view version, std::string_view memory, std::int64_t nowMs) {
  const auto stored = readJson(memory);
  if (!stored || !stored->is_object()) return true;
  const auto v = stored->find("version");
  const auto at = stored->find("at");
  if (v == stored->end() || !v->is_string() || v->get<std::string>() != version) return true;
  if (at == stored->end() || !at->is_number()) return true;
  // kQuietMs is 259200000, so 259199999 ms after the stored time the answer is still false and one
  // millisecond later it is true.
  return nowMs - at->get<std::int64_t>() >= kQuietMs;
}

}  // namespace zyrk::core::update_check
