#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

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
// followed by a quote, an apostrophe, white space, "?", "#", "<", ")" or the end. Stops after
// limit addresses. Time grows linearly with the page.
std::vector<Candidate> downloadAddresses(std::string_view page, std::string_view siteHost,
                                         std::size_t limit = SIZE_MAX);

// "win", "mac" or "lin" from a browser's user-agent text, or nothing.
std::optional<std::string> systemOf(std::string_view userAgent);

// The newest candidate for the system above the running version ("universal" first among
// equals); nothing when the running version does not begin with three numbers.
std::optional<Candidate> choose(const std::vector<Candidate>& candidates, std::string_view system,
                                std::string_view runningVersion);

// The home page is read up to this size, and this many distinct download addresses in it are
// considered; the site lists a few dozen. A page past either limit ends the check for the round.
inline constexpr std::size_t kMaxPageBytes = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxAddresses = 1000;

// "страница обновлений больше 2 МиБ": why a page past kMaxPageBytes is left unread.
Error pageTooLarge();

// The build to offer from the home page (choose over its download addresses); an error for the
// log when the page is past kMaxPageBytes or kMaxAddresses.
Result<std::optional<Candidate>> newestOnPage(std::string_view page, std::string_view siteHost, std::string_view system,
                                              std::string_view runningVersion);

inline constexpr std::int64_t kQuietMs = 3LL * 24 * 60 * 60 * 1000;
// The notice for a version may show unless "Позже" was chosen for that very version less than
// three days ago. memory: the stored {"version", "at"} as JSON text (anything else means none).
bool mayNotify(std::string_view version, std::string_view memory, std::int64_t nowMs);

}  // namespace zyrk::core::update_check
