#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include "relay_server.h"

namespace zyrk::relay {

// The relay inside the desktop program: serves rooms from a thread of its own, with no event
// loop of the caller's. Made, started, stopped and destroyed on one thread (the GUI's); a fault
// while serving a connection is logged on the relay's thread and never reaches the caller.
class RelayThread {
 public:
  explicit RelayThread(RelayOptions options = {});
  ~RelayThread();  // stops and joins
  RelayThread(const RelayThread&) = delete;
  RelayThread& operator=(const RelayThread&) = delete;

  // Listens on the address (every interface by default) and port (0: any free one) and starts
  // serving; returns the port, or why it could not listen, in Russian. Starting a running relay
  // again stops it first.
  std::expected<std::uint16_t, std::string> start(const std::string& address = "0.0.0.0", std::uint16_t port = 0);
  // Ends every connection and joins the thread; nothing happens when it is not running.
  void stop();
  bool running() const { return thread.joinable(); }
  std::uint16_t port() const { return boundPort; }

 private:
  RelayOptions options;
  std::unique_ptr<RelayServer> server;
  std::thread thread;
  std::uint16_t boundPort = 0;
};

}  // namespace zyrk::relay
