// Any bytes as the web site's home page: every address found is in the page once, in order of
// appearance, and of the download form; the limits hold; the build offered is one of them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "shell/update_check.h"

using namespace zyrk::core::update_check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kHost = "drakvelzyrk.example";
  constexpr std::string_view kPrefix = "https://updates.drakvelzyrk.example/drakvel-zyrk-";
  const auto found = downloadAddresses(page, kHost);
  std::set<std::string_view> seen;
  std::size_t after = 0;
  for (const Candidate& candidate : found) {
    const std::size_t at = page.find(candidate.url, after);
    if (!candidate.url.starts_with(kPrefix) || at == std::string_view::npos) std::abort();
    if (!seen.insert(candidate.url).second) std::abort();
    after = at + 1;
  }
  if (downloadAddresses(page, kHost, 2).size() != std::min<std::size_t>(found.size(), 2)) std::abort();
  const auto offered = newestOnPage(page, kHost, "lin", "1.0.0");
  if (offered && *offered && std::ranges::find(found, **offered) == found.end()) std::abort();
  if (!offered && found.size() <= kMaxAddresses && page.size() <= kMaxPageBytes) std::abort();
  return 0;
}
