// Guest frames and link events against a room host, once from the lobby and once from a draft
// under way. The host must not crash, a link holds at most one seat, a link that has left holds
// none, a guest seat is online exactly while a link holds it, a guest's message never closes
// another guest's link, a pick past the end of the booster naming no card takes nothing, and
// everything the host sends reads back as a message of the catalogue.
//
// The input is lines:
//   d LINK JSON   an application message from guest link LINK
//   l LINK        the link leaves
//   r             the relay connection drops (every link is gone; numbers may come back)
//   t MS          the clock moves on by MS and ticks
//   s             the host starts the draft
//   p INDEX       the host picks
//   b             the host is ready to end the break
//   k SEAT        the host removes a seat in the lobby
//   o FROM TO     the host moves a seat in the lobby
//   u BOTS 0|1    the host changes the bot count and whether it referees
//   z             the host pauses the clock, or resumes it
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "online/room_host.h"
#include "online/room_messages.h"

using namespace zyrk::core;
using namespace zyrk::core::online;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::int64_t numberAt(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  at = static_cast<std::size_t>(end - text.data());
  return ec == std::errc{} ? value : 0;
}

struct Harness {
  std::int64_t now = 1'765'000'000'000;
  Mt19937Real random{1};
  int serial = 0;
  RoomHost host;
  std::set<LinkId> gone;

  explicit Harness(RoomConfig config)
      : host("Ключ", std::move(config), Identity{"host", "Хозяин"},
             HostDeps{.now = [this] { return now; },
                      .random = [this] { return random.nextNumber(); },
                      .booster =
                          [this](int set) {
                            CardIds ids;
                            for (int i = 0; i < 4; ++i)
                              ids.push_back(std::to_string(set) + "-" + std::to_string(++serial));
                            return ids;
                          },
                      .pick = [](const CardIds& ids) { return ids.size(); }}) {}

  // What the relay does with the host's output, then the invariants. actor: the guest link whose
  // message caused it, if any.
  void take(const HostOutput& out, std::optional<LinkId> actor = std::nullopt) {
    for (const auto& [link, message] : out.sends) {
      check(!gone.contains(link));
      check(readHostMessage(message).has_value());
    }
    for (const LinkId link : out.drops) {
      if (actor) check(link == *actor);
    }
    for (const LinkId link : out.drops) {
      if (gone.insert(link).second) take(host.linkClosed(link));
    }
    checkSeats();
  }

  void checkSeats() const {
    const Json& seats = host.state()["seats"];
    check(seats.size() <= static_cast<std::size_t>(kCapacity));
    std::set<LinkId> holding;
    for (std::size_t seat = 0; seat < seats.size(); ++seat) {
      const auto link = host.linkOfSeat(seat);
      if (link) {
        check(holding.insert(*link).second);
        check(!gone.contains(*link));
      }
      if (seat > 0 && seats[seat]["kind"] == "human") check(seats[seat]["connected"] == link.has_value());
    }
  }

  std::optional<std::size_t> seatOfLink(LinkId link) const {
    for (std::size_t seat = 0; seat < host.state()["seats"].size(); ++seat) {
      if (host.linkOfSeat(seat) == link) return seat;
    }
    return std::nullopt;
  }

  std::size_t pickCount(std::size_t seat) const {
    std::size_t count = 0;
    for (const Json& round : host.state()["seats"][seat]["picks"]) count += round.size();
    return count;
  }

  // The seat of a pick that names no card and points past the end of its booster: it must take
  // nothing, however large the index.
  std::optional<std::size_t> pickOutsideTheBooster(LinkId link, const Json& message) const {
    const auto seat = seatOfLink(link);
    const auto read = readGuestMessage(message);
    const Pick* pick = read ? std::get_if<Pick>(&*read) : nullptr;
    const Json& queues = host.state()["queues"];
    if (!seat || !pick || !pick->cardId.empty() || *seat >= queues.size()) return std::nullopt;
    return static_cast<std::uint64_t>(pick->index) >= queues[*seat].size() ? seat : std::nullopt;
  }

  void hello(LinkId link, const std::string& uuid) {
    take(host.received(link, Hello{.uuid = uuid, .name = uuid}.toJson()), link);
  }

  void run(std::string_view line) {
    if (line.empty()) return;
    std::size_t at = 1;
    switch (line[0]) {
      case 'd': {
        const LinkId link = numberAt(line, at);
        if (gone.contains(link)) return;  // the relay never hands on data of a link that left
        const Json message = Json::parse(line.substr(std::min(at, line.size())), nullptr, false);
        if (message.is_discarded()) return;
        const auto outside = pickOutsideTheBooster(link, message);
        const std::size_t picks = outside ? pickCount(*outside) : 0;
        take(host.received(link, message), link);
        if (outside) check(pickCount(*outside) == picks);
        return;
      }
      case 'l': {
        const LinkId link = numberAt(line, at);
        if (gone.insert(link).second) take(host.linkClosed(link));
        return;
      }
      case 'r':
        take(host.relayDown());
        gone.clear();
        return;
      case 't':
        now += std::clamp<std::int64_t>(numberAt(line, at), 0, 10'000'000);
        take(host.tick());
        return;
      case 's': take(host.startDraft()); return;
      case 'p': take(host.localPick(static_cast<std::size_t>(numberAt(line, at)), "")); return;
      case 'b': take(host.localBreakReady()); return;
      case 'k': take(host.kick(static_cast<int>(std::clamp<std::int64_t>(numberAt(line, at), -1, 100)))); return;
      case 'o': {
        const auto from = static_cast<int>(std::clamp<std::int64_t>(numberAt(line, at), -1, 100));
        const auto to = static_cast<int>(std::clamp<std::int64_t>(numberAt(line, at), -1, 100));
        take(host.reorder(from, to));
        return;
      }
      case 'u': {
        RoomConfig config = RoomConfig::fromJson(host.state()["config"]);
        config.bots = static_cast<int>(std::clamp<std::int64_t>(numberAt(line, at), 0, 16));
        config.referee = numberAt(line, at) != 0;
        take(host.updateConfig(config));
        return;
      }
      case 'z': take(host.paused() ? host.resumeTimer() : host.pauseTimer()); return;
      default: return;
    }
  }
};

RoomConfig roomConfig() {
  RoomConfig config;
  config.bots = 1;
  config.boostersSet = {"40", "", "50", "", "", ""};
  return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool drafting : {false, true}) {
    Harness harness(roomConfig());
    if (drafting) {
      // Guests "g1" and "g2" on links 1 and 2, the draft started.
      harness.hello(1, "g1");
      harness.hello(2, "g2");
      harness.take(harness.host.startDraft());
      check(harness.host.phase() == "drafting");
    }
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = std::min(text.find('\n', start), text.size());
      harness.run(text.substr(start, end - start));
      start = end + 1;
    }
  }
  return 0;
}
