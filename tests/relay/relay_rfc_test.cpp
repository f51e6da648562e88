// The relay's side of RFC 6455, spoken to byte by byte: which opening handshakes open a
// WebSocket and which HTTP answer the others get, and which frames end the connection with
// which close code. Run against the zyrk-relay program and against the relay the desktop
// program runs on a thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "raw_client.h"
#include "relay_farm.h"
#include "relay_thread.h"

using zyrk::testing::closePayload;
using zyrk::testing::frameBytes;
using zyrk::testing::RawClient;
using zyrk::testing::RawFrame;

namespace {

// The sample key of RFC 6455 and the answer it must get.
constexpr const char* kKey = "dGhlIHNhbXBsZSBub25jZQ==";
// The base64 of the SHA-1 of kKey followed by the fixed GUID of RFC 6455; it belongs to that one
// key, so the two constants change together.
constexpr const char* kAccept = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";
// The room in this query stays the same on connections whose messages then host or join rooms of
// other names.
constexpr const char* kRequestLine = "GET /zyrk-relay?room=dzyrk-draft-r HTTP/1.1";

// An opening handshake; `changes` replaces the named headers' values (an empty value leaves the
// header out) or adds headers the request does not have ("+Name" adds another of a header).
std::string handshake(std::string_view requestLine = kRequestLine,
                      const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  // A vector of pairs keeps the order and allows one name twice, which the "two keys" case needs.
  std::vector<std::pair<std::string, std::string>> headers = {{"Host", "127.0.0.1"},
                                                              {"Upgrade", "websocket"},
                                                              {"Connection", "Upgrade"},
                                                              {"Sec-WebSocket-Key", kKey},
                                                              {"Sec-WebSocket-Version", "13"}};
  // Names are compared exactly, case included. No header above starts with '+', so
  // "+Sec-WebSocket-Key" matches nothing and is appended without its sign, leaving two keys; a
  // plain "Sec-WebSocket-Key" would have replaced the first.
  for (const auto& [name, value] : changes) {
    const auto it = std::ranges::find(headers, name, &std::pair<std::string, std::string>::first);
    if (it != headers.end())
      it->second = value;
    else
      headers.emplace_back(name.starts_with('+') ? name.substr(1) : name, value);
  }
  std::string text = std::string(requestLine) + "\r\n";
  for (const auto& [name, value] : headers)
    if (!value.empty()) text += name + ": " + value + "\r\n";
  // The blank line ends the head, so a caller can append a body to the result, as the "a body"
  // case does.
  return text + "\r\n";
}

// In "HTTP/1.1 101 ..." the code is the three characters from index 9. A head that is empty, cut
// short or not HTTP/1.x gives 0, which equals no status expected here.
int statusOf(const std::string& head) {
  return head.size() > 12 && head.starts_with("HTTP/1.") ? std::stoi(head.substr(9, 3)) : 0;
}

// The payload is the two bytes of the code alone (1002 is 0x03 0xEA), so comparing with it also
// demands that the relay sends no reason text.
RawClient::Frame closeFrame(int code) {
  return {0x8, closePayload(code)};
}

// The next frame that is not a heartbeat.
std::optional<RawClient::Frame> nextFrame(RawClient& client) {
  // A heartbeat is known by its exact text. A lost connection or a timeout comes back as an empty
  // optional and ends the loop too; each heartbeat skipped starts a new wait.
  for (;;) {
    auto frame = client.readFrame();
    if (!frame || frame->payload != R"({"t":"hb"})") return frame;
  }
}

enum class Relay { Program, Thread };

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of Relay.
void PrintTo(Relay relay, std::ostream* out) {
  *out << (relay == Relay::Program ? "the zyrk-relay program" : "a RelayThread");
}

// GoogleTest makes a new fixture for each test and parameter, so each starts its own relay. The
// tests rely on that: the first guest is expected to be cid 1, and failed joins counted in one
// test must not use up an address's allowance in another.
class RelayRfc : public ::testing::TestWithParam<Relay> {
 protected:
  // Starts one of the two relays and leaves the other member idle. Both pick a free port, which is
  // known only after the start; a failed ASSERT here keeps the test body from running against port
  // 0.
  void SetUp() override {
    if (GetParam() == Relay::Program) {
      ASSERT_TRUE(process.start(ZYRK_RELAY));
      port = process.port;
    } else {
      const auto started = thread.start("127.0.0.1", 0);
      ASSERT_TRUE(started.has_value()) << started.error();
      port = *started;
    }
  }

