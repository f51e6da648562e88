#include "shell/update_check.h"

#include <gtest/gtest.h>

using namespace zyrk::core::update_check;

namespace {

constexpr char kHost[] = "drakvelzyrk.example";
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
  EXPECT_TRUE(downloadAddresses(noise, kHost).empty());
}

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

TEST(UpdateCheck, LaterKeepsTheNoticeQuietForThreeDaysAndThatVersionOnly) {
  constexpr std::int64_t now = 1'800'000'000'000;
  const auto memory = [](const char* version, std::int64_t at) {
    return std::string(R"({"version":")") + version + R"(","at":)" + std::to_string(at) + "}";
  };
  EXPECT_FALSE(mayNotify("8.5.0", memory("8.5.0", now - 60'000), now));
  EXPECT_FALSE(mayNotify("8.5.0", memory("8.5.0", now - kQuietMs + 1), now));
  EXPECT_TRUE(mayNotify("8.5.0", memory("8.5.0", now - kQuietMs), now)) << "three days passed";
  EXPECT_TRUE(mayNotify("8.6.0", memory("8.5.0", now - 60'000), now)) << "a newer version shows at once";
  EXPECT_TRUE(mayNotify("8.5.0", R"({"version":"8.5.0"})", now)) << "no time";
  EXPECT_TRUE(mayNotify("8.5.0", "", now));
  EXPECT_TRUE(mayNotify("8.5.0", "not json", now));
}

}  // namespace
