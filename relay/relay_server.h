#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zyrk::relay {

struct ServerImpl;

struct RelayOptions {
  std::size_t maxFrameBytes = 64 * 1024;
  std::size_t maxQueuedBytes = 4 * 1024 * 1024;  // unsent bytes a connection may hold
  int tickMs = 1000;
  std::int64_t firstFrameMs = 15000;
  std::int64_t heartbeatMs = 15000;
  int handshakeMs = 15000;  // the TLS and WebSocket opening handshakes, and the closing one
  int idleMs = 30000;       // silence before a ping, and again before the connection is closed
  int healthMs = 5000;      // the health check's request line must arrive within this
  int figuresMs = 60000;    // how often the figures are logged; 0: never
  // Connections at once, in total (0: the descriptor limit less reserveDescriptors, which the
  // process keeps for its own files) and from one peer address (an IPv6 /64 counts as one).
  // Past either, a new connection is closed as soon as it is accepted.
  std::size_t maxConnections = 0;
  std::size_t maxPerAddress = 32;
  std::size_t reserveDescriptors = 128;
  // The health port's own numbers, so that a flood there and one on the relay's port leave
  // each other alone.
  std::size_t maxHealthConnections = 32;
  std::size_t maxHealthPerAddress = 4;
  // What one connection may send, a second, with bursts of twice that: past it the relay
  // stops reading the connection until the allowance is back, and closes one that stays past
  // it for floodCutMs. A host speaks for a whole room, so its allowance is wider.
  double guestFramesPerSecond = 50;
  double guestBytesPerSecond = 128 * 1024;
  double hostFramesPerSecond = 4000;
  double hostBytesPerSecond = 16 * 1024 * 1024;
  int floodCutMs = 10000;
  // Rooms at once; 0: no limit.
  std::size_t maxRooms = 0;
  // When set, only a handshake for one of these paths is a WebSocket, and the path decides
  // the role: hostPath may only host a room, guestPath may only join one. Any other path gets
  // an HTTP refusal. The relay inside the program uses them as the secrets its invitation
  // carries.
  std::string hostPath, guestPath;
  // Addresses of load balancers in front of the relay: for their connections the client is the
  // last address of X-Forwarded-For, and the per-address limits count that one.
  std::vector<std::string> trustedProxies;
  // Where log lines go, on the relay's thread; by default standard error with the time.
  std::function<void(const std::string&)> log;
};

// The relay on real sockets, RFC 6455-strict on its side: every connection and frame goes
// through RelayRooms, whose answers are carried out here. Handshakes that are not WebSocket are
// answered with an HTTP error; protocol faults, binary frames, bad UTF-8 and frames over the
// size limit end their connection with the close code that names them; readers that fall too
// far behind are let go. Beside it, on a port of its own, a plain HTTP health check for a load
// balancer; and once a period a log line of its figures. Everything runs on the thread that
// calls run(); stop() may come from any thread.
class RelayServer {
 public:
  explicit RelayServer(RelayOptions options = {});
  ~RelayServer();
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;

  // Speak wss with this PEM certificate (chain) and key, RSA or ECDSA. Fails with a line that
  // names the file that could not be used.
  std::expected<void, std::string> useTls(const std::string& certFile, const std::string& keyFile);
  // Listens on the address and port (0: any free one) and returns the port; or a Russian text
  // saying why not: "Не удалось открыть порт 4000: адрес уже используется".
  std::expected<std::uint16_t, std::string> listen(const std::string& address, std::uint16_t port);
  // The health check: "GET /health" answers 200 and the figures, anything else an HTTP error.
  std::expected<std::uint16_t, std::string> listenHealth(const std::string& address, std::uint16_t port);
  // Whether the text is an IPv4 or IPv6 address to listen on.
  static bool isAddress(const std::string& text);
  // SIGTERM and SIGINT end run().
  void stopOnSignals();
  // Serves on the calling thread until stop(). A fault in handling one connection is logged and
  // the others go on.
  void run();
  void stop();

 private:
  std::unique_ptr<ServerImpl> impl;
};

}  // namespace zyrk::relay