  // A connection whose WebSocket is open.
  std::unique_ptr<RawClient> open() {
    // EXPECT is used below because ASSERT cannot return from a function with a result. The caller
    // therefore gets a client even after a failed handshake, and its later reads fail. Frames that
    // arrive together with the head stay buffered in the client for the next read.
    auto client = std::make_unique<RawClient>(port);
    client->write(handshake());
    const std::string head = client->readHead();
    EXPECT_EQ(statusOf(head), 101) << head;
    return client;
  }

  // The defaults of RawFrame make this one final, masked text frame, the form a well-behaved
  // client sends.
  static void say(RawClient& client, std::string text) { client.write(frameBytes({.payload = std::move(text)})); }

  std::uint16_t port = 0;
  zyrk::testing::RelayProcess process;
  zyrk::relay::RelayThread thread;
};

// Each request gets its own connection, since a refusal must end it. An accepted one must carry
// the accept value computed from kKey; a refused one must both announce the close and carry it
// out.
TEST_P(RelayRfc, HandshakesThatAreNotWebSocketGetAnHttpAnswer) {
  const struct {
    const char* name;
    // A valid key is 16 bytes, 24 characters ending in "==". Twenty characters decode to 15 bytes,
    // and 24 with a single '=' to 17, so text length alone does not decide. In the stray-bits case
    // the final Q (010000) becomes R (010001): a lenient decoder would still yield the bytes of
    // kKey, as the last four bits are dropped.
    std::string request;
    int status;
  } cases[] = {
      {"a WebSocket handshake", handshake(), 101},
      {"names and tokens in any case, Connection a list",
       handshake(kRequestLine, {{"Upgrade", "WebSocket"}, {"Connection", "keep-alive, upgrade"}}), 101},
      {"no Sec-WebSocket-Key", handshake(kRequestLine, {{"Sec-WebSocket-Key", ""}}), 400},
      {"a key of 15 bytes", handshake(kRequestLine, {{"Sec-WebSocket-Key", "AAAAAAAAAAAAAAAAAAAA"}}), 400},
      {"a key of 17 bytes", handshake(kRequestLine, {{"Sec-WebSocket-Key", "AAAAAAAAAAAAAAAAAAAAAAA="}}), 400},
      {"a key that is not base64", handshake(kRequestLine, {{"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZ!=="}}), 400},
      {"a key with stray bits before its padding",
       handshake(kRequestLine, {{"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZR=="}}), 400},
      {"two keys", handshake(kRequestLine, {{"+Sec-WebSocket-Key", "AQIDBAUGBwgJCgsMDQ4PEA=="}}), 400},
      {"no Upgrade", handshake(kRequestLine, {{"Upgrade", ""}}), 400},
      {"an Upgrade to something else", handshake(kRequestLine, {{"Upgrade", "h2c"}}), 400},
      {"no Connection: Upgrade", handshake(kRequestLine, {{"Connection", "keep-alive"}}), 400},
      {"POST", handshake("POST /zyrk-relay HTTP/1.1"), 400},
      {"PUT", handshake("PUT /zyrk-relay HTTP/1.1"), 400},
      {"HTTP/1.0", handshake("GET /zyrk-relay HTTP/1.0"), 400},
      {"no Host", handshake(kRequestLine, {{"Host", ""}}), 400},
      {"version 8", handshake(kRequestLine, {{"Sec-WebSocket-Version", "8"}}), 426},
      {"no version", handshake(kRequestLine, {{"Sec-WebSocket-Version", ""}}), 426},
      {"a body", handshake(kRequestLine, {{"Content-Length", "5"}}) + "hello", 400},
      {"not HTTP", "hello relay\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(port);
    // Leaves the whole test, not just this case; the EXPECTs below let the remaining cases run.
    ASSERT_TRUE(client.connected);
    client.write(c.request);
    const std::string head = client.readHead();
    EXPECT_EQ(statusOf(head), c.status) << head;
    if (c.status == 101) {
      // The line breaks on both sides make the whole header line match, so a longer value that
      // merely contains the expected one fails.
      EXPECT_NE(head.find(std::string("\r\nSec-WebSocket-Accept: ") + kAccept + "\r\n"), std::string::npos) << head;
      continue;
    }
    // The refusal for a wrong version must also name the version the relay speaks, so that a
    // client could try again.
    if (c.status == 426) {
      EXPECT_NE(head.find("\r\nSec-WebSocket-Version: 13\r\n"), std::string::npos) << head;
    }
    EXPECT_NE(head.find("\r\nConnection: close\r\n"), std::string::npos) << head;
    // Skips whatever body follows the head; a connection reset counts as an end as well.
    EXPECT_TRUE(client.endsConnection());
  }
}

// One text message in `count` fragments of `size` bytes.
std::vector<RawFrame> fragments(int count, std::size_t size) {
  // The first frame carries the text opcode, the others are continuations, and the last alone has
  // the final bit. With 2000 fragments of 40 bytes the sum is 80000: no frame is large, and 64 KiB
  // (65536) is passed at the 1639th, since 1638 × 40 is 65520.
  std::vector<RawFrame> out;
  for (int i = 0; i < count; ++i)
    out.push_back({.opcode = i == 0 ? 0x1 : 0x0, .payload = std::string(size, 'f'), .fin = i == count - 1});
  return out;
}

// Each case opens a fresh WebSocket, writes its frames in order and compares the first frame that
// comes back. Beside the violations there are valid closes and pings, which show that the relay
// does not simply refuse everything.
TEST_P(RelayRfc, FramesThatBreakTheProtocolEndTheConnectionWithTheirCode) {
  // One such payload stays below 64 KiB; two together make 80000 bytes, so the limit has to hold
  // for the assembled message and not just for a frame.
  const std::string big(40000, 'a');
  const struct {
    const char* name;
    // The "frame over 64 KiB" states 70000 bytes in its header and sends none of them, so the
    // relay must answer from the header alone. With minimalLength false, the two bytes "{}" are
    // announced in the 16-bit form.
    std::vector<RawFrame> frames;
    // In the last case the pong must come while the text message is still in fragments or before
    // its answer, because control frames may stand between fragments.
    RawClient::Frame answer;
  } cases[] = {
      {"an unmasked frame", {{.payload = R"({"t":"host","room":"u"})", .masked = false}}, closeFrame(1002)},
      {"a binary frame", {{.opcode = 0x2, .payload = "\x01\x02"}}, closeFrame(1003)},
      {"text that is not UTF-8", {{.payload = "{\"t\":\"\xc3\x28\"}"}}, closeFrame(1007)},
      {"text whose UTF-8 is cut at a fragment's end and not continued",
       {{.payload = "\xd0", .fin = false}, {.opcode = 0x0, .payload = "A"}},
       closeFrame(1007)},
      {"the first reserved bit", {{.payload = "{}", .rsv = 4}}, closeFrame(1002)},
      {"the third reserved bit", {{.payload = "{}", .rsv = 1}}, closeFrame(1002)},
      {"reserved data opcode 3", {{.opcode = 0x3, .payload = "{}"}}, closeFrame(1002)},
      {"reserved control opcode 11", {{.opcode = 0xb}}, closeFrame(1002)},
      {"a fragmented ping", {{.opcode = 0x9, .payload = "x", .fin = false}}, closeFrame(1002)},
      {"a ping of 126 bytes", {{.opcode = 0x9, .payload = std::string(126, 'p')}}, closeFrame(1002)},
      {"a continuation with nothing to continue", {{.opcode = 0x0, .payload = "{}"}}, closeFrame(1002)},
      {"a new message inside a fragmented one", {{.payload = "{", .fin = false}, {.payload = "}"}}, closeFrame(1002)},
      {"a length not in its shortest form", {{.payload = "{}", .minimalLength = false}}, closeFrame(1002)},
      {"a frame over 64 KiB", {{.payload = "", .length = 70000}}, closeFrame(1009)},
      {"a message over 64 KiB in fragments",
       {{.payload = big, .fin = false}, {.opcode = 0x0, .payload = big}},
       closeFrame(1009)},
      {"a close of one byte", {{.opcode = 0x8, .payload = "\x03"}}, closeFrame(1002)},
      {"close code 999", {{.opcode = 0x8, .payload = closePayload(999)}}, closeFrame(1002)},
      {"close code 1005", {{.opcode = 0x8, .payload = closePayload(1005)}}, closeFrame(1002)},
      {"close code 1006", {{.opcode = 0x8, .payload = closePayload(1006)}}, closeFrame(1002)},
      {"close code 1016", {{.opcode = 0x8, .payload = closePayload(1016)}}, closeFrame(1002)},
      {"a close reason that is not UTF-8", {{.opcode = 0x8, .payload = closePayload(1000, "\xff")}}, closeFrame(1002)},
      {"close code 5000", {{.opcode = 0x8, .payload = closePayload(5000)}}, closeFrame(1002)},
      {"close code 65535", {{.opcode = 0x8, .payload = closePayload(65535)}}, closeFrame(1002)},
      {"a message over 64 KiB in 2000 fragments", fragments(2000, 40), closeFrame(1009)},
      {"close 1000 is answered with 1000", {{.opcode = 0x8, .payload = closePayload(1000, "bye")}}, closeFrame(1000)},
      {"close 1001 is answered with 1001", {{.opcode = 0x8, .payload = closePayload(1001)}}, closeFrame(1001)},
      {"close 3000 is answered with 3000", {{.opcode = 0x8, .payload = closePayload(3000)}}, closeFrame(3000)},
      {"close 4999 is answered with 4999", {{.opcode = 0x8, .payload = closePayload(4999)}}, closeFrame(4999)},
      {"a close without a code is answered with 1000", {{.opcode = 0x8}}, closeFrame(1000)},
      {"a ping is answered with its payload", {{.opcode = 0x9, .payload = "still there?"}}, {0xa, "still there?"}},
      {"a text message in fragments, with a ping between them",
       {{.payload = R"({"t":"host",)", .fin = false},
        {.opcode = 0x9, .payload = "p"},
        {.opcode = 0x0, .payload = R"("room":"fragments"})"}},
       {0xa, "p"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto client = open();
    // The results of the writes are not checked: the relay may end the connection before the last
    // fragment is out, and what counts is its answer.
    for (const RawFrame& frame : c.frames) client->write(frameBytes(frame));
    const auto answer = client->readFrame();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->opcode, c.answer.opcode);
    EXPECT_EQ(answer->payload, c.answer.payload);
    if (c.answer.opcode == 0x8) {
      // The closing handshake completes (a relay that started it waits for the answer).
      client->write(frameBytes({.opcode = 0x8, .payload = answer->payload}));
      EXPECT_TRUE(client->endsConnection());
    }
  }
}

// The expected texts are compared byte for byte, so the order of the JSON keys and the absence of
// spaces are part of what is checked.
TEST_P(RelayRfc, AFragmentedMessageIsOneFrameAndAnUnmaskedOneIsNeverForwarded) {
  const auto host = open();
  host->write(frameBytes({.payload = R"({"t":"host",)", .fin = false}));
  host->write(frameBytes({.opcode = 0x0, .payload = R"("room":"dzyrk-draft-m"})"}));
  EXPECT_EQ(nextFrame(*host), (RawClient::Frame{0x1, R"({"t":"hosting"})"}));
  auto guest = open();
  say(*guest, R"({"t":"join","room":"dzyrk-draft-m"})");
  EXPECT_EQ(nextFrame(*guest), (RawClient::Frame{0x1, R"({"t":"joined"})"}));
  EXPECT_EQ(nextFrame(*host), (RawClient::Frame{0x1, R"({"t":"guest","cid":1})"}));

  say(*guest, R"({"t":"d","d":{"v":2,"t":"hello"}})");
  // The relay adds the guest's cid and passes the inner "d" on unchanged.
  EXPECT_EQ(nextFrame(*host), (RawClient::Frame{0x1, R"({"t":"d","cid":1,"d":{"v":2,"t":"hello"}})"}));

  // Apart from the missing mask, this is a message like the one just forwarded. Had it got
  // through, the host would read it before "left", and the last check would fail.
  guest->write(frameBytes({.payload = R"({"t":"d","d":{"v":2,"t":"pick"}})", .masked = false}));
  EXPECT_EQ(nextFrame(*guest), closeFrame(1002));
  guest.reset();  // as a client does once its connection has failed
  // The host hears that the guest left, and nothing of what it sent unmasked.
  EXPECT_EQ(nextFrame(*host), (RawClient::Frame{0x1, R"({"t":"left","cid":1})"}));
}

TEST_P(RelayRfc, GuessingARoomKeyIsSlowedPerAddressAndPastTheAllowanceTellsNothing) {
  const auto host = open();
  say(*host, R"({"t":"host","room":"dzyrk-draft-real"})");
  ASSERT_EQ(nextFrame(*host), (RawClient::Frame{0x1, R"({"t":"hosting"})"}));
  const auto from = [this](const char* address) {
    auto client = std::make_unique<RawClient>(port, address);
    client->write(handshake());
    EXPECT_EQ(statusOf(client->readHead()), 101);
    return client;
  };
  const RawClient::Frame noRoom{0x1, R"({"t":"no_room"})"};
  // A connection fails three joins and is closed; an address fails ten in a burst.
  for (int failed = 0; failed < 10;) {
    // Ten failures take four connections: three with three tries each, then one with a single try.
    const auto guesser = from("127.0.0.2");
    int tries = 0;
    for (; tries < 3 && failed < 10; ++tries, ++failed) {
      say(*guesser, R"({"t":"join","room":"dzyrk-draft-guess-)" + std::to_string(failed) + "\"}");
      EXPECT_EQ(nextFrame(*guesser), noRoom);
    }
    // The fourth connection stops after one try because the ten are used up, so no close is
    // expected on it.
    if (tries == 3) {
      EXPECT_EQ(nextFrame(*guesser), closeFrame(1008));
    }
  }
  // Then even the right key is "no_room", and the host hears of no guest.
  const auto late = from("127.0.0.2");
  say(*late, R"({"t":"join","room":"dzyrk-draft-real"})");
  // The answer is the same as for a room that does not exist, so a guesser cannot tell a hit from
  // a miss.
  EXPECT_EQ(nextFrame(*late), noRoom);
  // A player at another address joins at once, and is the first guest the host hears of.
  const auto player = from("127.0.0.3");
  say(*player, R"({"t":"join","room":"dzyrk-draft-real"})");
  EXPECT_EQ(nextFrame(*player), (RawClient::Frame{0x1, R"({"t":"joined"})"}));
  // Cid 1 and no earlier frame show that the late join with the right key never reached the host.
  EXPECT_EQ(nextFrame(*host), (RawClient::Frame{0x1, R"({"t":"guest","cid":1})"}));
}

TEST_P(RelayRfc, NothingAClientSendsStopsTheRelay) {
  // The fixed seed makes each run send the same bytes, so a failing round, named by the trace, can
  // be repeated.
  std::mt19937 random(7);
  // The length runs from 0 to most - 1, so some writes are empty.
  const auto bytes = [&random](std::size_t most) {
    std::string text(random() % most, '\0');
    for (char& c : text) c = static_cast<char>(random());
    return text;
  };
  for (int i = 0; i < 300; ++i) {
    // Rounds take turns in threes: noise in place of a handshake, noise after a valid handshake,
    // and four built frames after a valid handshake.
    SCOPED_TRACE(i);
    if (i % 3 == 0) {
      RawClient stranger(port);
      stranger.write(bytes(600));
      continue;
    }
    const auto client = open();
    if (i % 3 == 1) {
      client->write(bytes(600));
      continue;
    }
    // Frames of any kind, masked or not, fragmented or not, some saying more than they hold.
    for (int frame = 0; frame < 4; ++frame) {
      // One draw decides the frame's shape by its bits: 0 to 3 the opcode, 4 the final bit, 5 and
      // 6 the mask (absent in one of four), 7 to 9 the reserved bits, 10 and 11 a false length
      // (one in four). For example, 0x31 gives a final, masked text frame with no reserved bits
      // and a random stated length.
      const unsigned kind = random();
      client->write(
          frameBytes({.opcode = static_cast<int>(kind % 16),
                      .payload = bytes(200),
                      .fin = (kind & 0x10) != 0,
                      .masked = (kind & 0x60) != 0,
                      .rsv = (kind & 0x380) == 0 ? 0 : static_cast<int>((kind >> 7) % 8),
                      .length = (kind & 0xc00) == 0 ? std::optional<std::uint64_t>(random() % 100000) : std::nullopt}));
    }
  }
  // The proof is a new connection that can still host a room after all the rounds.
  const auto host = open();
  say(*host, R"({"t":"host","room":"dzyrk-draft-after"})");
  EXPECT_EQ(nextFrame(*host), (RawClient::Frame{0x1, R"({"t":"hosting"})"}));
}

// The empty first argument leaves the test names without a prefix, as in
// RelayRfc.NothingAClientSendsStopsTheRelay/OnAThread.
INSTANTIATE_TEST_SUITE_P(, RelayRfc, ::testing::Values(Relay::Program, Relay::Thread),
                         [](const ::testing::TestParamInfo<Relay>& info) {
                           // GoogleTest allows letters, digits and underscores in these names, so
                           // the texts of PrintTo, which have spaces, could not serve.
                           return info.param == Relay::Program ? "TheProgram" : "OnAThread";
                         });

}  // namespace
