#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>
#include <memory>

namespace zyrk::host {

// One running program per user: the first start holds a lock file and listens on a local
// socket; a later start hands its arguments over that socket and ends.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  enum class Role { Primary, Secondary, Failed };

  // The longest hand-over, in bytes of its JSON line. Longer argument lists are cut to the
  // program path and the first deep link before they are sent.
  static constexpr qint64 kMaxMessage = qint64{16} << 20;

  // key names the instance (one per user data folder).
  explicit SingleInstance(const QString& key, QObject* parent = nullptr);
  ~SingleInstance() override;

  // Becomes the primary, or hands arguments to the primary. Retries until deadlineMs passes
  // while another process holds the lock but does not answer yet (it may still be starting).
  Role start(const QStringList& arguments, int deadlineMs = 10000);
  QString error() const { return error_; }

  // A name derived from the user data folder, short enough for a socket path.
  static QString keyFor(const QString& userDataDir);

 signals:
  void argumentsReceived(const QStringList& arguments);

 private:
  bool listen();
  bool handOver(const QStringList& arguments);
  void readConnection(class QLocalSocket* socket);

  QString serverName_;
  std::unique_ptr<QLockFile> lock_;
  QLocalServer* server_ = nullptr;
  QString error_;
};

}  // namespace zyrk::host
