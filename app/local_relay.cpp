#include "local_relay.h"

#include <QThread>

#include "relay_server.h"

namespace zyrk::app {

namespace {

class ThreadRelay : public LocalRelay {
 public:
  ~ThreadRelay() override {
    if (server) QMetaObject::invokeMethod(server, [s = server] { delete s; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
  }
  quint16 port() const override { return listening; }

  QThread thread;
  relay::RelayServer* server = nullptr;
  quint16 listening = 0;
};

}  // namespace

std::expected<std::unique_ptr<LocalRelay>, std::string> LocalRelay::start(const QHostAddress& address, quint16 port) {
  auto out = std::make_unique<ThreadRelay>();
  out->thread.start();
  QObject there;  // runs the set-up on the relay's thread
  there.moveToThread(&out->thread);
  std::string error;
  QMetaObject::invokeMethod(
      &there,
      [&] {
        auto* server = new relay::RelayServer({});
        if (server->listen(address, port)) {
          out->server = server;
          out->listening = server->port();
        } else {
          error = server->errorString().toStdString();
          delete server;
        }
      },
      Qt::BlockingQueuedConnection);
  if (!out->server) return std::unexpected(error);
  return out;
}

}  // namespace zyrk::app
