#pragma once

// Several zyrk-relay processes behind HAProxy on loopback, run with the repository's own
// deploy/haproxy.cfg: for the tests and the relay benchmark. Every process started here ends
// with the farm, and with the process that made it should that one die first.
#include <sys/prctl.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <csignal>
#include <memory>
#include <vector>

namespace zyrk::testing {

// A child process that is killed when its parent dies, however that happens.
inline void endWithParent(QProcess& process) {
  process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// One zyrk-relay on any free port, with its health check; everything it logs is kept.
struct RelayProcess {
  QProcess process;
  quint16 port = 0, healthPort = 0;
  QString log;

  bool start(const QString& program, const QStringList& settings = {}) {
    endWithParent(process);
    QObject::connect(&process, &QProcess::readyReadStandardError,
                     [this] { log += QString::fromUtf8(process.readAllStandardError()); });
    process.start(program, QStringList{"--port", "0", "--health-port", "0"} + settings);
    for (int line = 0; line < 2; ++line) {
      while (!process.canReadLine())
        if (!process.waitForReadyRead(5000)) return false;
      const QString text = QString::fromUtf8(process.readLine()).trimmed();
      (line == 0 ? port : healthPort) = static_cast<quint16>(text.section(':', -1).toUInt());
    }
    return port != 0 && healthPort != 0;
  }
  void kill() {
    process.kill();
    process.waitForFinished(5000);
  }
  ~RelayProcess() {
    process.terminate();
    if (!process.waitForFinished(5000)) kill();
  }
  // How many rooms were opened here, or whether this one was.
  int roomsOpened() const { return static_cast<int>(log.count("комната открыта: ")); }
  bool opened(const QString& room) const { return log.contains("комната открыта: " + room + "\n"); }
};

inline quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  return probe.serverPort();
}

// Three relays and HAProxy in front of them; url() is where programs connect.
class RelayFarm {
 public:
  std::vector<std::unique_ptr<RelayProcess>> relays;
  QProcess haproxy;
  quint16 port = 0;
  QString error;

  // The relays trust HAProxy's X-Forwarded-For, as deployed; `settings` are given to each relay too.
  bool start(const QString& relayProgram, const QString& haproxyProgram, const QString& config,
             const QStringList& settings = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (int i = 1; i <= 3; ++i) {
      auto relay = std::make_unique<RelayProcess>();
      if (!relay->start(relayProgram, QStringList{"--trusted-proxies", "127.0.0.1"} + settings))
        return fail("relay " + QString::number(i) + " did not start");
      env.insert(QString("ZYRK_RELAY%1").arg(i), QString("127.0.0.1:%1").arg(relay->port));
      env.insert(QString("ZYRK_HEALTH%1").arg(i), QString::number(relay->healthPort));
      relays.push_back(std::move(relay));
    }
    port = freePort();
    env.insert("ZYRK_FRONT", QString("127.0.0.1:%1").arg(port));
    endWithParent(haproxy);
    haproxy.setProcessEnvironment(env);
    haproxy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    haproxy.start(haproxyProgram, {"-db", "-f", config});
    if (!haproxy.waitForStarted(5000)) return fail("haproxy did not start: " + haproxy.errorString());
    // Ready once it accepts connections.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
      QTcpSocket probe;
      probe.connectToHost(QHostAddress::LocalHost, port);
      if (probe.waitForConnected(200)) return true;
      if (haproxy.state() == QProcess::NotRunning) break;
      QCoreApplication::processEvents();
    }
    return fail("haproxy did not listen on " + QString::number(port));
  }
  QString url() const { return QString("ws://127.0.0.1:%1/zyrk-relay").arg(port); }
  // The relay whose log shows the room opened last, or none.
  RelayProcess* holding(const QString& room) const {
    for (const auto& relay : relays)
      if (relay->process.state() == QProcess::Running && relay->opened(room)) return relay.get();
    return nullptr;
  }
  ~RelayFarm() {
    haproxy.terminate();
    if (!haproxy.waitForFinished(5000)) haproxy.kill();
    haproxy.waitForFinished(5000);
  }

 private:
  bool fail(const QString& why) {
    error = why;
    return false;
  }
};

}  // namespace zyrk::testing
