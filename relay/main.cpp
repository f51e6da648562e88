// zyrk-relay: registers one host per room, lets guests join and forwards messages between them.
#include <sys/resource.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "relay_config.h"
#include "relay_server.h"

int main(int argc, char** argv) {
  // The application object must exist before parser.process(app), which takes the arguments from
  // it.
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("zyrk-relay");
  QCoreApplication::setApplicationVersion(ZYRK_VERSION);
  QCommandLineParser parser;
  parser.setApplicationDescription("Relay of the online draft rooms");
  parser.addHelpOption();
  parser.addVersionOption();
  // This option is kept out of `settable`, so a settings file cannot name another settings file.
  parser.addOption({"config",
                    "Settings file of \"name = value\" lines (the names of the options below); options "
                    "given on the command line win.",
                    "file"});
  // The options a settings file may also hold, by the same names.
  const QList<QCommandLineOption> settable = {
      {"address", "Address to listen on (default 127.0.0.1).", "address"},
      {"port", "Port to listen on (default 8443; 0: any free port, printed at start).", "port"},
      {"cert", "TLS certificate or chain (PEM); with --key the relay speaks wss.", "file"},
      {"key", "TLS private key (PEM, RSA or ECDSA).", "file"},
      {"health-port",
       "Port of the HTTP health check \"GET /health\" on the same address "
       "(default: none; 0: any free port, printed at start).",
       "port"},
      {"figures-seconds", "How often the figures (rooms, connections, frames per second) are logged (default 60).",
       "seconds"},
      {"max-connections",
       "Connections at once (default: the open-file limit less a reserve of 128 and the health port's 32).", "count"},
      {"max-per-address", "Connections at once from one address, an IPv6 /64 counting as one (default 32).", "count"},
      {"trusted-proxies",
       "Addresses of load balancers in front of the relay, separated by spaces or commas: for their connections the "
       "last address of X-Forwarded-For is the client (default: none).",
       "addresses"},
  };
  QStringList settableNames;
  for (const QCommandLineOption& option : settable) {
    parser.addOption(option);
    settableNames << option.names();
  }
  // This call ends the program itself for --help, --version and options it does not know.
  parser.process(app);

  QMap<QString, QString> settings;
  if (parser.isSet("config")) {
    QFile file(parser.value("config"));
    // Exit status 2 marks bad options or settings, here and below; 1 marks a port that could not
    // be opened.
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
  // The command line comes first, then the file, then the fallback. A name the file gives with
  // nothing after "=" counts as set to empty text, so "port =" fails the port check and does not
  // become 8443.
  const auto setting = [&](const QString& name, const QString& fallback = {}) {
    return parser.isSet(name) ? parser.value(name) : settings.value(name, fallback);
  };

  zyrk::relay::RelayOptions options;
  const auto portOf = [](const QString& text) -> std::optional<std::uint16_t> {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    // Zero passes, as it asks for any free port; 65536 is refused before the cast could wrap it to
    // 0.
    if (!ok || port > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(port);
  };
  const std::optional<std::uint16_t> port = portOf(setting("port", "8443"));
  const QString healthText = setting("health-port");
  // An unset port and an unreadable one both leave healthPort empty, so the check below looks at
  // the text to tell them apart.
  const std::optional<std::uint16_t> healthPort = healthText.isEmpty() ? std::nullopt : portOf(healthText);
  const std::string address = setting("address", "127.0.0.1").toStdString();
  if (!port || !zyrk::relay::RelayServer::isAddress(address) || (!healthText.isEmpty() && !healthPort)) {
    std::fprintf(stderr, "zyrk-relay: bad address or port\n");
    return 2;
  }
  bool figuresOk = false;
  const int figuresSeconds = setting("figures-seconds", "60").toInt(&figuresOk);
  // The upper bound is one day, 86,400,000 milliseconds, which still fits an int after the
  // multiplication below.
  if (!figuresOk || figuresSeconds < 1 || figuresSeconds > 86400) {
    std::fprintf(stderr, "zyrk-relay: bad figures-seconds\n");
    return 2;
  }
  options.figuresMs = figuresSeconds * 1000;
  const auto countOf = [&](const QString& name, std::size_t& into) {
    const QString text = setting(name);
    // An unset count leaves the default in RelayOptions untouched and is no error.
    if (text.isEmpty()) return true;
    bool ok = false;
    const qulonglong count = text.toULongLong(&ok);
    if (!ok || count < 1 || count > 10'000'000) return false;
    into = static_cast<std::size_t>(count);
    return true;
  };
  if (!countOf("max-connections", options.maxConnections) || !countOf("max-per-address", options.maxPerAddress)) {
    std::fprintf(stderr, "zyrk-relay: bad max-connections or max-per-address\n");
    return 2;
  }
  for (const QString& proxy : setting("trusted-proxies").split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts)) {
    // Checked here because the server's constructor skips an address it cannot parse without
    // reporting it.
    if (!zyrk::relay::RelayServer::isAddress(proxy.toStdString())) {
      std::fprintf(stderr, "zyrk-relay: bad trusted-proxies address %s\n", qPrintable(proxy));
      return 2;
    }
    options.trustedProxies.push_back(proxy.toStdString());
  }
  // Connections are capped below the open-file limit: take all that the hard limit allows.
  if (rlimit limit{}; getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    // This has to come before listen(), which reads the soft limit to work out how many
    // connections to accept when no maximum is set. If raising it fails, listen() goes by the
    // limit still in force.
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }

  // The server takes its own copy of the options, so they must be complete by now.
  zyrk::relay::RelayServer server(options);
  // SIGTERM and SIGINT end the serving loop, which ends every connection.
  server.stopOnSignals();
  const QString cert = setting("cert"), key = setting("key");
  if (!cert.isEmpty() || !key.isEmpty()) {
    if (cert.isEmpty() || key.isEmpty()) {
      std::fprintf(stderr, "zyrk-relay: wss needs both a certificate (cert) and its key (key)\n");
      return 2;
    }
    // TLS must be set up before listen(): each accepted connection becomes wss or plain ws
    // according to whether the TLS context exists.
    const auto tls = server.useTls(cert.toStdString(), key.toStdString());
    if (!tls) {
      std::fprintf(stderr, "zyrk-relay: %s\n", tls.error().c_str());
      return 2;
    }
  }
  // The result is the port really bound, which differs from the one asked for when that was 0.
  const auto listening = server.listen(address, *port);
  if (!listening) {
    std::fprintf(stderr, "zyrk-relay: %s\n", listening.error().c_str());
    return 1;
  }
  std::optional<std::uint16_t> health;
  if (healthPort) {
    const auto checking = server.listenHealth(address, *healthPort);
    if (!checking) {
      std::fprintf(stderr, "zyrk-relay: health check: %s\n", checking.error().c_str());
      return 1;
    }
    health = *checking;
  }
  std::printf("zyrk-relay listening on %s:%u\n", address.c_str(), *listening);
  if (health) std::printf("zyrk-relay health check on %s:%u\n", address.c_str(), *health);
  // Output to a pipe or file is buffered, and run() blocks, so without the flush a program waiting
  // for the port numbers would not see them.
  std::fflush(stdout);

  server.run();
  return 0;
}
