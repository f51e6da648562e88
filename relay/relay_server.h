#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocketServer>
#include <memory>
#include <unordered_map>

#include "online/relay_rooms.h"

class QWebSocket;

namespace zyrk::relay {

// The relay on real sockets: every connection and frame goes through RelayRooms, whose answers
// are carried out here. Binary frames, frames over the size limit and readers that fall too far
// behind end their connection. Beside it, on a port of its own, a plain HTTP health check for a
// load balancer; and once a period a log line of its figures.
class RelayServer : public QObject {
  Q_OBJECT
 public:
  struct Options {
    std::size_t maxFrameBytes = 64 * 1024;
    qint64 maxQueuedBytes = 4 * 1024 * 1024;  // unsent bytes a connection may hold
    int tickMs = 1000;
    std::int64_t firstFrameMs = 15000;
    std::int64_t heartbeatMs = 15000;
    int figuresMs = 60000;  // how often the figures are logged
    std::optional<QSslConfiguration> tls;
  };

  explicit RelayServer(Options options, QObject* parent = nullptr);
  ~RelayServer() override;

  bool listen(const QHostAddress& address, quint16 port);
  quint16 port() const { return server.serverPort(); }
  QString errorString() const { return server.errorString(); }
  // "GET /health" answers 200 and the figures while the relay listens, anything else 404.
  bool listenHealth(const QHostAddress& address, quint16 port);
  quint16 healthPort() const { return health.serverPort(); }
  QString healthErrorString() const { return health.errorString(); }
  void close();

 private:
  void accept();
  void carryOut(const std::vector<core::relay::Output>& outputs);
  void drop(core::relay::ConnId conn);
  void answerHealth(QTcpSocket* socket);
  void logFigures();
  static qint64 now();

  Options options;
  QWebSocketServer server;
  core::relay::RelayRooms rooms;
  std::unordered_map<core::relay::ConnId, QWebSocket*> sockets;
  core::relay::ConnId nextConn = 1;
  QTimer ticker;
  QTcpServer health;
  QTimer figures;
  QElapsedTimer figuresSince;
  qint64 framesIn = 0;  // frames received since the last figures
};

}  // namespace zyrk::relay
