#include "relay_connection.h"

#include <QUrlQuery>

#include "common/json_read.h"

namespace zyrk::services {

RelayConnection::RelayConnection(QUrl endpoint, Handlers handlers, Timing timing, QObject* parent)
    : QObject(parent), endpoint(std::move(endpoint)), handlers(std::move(handlers)), timing(timing) {
  // Qt refuses a frame whose header states more than this before reading its payload, and a
  // message whose fragments add up to more, closing with 1009 (too much data).
  socket.setMaxAllowedIncomingFrameSize(kMaxIncomingBytes);
  socket.setMaxAllowedIncomingMessageSize(kMaxIncomingBytes);
  setupTimer.setSingleShot(true);
  idleTimer.setSingleShot(true);
  connect(&setupTimer, &QTimer::timeout, this, [this] { finishSetup(Failure::Timeout); });
  // Nothing at all for a while, heartbeats included: the relay is gone.
  connect(&idleTimer, &QTimer::timeout, this, [this] { socket.abort(); });
  connect(&socket, &QWebSocket::connected, this, [this] {
    sendFrame({{"t", role == Role::Host ? "host" : "join"}, {"room", roomId.toStdString()}});
  });
  connect(&socket, &QWebSocket::textMessageReceived, this, &RelayConnection::onText);
  connect(&socket, &QWebSocket::disconnected, this, &RelayConnection::onClosed);
  connect(&socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, [this] {
    if (pendingDone) finishSetup(Failure::Network);
  });
}

RelayConnection::~RelayConnection() {
  closing = true;
  socket.abort();
}

void RelayConnection::open(Role asRole, const QString& room, std::function<void(std::optional<Failure>)> done) {
  role = asRole;
  roomId = room;
  pendingDone = std::move(done);
  established = false;
  closing = false;
  tooLarge = false;
  if (!endpoint.isValid() || (endpoint.scheme() != "ws" && endpoint.scheme() != "wss")) {
    QTimer::singleShot(0, this, [this] { finishSetup(Failure::Network); });
    return;
  }
  setupTimer.start(timing.setupMs);
  socket.open(roomAddress(endpoint, roomId));
}

QUrl RelayConnection::roomAddress(const QUrl& endpoint, const QString& roomId) {
  // The room rides in the address too, where a load balancer in front of several relays sees it
  // when the connection opens and sends every connection of a room to the same relay; the relay
  // itself goes by the first frame.
  QUrl address = endpoint;
  QUrlQuery query(address);
  query.removeAllQueryItems("room");
  query.addQueryItem("room", QString::fromUtf8(QUrl::toPercentEncoding(roomId)));
  address.setQuery(query);
  return address;
}

void RelayConnection::finishSetup(std::optional<Failure> failure) {
  if (!pendingDone) return;
  setupTimer.stop();
  auto done = std::move(pendingDone);
  pendingDone = nullptr;
  if (failure) {
    closing = true;
    socket.abort();
  } else {
    established = true;
    idleTimer.start(timing.idleMs);
  }
  done(failure);
}

void RelayConnection::sendFrame(const core::Json& frame) {
  if (socket.state() != QAbstractSocket::ConnectedState) return;  // dropped without notice
  socket.sendTextMessage(QString::fromStdString(frame.dump(-1, ' ', false, core::Json::error_handler_t::replace)));
}

void RelayConnection::send(const core::Json& message) {
  sendFrame({{"t", "d"}, {"d", message}});
}
void RelayConnection::sendTo(qint64 cid, const core::Json& message) {
  sendFrame({{"t", "d"}, {"cid", cid}, {"d", message}});
}
void RelayConnection::drop(qint64 cid) {
  sendFrame({{"t", "drop"}, {"cid", cid}});
}

void RelayConnection::close() {
  closing = true;
  established = false;
  setupTimer.stop();
  idleTimer.stop();
  pendingDone = nullptr;
  socket.close();
}

void RelayConnection::onText(const QString& text) {
  auto read = core::readJson(text.toStdString());
  if (!read) return;
  core::Json& frame = *read;
  if (!frame.is_object() || !frame.contains("t") || !frame["t"].is_string()) return;
  const std::string t = frame["t"];
  if (pendingDone) {
    if (t == "hosting" || t == "joined")
      finishSetup(std::nullopt);
    else if (t == "taken")
      finishSetup(Failure::Taken);
    else if (t == "no_room")
      finishSetup(Failure::NoRoom);
    return;
  }
  if (!established) return;
  idleTimer.start(timing.idleMs);
  if (t == "hb") return;
  const auto cid = frame.find("cid");
  const bool hasCid = cid != frame.end() && cid->is_number_integer();
  if (role == Role::Host) {
    if (t == "guest" && hasCid && handlers.guestJoined) handlers.guestJoined(cid->get<qint64>());
    if (t == "d" && hasCid && frame.contains("d") && handlers.guestData)
      handlers.guestData(cid->get<qint64>(), frame["d"]);
    if (t == "left" && hasCid && handlers.guestLeft) handlers.guestLeft(cid->get<qint64>());
  } else if (t == "d" && frame.contains("d") && handlers.data) {
    handlers.data(frame["d"]);
  }
}

void RelayConnection::onClosed() {
  idleTimer.stop();
  // 1009 is how the socket closes on a frame or message past the bounds set above.
  tooLarge = socket.closeCode() == QWebSocketProtocol::CloseCodeTooMuchData;
  if (pendingDone) {
    finishSetup(tooLarge ? Failure::TooLarge : Failure::Network);
    return;
  }
  const bool wasOpen = established;
  established = false;
  if (!closing && wasOpen && handlers.down) handlers.down();
}

}  // namespace zyrk::services
