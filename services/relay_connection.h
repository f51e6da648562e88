#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <functional>
#include <optional>

#include "common/js_json.h"

namespace zyrk::services {

// One connection to the relay, as host or guest of a room: the set-up with its time limit,
// the idle watchdog, and the frames of both roles. Application messages travel inside "d".
class RelayConnection : public QObject {
  Q_OBJECT
 public:
  enum class Role { Host, Guest };
  // TooLarge: the relay sent a message or frame over kMaxIncomingBytes and was disconnected.
  enum class Failure { Taken, NoRoom, Network, Timeout, TooLarge };
  // The most a relay may send in one message (and so in one frame). Room messages are a few KB;
  // the relay is named by whoever sent the invitation, so nothing larger is ever buffered.
  static constexpr qint64 kMaxIncomingBytes = 4 * 1024 * 1024;
  struct Timing {
    int setupMs = 15000;
    int idleMs = 35000;
  };
  struct Handlers {
    std::function<void(qint64 cid)> guestJoined;                           // host
    std::function<void(qint64 cid, const core::Json& message)> guestData;  // host
    std::function<void(qint64 cid)> guestLeft;                             // host
    std::function<void(const core::Json& message)> data;                   // guest
    std::function<void()> down;  // the connection ended without close() being asked for
  };

  RelayConnection(QUrl endpoint, Handlers handlers, Timing timing, QObject* parent = nullptr);
  RelayConnection(QUrl endpoint, Handlers handlers, QObject* parent = nullptr)
      : RelayConnection(std::move(endpoint), std::move(handlers), Timing{}, parent) {}
  ~RelayConnection() override;

  // Registers ("host") or joins ("join") the relay room; done gets nothing on success.
  void open(Role role, const QString& roomId, std::function<void(std::optional<Failure>)> done);
  void send(const core::Json& message);                // guest → host
  void sendTo(qint64 cid, const core::Json& message);  // host → one guest
  void drop(qint64 cid);                               // host: disconnect a guest
  void close();                                        // ends the connection; no down handler
  bool isOpen() const { return established; }
  // Whether the connection ended because the relay sent more than kMaxIncomingBytes at once;
  // read it in the down handler.
  bool endedTooLarge() const { return tooLarge; }
  // The endpoint with the room id as its "room" query parameter.
  static QUrl roomAddress(const QUrl& endpoint, const QString& roomId);

 private:
  void sendFrame(const core::Json& frame);
  void onText(const QString& text);
  void finishSetup(std::optional<Failure> failure);
  void onClosed();

  QUrl endpoint;
  Handlers handlers;
  Timing timing;
  QWebSocket socket;
  QTimer setupTimer, idleTimer;
  Role role = Role::Guest;
  QString roomId;
  std::function<void(std::optional<Failure>)> pendingDone;
  bool established = false;
  bool closing = false;
  bool tooLarge = false;
};

}  // namespace zyrk::services
