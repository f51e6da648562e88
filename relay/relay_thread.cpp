/*
 * Runs a RelayServer on a thread of its own; the port is bound on the caller's thread first, so a
 * failed bind is returned from start() and no thread is made.
 */
#include "relay_thread.h"

namespace zyrk::relay {

RelayThread::RelayThread(RelayOptions options) : options(std::move(options)) {}

RelayThread::~RelayThread() {
  stop();
}

std::expected<std::uint16_t, std::string> RelayThread::start(const std::string& address, std::uint16_t port) {
  stop();
  try {
    auto next = std::make_unique<RelayServer>(options);
    const auto bound = next->listen(address, port);
    if (!bound) return bound;
    thread = std::thread([relay = next.get()] { relay->run(); });
    server = std::move(next);
    boundPort = *bound;
    return bound;
  } catch (const std::exception& fault) {
    return std::unexpected(std::string("Не удалось запустить сервер комнат: ") + fault.what());
  }
}

void RelayThread::stop() {
  if (!thread.joinable()) return;
  server->stop();
  // The join comes before the reset because run() still uses the server through a bare pointer.
  thread.join();
  server.reset();
  boundPort = 0;
}

}  // namespace zyrk::relay
