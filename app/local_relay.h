#pragma once

#include <QHostAddress>
#include <expected>
#include <memory>
#include <string>

namespace zyrk::app {

// The relay of a room on this computer, run inside the program on a thread of its own for as
// long as the object lives.
class LocalRelay {
 public:
  // Listens on the address and port (0: any free port); the error says why it could not.
  static std::expected<std::unique_ptr<LocalRelay>, std::string> start(const QHostAddress& address, quint16 port);
  virtual ~LocalRelay() = default;
  virtual quint16 port() const = 0;
};

}  // namespace zyrk::app
