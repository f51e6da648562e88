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

#include "relay_config.h"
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
  QCoreApplication::setApplicationVersion(ZYRK_VERSION);
  QCommandLineParser parser;
  parser.setApplicationDescription("Relay of the online draft rooms");
  parser.addHelpOption();
  parser.addVersionOption();
  parser.addOption({"config",
                    "Settings file of \"name = value\" lines (the names of the options below); options "
                    "given on the command line win.",
                    "file"});
  // The options a settings file may also hold, by the same names.
  const QList<QCommandLineOption> settable = {
      {"address", "Address to listen on (default 127.0.0.1).", "address"},
      {"port", "Port to listen on (default 8443; 0: any free port, printed at start).", "port"},
      {"cert", "TLS certificate (PEM); with --key the relay speaks wss.", "file"},
      {"key", "TLS private key (PEM).", "file"},
      {"health-port",
       "Port of the HTTP health check \"GET /health\" on the same address "
       "(default: none; 0: any free port, printed at start).",
       "port"},
      {"figures-seconds", "How often the figures (rooms, connections, frames per second) are logged (default 60).",
       "seconds"},
  };
  QStringList settableNames;
  for (const QCommandLineOption& option : settable) {
    parser.addOption(option);
    settableNames << option.names();
  }
  parser.process(app);

  QMap<QString, QString> settings;
  if (parser.isSet("config")) {
    QFile file(parser.value("config"));
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "zyrk-relay: cannot read %s\n", qPrintable(parser.value("config")));
      return 2;
    }
    auto read = zyrk::relay::readRelayConfig(QString::fromUtf8(file.readAll()), settableNames);
    if (!read) {
      std::fprintf(stderr, "zyrk-relay: %s: %s\n", qPrintable(parser.value("config")), qPrintable(read.error()));
      return 2;
    }
    settings = *read;
  }
  const auto setting = [&](const QString& name, const QString& fallback = {}) {
    return parser.isSet(name) ? parser.value(name) : settings.value(name, fallback);
  };

  zyrk::relay::RelayServer::Options options;
  const QString cert = setting("cert"), key = setting("key");
  if (!cert.isEmpty() || !key.isEmpty()) {
    options.tls = tlsFrom(cert, key);
    if (!options.tls) {
      std::fprintf(stderr, "zyrk-relay: cannot read the certificate or the key\n");
      return 2;
    }
  }
  const auto portOf = [](const QString& text) -> std::optional<quint16> {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535) return std::nullopt;
    return static_cast<quint16>(port);
  };
  const std::optional<quint16> port = portOf(setting("port", "8443"));
  const QString healthText = setting("health-port");
  const std::optional<quint16> healthPort = healthText.isEmpty() ? std::nullopt : portOf(healthText);
  const QHostAddress address(setting("address", "127.0.0.1"));
  if (!port || address.isNull() || (!healthText.isEmpty() && !healthPort)) {
    std::fprintf(stderr, "zyrk-relay: bad address or port\n");
    return 2;
  }
  bool figuresOk = false;
  const int figuresSeconds = setting("figures-seconds", "60").toInt(&figuresOk);
  if (!figuresOk || figuresSeconds < 1 || figuresSeconds > 86400) {
    std::fprintf(stderr, "zyrk-relay: bad figures-seconds\n");
    return 2;
  }
  options.figuresMs = figuresSeconds * 1000;

  zyrk::relay::RelayServer server(options);
  if (!server.listen(address, *port)) {
    std::fprintf(stderr, "zyrk-relay: %s\n", qPrintable(server.errorString()));
    return 1;
  }
  if (healthPort && !server.listenHealth(address, *healthPort)) {
    std::fprintf(stderr, "zyrk-relay: health check: %s\n", qPrintable(server.healthErrorString()));
    return 1;
  }
  std::printf("zyrk-relay listening on %s:%u\n", qPrintable(address.toString()), server.port());
  if (healthPort)
    std::printf("zyrk-relay health check on %s:%u\n", qPrintable(address.toString()), server.healthPort());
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
