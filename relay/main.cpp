// zyrk-relay: registers one host per room, lets guests join and forwards messages between them.
#include <sys/socket.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslKey>
#include <csignal>
#include <cstdio>

#include "relay_server.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  (void)!::write(signalPipe[1], &byte, 1);
}

std::optional<QSslConfiguration> tlsFrom(const QString& certPath, const QString& keyPath) {
  QFile certFile(certPath), keyFile(keyPath);
  if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) return std::nullopt;
  const QSslCertificate cert(&certFile, QSsl::Pem);
  const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
  if (cert.isNull() || key.isNull()) return std::nullopt;
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(cert);
  tls.setPrivateKey(key);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  return tls;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("zyrk-relay");
  QCommandLineParser parser;
  parser.setApplicationDescription("Relay of the online draft rooms");
  parser.addHelpOption();
  parser.addOption({"address", "Address to listen on.", "address", "127.0.0.1"});
  parser.addOption({"port", "Port to listen on (0: any free port, printed at start).", "port", "8443"});
  parser.addOption({"cert", "TLS certificate (PEM); with --key the relay speaks wss.", "file"});
  parser.addOption({"key", "TLS private key (PEM).", "file"});
  parser.process(app);

  zyrk::relay::RelayServer::Options options;
  if (parser.isSet("cert") || parser.isSet("key")) {
    options.tls = tlsFrom(parser.value("cert"), parser.value("key"));
    if (!options.tls) {
      std::fprintf(stderr, "zyrk-relay: cannot read the certificate or the key\n");
      return 2;
    }
  }
  bool portOk = false;
  const uint port = parser.value("port").toUInt(&portOk);
  const QHostAddress address(parser.value("address"));
  if (!portOk || port > 65535 || address.isNull()) {
    std::fprintf(stderr, "zyrk-relay: bad address or port\n");
    return 2;
  }

  zyrk::relay::RelayServer server(options);
  if (!server.listen(address, static_cast<quint16>(port))) {
    std::fprintf(stderr, "zyrk-relay: %s\n", qPrintable(server.errorString()));
    return 1;
  }
  std::printf("zyrk-relay listening on %s:%u\n", qPrintable(address.toString()), server.port());
  std::fflush(stdout);

  // SIGTERM and SIGINT end the loop through a pipe, so the shutdown runs on the event thread.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return 1;
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char byte;
    (void)!::read(signalPipe[0], &byte, 1);
    server.close();
    app.quit();
  });
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  return app.exec();
}
