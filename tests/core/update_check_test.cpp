/*
 * Checks how an update is found and announced: download addresses are picked out of a page's text,
 * the newest build for the running system is chosen, and a remembered notice decides whether to
 * show it again. newestOnPage covers the page limits and the choice together, while
 * downloadAddresses, choose, systemOf and mayNotify are also tested on their own. Most cases are
 * tables whose labels appear in the failure message.
 */
#include "shell/update_check.h"

#include <gtest/gtest.h>

using namespace zyrk::core::update_check;

namespace {

constexpr char kHost[] = "drakvelzyrk.example";
// Holds the "updates." subdomain that kHost leaves out; the finder is given only the host and must
// require the subdomain itself.
const std::string kBase = "https://updates.drakvelzyrk.example/drakvel-zyrk-";

TEST(UpdateCheck, DownloadAddressesFollowTheirFormOnly) {
  const std::string page =
      "<a href=\"" + kBase + "win-8.5.0-x64.exe\">Windows</a>\n" +                   // double quote after
      "<a href='" + kBase + "beta-lin-10.0.1234-x86_64.AppImage'>beta</a>\n" +       // beta, apostrophe after
      kBase + "mac-8.5.0-universal.dmg?download=1 " +                                // "?" after
      "(" + kBase + "win-8.5.0-x64.exe)" +                                           // repeated: dropped
      kBase + "win-8.5.0-x64.exe.zip " +                                             // more follows: no
      "http://updates.drakvelzyrk.example/drakvel-zyrk-win-9.0.0-x64.exe " +         // not secure
      "https://updates.evil.example/drakvel-zyrk-win-9.0.0-x64.exe " +               // another host
      "https://drakvelzyrk.example/drakvel-zyrk-win-9.0.0-x64.exe " +                // not the subdomain
      "https://updates.drakvelzyrk.example/files/drakvel-zyrk-win-9.0.0-x64.exe " +  // another path
      kBase + "win-9.0-x64.exe " +                                                   // two numbers
      kBase + "win-12345.0.0-x64.exe " +                                             // five digits
      kBase + "bsd-9.0.0-x64.exe " +                                                 // unknown system
      kBase + "win-9.0.0-a_very_long_architecture.exe " +                            // 23 characters
      kBase + "win-9.0.0-x64.msi " +                                                 // unknown extension
      kBase + "lin-9.1.0-arm64.AppImage";                                            // the end of the text
  // Candidates come in the order in which they first appear on the page. The beta mark stays in
  // the address but not in the fields, and the "?download=1" part is cut off.
  const std::vector<Candidate> expected = {
      {"win", "8.5.0", "x64", kBase + "win-8.5.0-x64.exe"},
      {"lin", "10.0.1234", "x86_64", kBase + "beta-lin-10.0.1234-x86_64.AppImage"},
      {"mac", "8.5.0", "universal", kBase + "mac-8.5.0-universal.dmg"},
      {"lin", "9.1.0", "arm64", kBase + "lin-9.1.0-arm64.AppImage"},
  };
  EXPECT_EQ(downloadAddresses(page, kHost), expected);
  // Ten megabytes of near misses end in good time and offer nothing.
  std::string noise;
  while (noise.size() < 10'000'000) noise += kBase + "win-1.2.";
  // Each piece has the right beginning but just two numbers before the next address starts, so the
  // finder must give up on it and go on.
  EXPECT_TRUE(downloadAddresses(noise, kHost).empty());
}

TEST(UpdateCheck, APagePastItsLimitsEndsTheRoundAndOneWithinThemOffersItsNewestBuild) {
  // Distinct addresses of older builds for this system: "lin-1.<i / 10000>.<i % 10000>".
  const auto older = [](int count, int repeats) {
    // Splitting i over two numbers keeps each at four digits or fewer, since a five-digit number
    // isn't accepted: 12345 gives 1.1.2345. The copies of an address are written one after
    // another.
    std::string page;
    for (int i = 0; i < count; ++i) {
      const std::string address = "<a href=\"" + kBase + "lin-1." + std::to_string(i / 10000) + "." +
                                  std::to_string(i % 10000) + "-x64.AppImage\">";
      for (int r = 0; r < repeats; ++r) page += address;
    }
    return page;
  };
  const std::string newer = " " + kBase + "lin-9.0.0-x64.AppImage";
  const Candidate offered{"lin", "9.0.0", "x64", kBase + "lin-9.0.0-x64.AppImage"};
  // The size must be at least that of the address, or the unsigned subtraction would wrap around
  // to a huge length.
  const auto padded = [&](std::size_t size) { return newer + std::string(size - newer.size(), ' '); };
  struct Case {
    const char* label;
    std::string page;
    std::optional<Candidate> offered;
    std::string error;
  };
  // The first page breaks both limits and must report its size, so the size is checked before the
  // addresses are counted. The count includes the newer build: 1000 older ones plus it make 1,001,
  // while 999 plus it just fit. Repeats don't count, so 20,000 copies of one address are fine.
  const Case cases[] = {
      {"207,000 distinct addresses in 15 MB", older(207'000, 1) + newer, std::nullopt,
       "страница обновлений больше 2 МиБ"},
      {"one byte past 2 MiB", padded(kMaxPageBytes + 1), std::nullopt, "страница обновлений больше 2 МиБ"},
      {"exactly 2 MiB", padded(kMaxPageBytes), offered, ""},
      {"1,001 distinct addresses", older(1000, 1) + newer, std::nullopt, "на странице обновлений больше 1000 адресов"},
      {"1,000 distinct addresses, each 20 times", older(999, 20) + newer, offered, ""},
      {"one address 20,000 times", older(1, 20'000) + newer, offered, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto found = newestOnPage(c.page, kHost, "lin", "8.4.6");
    if (c.error.empty()) {
      // Guards the test data itself: if the built page outgrew the size limit, this message would
      // say so instead of leaving a puzzling refusal.
      ASSERT_LE(c.page.size(), kMaxPageBytes) << "a page meant to be within the limits";
      ASSERT_TRUE(found.has_value()) << found.error().message;
      EXPECT_EQ(*found, c.offered);
    } else {
      ASSERT_FALSE(found.has_value());
      EXPECT_EQ(found.error().message, c.error);
    }
  }

  // Without a limit every distinct address of a large page is found once, in order.
  const auto all = downloadAddresses(older(20'000, 1) + older(20'000, 1), kHost);
  // The second half repeats the first, so it must add nothing to the 20,000 found.
  ASSERT_EQ(all.size(), 20'000u);
  EXPECT_EQ(all[12'345].version, "1.1.2345");
  // With a limit of 3 the search returns just three of the 20,000 addresses.
  EXPECT_EQ(downloadAddresses(older(20'000, 1), kHost, 3).size(), 3u);
}

// Letter case doesn't matter. The Android agent also contains "Linux" and must still give no
// system, so finding that word isn't enough.
TEST(UpdateCheck, TheSystemComesFromTheUserAgent) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64) QtWebEngine/6.4.2", "win"},
      {"Mozilla/5.0 (WINDOWS NT 10.0)", "win"},
      {"Mozilla/5.0 (Macintosh; Intel Mac OS X 13_1)", "mac"},
      {"Mozilla/5.0 (X11; Linux x86_64) QtWebEngine/6.4.2 Chrome/102.0.5005.177", "lin"},
      {"Mozilla/5.0 (Linux; Android 13; Pixel 7)", std::nullopt},
      {"Mozilla/5.0 (X11; FreeBSD amd64)", std::nullopt},
  };
  for (const auto& [agent, system] : cases) EXPECT_EQ(systemOf(agent), system) << agent;
}

TEST(UpdateCheck, TheNewestBuildForThisSystemIsOffered) {
  // The last field is only carried along to tell the candidates apart, so it needn't be a real
  // address here.
  const Candidate x64{"win", "8.5.0", "x64", "x64.exe"}, universal{"win", "8.5.0", "universal", "u.exe"};
  const Candidate older{"win", "8.4.6", "x64", "old.exe"}, linux{"lin", "9.0.0", "x64", "lin.AppImage"};
  const Candidate bigger{"win", "8.10.0", "x64", "810.exe"};
  struct Case {
    const char* label;
    std::vector<Candidate> candidates;
    const char* system;
    const char* running;
    std::optional<Candidate> offered;
  };
  // The universal build wins a tie in version although it is listed second. 8.10.0 beats 8.5.0
  // because 10 is above 5 as a number. "8.4.6-dev" is compared by its three numbers, whereas "8.4"
  // can't be compared and so offers nothing.
  const std::vector<Case> cases = {
      {"two architectures: universal first", {x64, universal}, "win", "8.4.6", universal},
      {"only equal or older versions", {older, x64}, "win", "8.5.0", std::nullopt},
      {"numbers compare as numbers", {x64, bigger}, "win", "8.4.6", bigger},
      {"another system's build is not offered", {linux}, "win", "8.4.6", std::nullopt},
      {"no system", {x64}, "", "8.4.6", std::nullopt},
      {"a running version with a suffix still counts", {x64}, "win", "8.4.6-dev", x64},
      {"a running version without three numbers", {x64}, "win", "8.4", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(choose(c.candidates, c.system, c.running), c.offered) << c.label;
}

// The remembered notice holds a version and the time it was put off. It silences only that same
// version, and only while less than kQuietMs has passed: one millisecond short is quiet, exactly
// kQuietMs shows the notice again.
TEST(UpdateCheck, LaterKeepsTheNoticeQuietForThreeDaysAndThatVersionOnly) {
  constexpr std::int64_t now = 1'800'000'000'000;
  // Builds the remembered text by hand, with "at" as a plain number in milliseconds.
  const auto memory = [](const char* version, std::int64_t at) {
    return std::string(R"({"version":")") + version + R"(","at":)" + std::to_string(at) + "}";
  };
  EXPECT_FALSE(mayNotify("8.5.0", memory("8.5.0", now - 60'000), now));
  EXPECT_FALSE(mayNotify("8.5.0", memory("8.5.0", now - kQuietMs + 1), now));
  EXPECT_TRUE(mayNotify("8.5.0", memory("8.5.0", now - kQuietMs), now)) << "three days passed";
  EXPECT_TRUE(mayNotify("8.6.0", memory("8.5.0", now - 60'000), now)) << "a newer version shows at once";
  EXPECT_TRUE(mayNotify("8.5.0", R"({"version":"8.5.0"})", now)) << "no time";
  EXPECT_TRUE(mayNotify("8.5.0", "", now));
  // A memory that is empty, unreadable or without a time counts as no memory, so damaged data
  // can't hide an update.
  EXPECT_TRUE(mayNotify("8.5.0", "not json", now));
}

}  // namespace
