#include "relay_server.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QWebSocket>
#include <algorithm>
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
  connect(&figures, &QTimer::timeout, this, &RelayServer::logFigures);
  connect(&health, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = health.nextPendingConnection()) answerHealth(socket);
  });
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
  figures.start(options.figuresMs);
  figuresSince.start();
  return true;
}

bool RelayServer::listenHealth(const QHostAddress& address, quint16 port) {
  return health.listen(address, port);
}

void RelayServer::answerHealth(QTcpSocket* socket) {
  socket->setParent(this);
  // One request line, read within a few seconds; the rest of the request is not needed.
  QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
  connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
    if (!socket->canReadLine()) {
      if (socket->bytesAvailable() > 1024) socket->abort();
      return;
    }
    const QByteArray line = socket->readLine(1024);
    const bool healthy = server.isListening() && (line.startsWith("GET /health ") || line.startsWith("HEAD /health "));
    const QByteArray body =
        healthy ? QString("ok rooms %1 connections %2\n").arg(rooms.roomCount()).arg(rooms.connectionCount()).toUtf8()
                : QByteArray("not found\n");
    socket->write((healthy ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.0 404 Not Found\r\n") +
                  QByteArray("Content-Type: text/plain\r\nContent-Length: ") + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + (line.startsWith("HEAD ") ? QByteArray() : body));
    socket->disconnectFromHost();
  });
}

void RelayServer::logFigures() {
  const double seconds = std::max<qint64>(1, figuresSince.restart()) / 1000.0;
  logLine(QString("комнат %1, соединений %2, кадров в секунду %3")
              .arg(rooms.roomCount())
              .arg(rooms.connectionCount())
              .arg(static_cast<double>(framesIn) / seconds, 0, 'f', 1)
              .toStdString());
  framesIn = 0;
}

void RelayServer::close() {
  ticker.stop();
  figures.stop();
  health.close();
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
    connect(socket, &QWebSocket::textMessageReceived, this, [this, conn](const QString& text) {
      ++framesIn;
      carryOut(rooms.received(conn, text.toStdString(), now()));
    });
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
