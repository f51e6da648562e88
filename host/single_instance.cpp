#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include "deep_links.h"
#include "system.h"

namespace zyrk::host {

namespace {

constexpr char kInstanceName[] = "ru.drakvelzyrk.beta";

// The arguments as one JSON line. A list too long for one message is cut down to the program
// path and the first deep link, which is all the running program acts on.
QByteArray handOverMessage(const QStringList& arguments) {
  const auto line = [](const QStringList& list) {
    return QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact) + '\n';
  };
  QByteArray message = line(arguments);
  if (message.size() <= SingleInstance::kMaxMessage) return message;
  QStringList essential{arguments.value(0)};
  if (const QString link = services::firstDeepLink(arguments); !link.isEmpty()) essential << link;
  message = line(essential);
  return message.size() <= SingleInstance::kMaxMessage ? message : line({arguments.value(0)});
}

}  // namespace

SingleInstance::SingleInstance(const QString& key, QObject* parent)
    : QObject(parent),
      // The user's runtime folder is private to the user (Qt makes a 0700 one when the system
      // names none), so no other account can take the socket's name.
      serverName_(QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(key)),
      lock_(std::make_unique<QLockFile>(serverName_ + ".lock")) {
  lock_->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::keyFor(const QString& userDataDir) {
  const QByteArray digest = QCryptographicHash::hash(userDataDir.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QString(kInstanceName) + '-' + QString::fromLatin1(digest.left(16));
}

SingleInstance::Role SingleInstance::start(const QStringList& arguments, int deadlineMs) {
  QElapsedTimer timer;
  timer.start();
  // A relaunched program waits for the program that started it to let go, rather than hand
  // its arguments back to it.
  if (qEnvironmentVariableIsSet(services::kRelaunchedVariable)) {
    qunsetenv(services::kRelaunchedVariable);
    while (timer.elapsed() < deadlineMs) {
      if (lock_->tryLock(0)) return listen() ? Role::Primary : Role::Failed;
      QThread::msleep(50);
    }
  }
  while (true) {
    // The lock decides who is primary; a lock left by a dead process is taken over.
    if (lock_->tryLock(0)) return listen() ? Role::Primary : Role::Failed;
    if (handOver(arguments)) return Role::Secondary;
    if (timer.elapsed() > deadlineMs) {
      error_ = "запущенная программа не отвечает";
      return Role::Failed;
    }
    QThread::msleep(50);
  }
}

bool SingleInstance::listen() {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  QLocalServer::removeServer(serverName_);  // a socket left by a crashed primary
  if (!server_->listen(serverName_)) {
    error_ = server_->errorString();
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readConnection(socket); });
    }
  });
  return true;
}

void SingleInstance::readConnection(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    // A message arrives in pieces; one that runs past the bound without ending is refused.
    if (socket->bytesAvailable() >= kMaxMessage) socket->abort();
    return;
  }
  const QByteArray line = socket->readLine(kMaxMessage + 1);
  if (!line.endsWith('\n')) {
    socket->abort();
    return;
  }
  const QJsonDocument message = QJsonDocument::fromJson(line);
  if (!message.isArray()) {
    socket->abort();
    return;
  }
  QStringList arguments;
  for (const QJsonValue& value : message.array()) arguments << value.toString();
  socket->write("ok\n");
  socket->flush();
  emit argumentsReceived(arguments);
}

bool SingleInstance::handOver(const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(serverName_);
  if (!socket.waitForConnected(500)) return false;
  socket.write(handOverMessage(arguments));
  // A long list goes out in several writes; each must make progress within the wait.
  while (socket.bytesToWrite() > 0) {
    if (!socket.waitForBytesWritten(2000)) return false;
  }
  // Wait for the primary to confirm, so the arguments are not lost when we exit.
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(5000)) return false;
  }
  return socket.readLine().startsWith("ok");
}

}  // namespace zyrk::host
