#include "relay_server.h"

#include <QDateTime>
#include <QWebSocket>
#include <cstdio>

namespace zyrk::relay {

namespace {
void logLine(const std::string& line) {
  const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
  std::fprintf(stderr, "%s %s\n", qPrintable(stamp), line.c_str());
}
}  // namespace

RelayServer::RelayServer(Options options, QObject* parent)
    : QObject(parent),
      options(options),
      server("zyrk-relay", options.tls ? QWebSocketServer::SecureMode : QWebSocketServer::NonSecureMode),
      rooms(core::relay::Limits{.maxFrameBytes = options.maxFrameBytes,
                                .firstFrameMs = options.firstFrameMs,
                                .heartbeatMs = options.heartbeatMs}) {
  if (options.tls) server.setSslConfiguration(*options.tls);
  server.setMaxPendingConnections(1024);
  connect(&server, &QWebSocketServer::newConnection, this, &RelayServer::accept);
  connect(&ticker, &QTimer::timeout, this, [this] { carryOut(rooms.tick(now())); });
}

RelayServer::~RelayServer() {
  close();
}

qint64 RelayServer::now() {
  return QDateTime::currentMSecsSinceEpoch();
}

bool RelayServer::listen(const QHostAddress& address, quint16 port) {
  if (!server.listen(address, port)) return false;
  ticker.start(options.tickMs);
  return true;
}

void RelayServer::close() {
  ticker.stop();
  server.close();
  for (auto& [conn, socket] : sockets) {
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
  }
  sockets.clear();
}

void RelayServer::accept() {
  while (QWebSocket* socket = server.nextPendingConnection()) {
    const core::relay::ConnId conn = nextConn++;
    sockets[conn] = socket;
    socket->setParent(this);
    socket->setMaxAllowedIncomingFrameSize(options.maxFrameBytes);
    socket->setMaxAllowedIncomingMessageSize(options.maxFrameBytes);
    rooms.connected(conn, now());
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, conn](const QString& text) { carryOut(rooms.received(conn, text.toStdString(), now())); });
    // Only text frames are spoken here.
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, conn](const QByteArray&) { drop(conn); });
    connect(socket, &QWebSocket::disconnected, this, [this, conn] {
      const auto it = sockets.find(conn);
      if (it == sockets.end()) return;
      it->second->deleteLater();
      sockets.erase(it);
      carryOut(rooms.closed(conn));
    });
  }
}

void RelayServer::drop(core::relay::ConnId conn) {
  const auto it = sockets.find(conn);
  if (it == sockets.end()) return;
  QWebSocket* socket = it->second;
  sockets.erase(it);
  socket->disconnect(this);
  socket->abort();
  socket->deleteLater();
  carryOut(rooms.closed(conn));
}

void RelayServer::carryOut(const std::vector<core::relay::Output>& outputs) {
  for (const core::relay::Output& out : outputs) {
    switch (out.kind) {
      case core::relay::Output::Kind::Log: logLine(out.text); break;
      case core::relay::Output::Kind::Close: {
        const auto it = sockets.find(out.conn);
        if (it != sockets.end()) it->second->close();
        break;
      }
      case core::relay::Output::Kind::Send: {
        const auto it = sockets.find(out.conn);
        if (it == sockets.end()) break;
        // A reader that falls this far behind is let go rather than queued without end.
        if (it->second->bytesToWrite() > options.maxQueuedBytes) {
          drop(out.conn);
          break;
        }
        it->second->sendTextMessage(QString::fromStdString(out.text));
        break;
      }
    }
  }
}

}  // namespace zyrk::relay
