#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The update check's rules: the download addresses on the web site's home page, this machine's
// system, the newest build for it, and whether the notice may show.
namespace zyrk::core::update_check {

struct Candidate {
  std::string os, version, arch, url;
  bool operator==(const Candidate&) const = default;
};

// Every download address in the page, first appearance only, in order: a secure address on
// "updates." + siteHost whose path is "/drakvel-zyrk-", optionally "beta-", the system
// ("win", "mac", "lin"), "-", a version of three numbers of one to four digits, "-", an
// architecture of 1 to 16 letters, digits or underscores, "." and "exe", "dmg" or "AppImage";
// followed by a quote, an apostrophe, white space, "?", "#", "<", ")" or the end.
std::vector<Candidate> downloadAddresses(std::string_view page, std::string_view siteHost);

// "win", "mac" or "lin" from a browser's user-agent text, or nothing.
std::optional<std::string> systemOf(std::string_view userAgent);

// The newest candidate for the system above the running version ("universal" first among
// equals); nothing when the running version does not begin with three numbers.
std::optional<Candidate> choose(const std::vector<Candidate>& candidates, std::string_view system,
                                std::string_view runningVersion);

inline constexpr std::int64_t kQuietMs = 3LL * 24 * 60 * 60 * 1000;
// The notice for a version may show unless "Позже" was chosen for that very version less than
// three days ago. memory: the stored {"version", "at"} as JSON text (anything else means none).
bool mayNotify(std::string_view version, std::string_view memory, std::int64_t nowMs);

}  // namespace zyrk::core::update_check
