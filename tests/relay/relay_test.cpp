/*
 * Drives the relay over loopback sockets, from single frames up to whole drafts played by several
 * processes. The relay runs on a thread of this process or as a separate program, usually on port
 * 0, and the port it really took is handed to the clients. Qt sockets move only while the test's
 * event loop runs, so their tests poll a condition under a time limit; blocking raw clients serve
 * where a test must stay silent, flood or choose its source address. Steps on different
 * connections wait for each other's answers, because nothing else orders them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>
#include <csignal>
#include <set>
#include <thread>

#include "online/room_protocol.h"
#include "raw_client.h"
#include "relay_config.h"
#include "relay_connection.h"
#include "relay_farm.h"
#include "relay_server.h"
#include "relay_thread.h"

namespace {

// A client of the relay that keeps every text it receives.
struct Client {
  QWebSocket socket;
  QStringList received;
  int heartbeats = 0;
  bool closed = false;
  explicit Client(quint16 port) : Client(QUrl(QString("ws://127.0.0.1:%1/zyrk-relay").arg(port))) {}
  // The handlers are connected before open(), so no early text or close is missed. The wait runs
  // the event loop for up to five seconds and its result is not checked: a failed connection shows
  // up later, when the first expected text does not arrive.
  explicit Client(const QUrl& url) {
    // Heartbeats come at any time; the tests look at everything else.
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [this](const QString& t) {
      if (t == R"({"t":"hb"})")
        ++heartbeats;
      else
        received << t;
    });
    QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    QSignalSpy opened(&socket, &QWebSocket::connected);
    socket.open(url);
    opened.wait(5000);
  }
  // Polls every 5 ms with qWait, which runs the event loop; the sockets live on this thread, so a
  // plain sleep would hold up the very messages being waited for. done is asked once more at the
  // end, so a condition met at the last moment counts.
  bool waitFor(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QTest::qWait(5);
    return done();
  }
  // Looks through everything received so far and removes nothing, so a text that came before the
  // call counts and a second wait for the same text returns at once.
  bool waitForText(const QString& text) {
    return waitFor([&] { return received.contains(text); });
  }
};

// The relay as the program runs it, on a thread of its own, on loopback.
std::unique_ptr<zyrk::relay::RelayThread> startRelay(zyrk::relay::RelayOptions options = {}) {
  options.tickMs = 50;
  auto relay = std::make_unique<zyrk::relay::RelayThread>(options);
  const auto started = relay->start("127.0.0.1", 0);
  EXPECT_TRUE(started.has_value()) << started.error();
  return relay;
}

}  // namespace

TEST(RelayServer, RoomsForwardInOrderAndEndWithTheirHost) {
  const auto relay = startRelay();
  Client host(relay->port()), guest(relay->port()), late(relay->port());
  host.socket.sendTextMessage(R"({"t":"host","room":"dzyrk-draft-1"})");
  ASSERT_TRUE(host.waitForText(R"({"t":"hosting"})"));
  guest.socket.sendTextMessage(R"({"t":"join","room":"dzyrk-draft-1"})");
  ASSERT_TRUE(guest.waitForText(R"({"t":"joined"})"));
  ASSERT_TRUE(host.waitForText(R"({"t":"guest","cid":1})"));

  for (int i = 0; i < 200; ++i) guest.socket.sendTextMessage(QString(R"({"t":"d","d":{"v":2,"n":%1}})").arg(i));
  // "hosting" and the guest notice are the first two texts, so 200 messages make 202 and message i
  // sits at index 2 + i. Comparing by index is what checks the order.
  ASSERT_TRUE(host.waitFor([&] { return host.received.size() >= 202; }));
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(host.received[2 + i].toStdString(),
              QString(R"({"t":"d","cid":1,"d":{"v":2,"n":%1}})").arg(i).toStdString());
  host.socket.sendTextMessage(R"({"t":"d","cid":1,"d":{"v":2,"t":"welcome"}})");
  ASSERT_TRUE(guest.waitForText(R"({"t":"d","d":{"v":2,"t":"welcome"}})"));

  late.socket.sendTextMessage(R"({"t":"join","room":"dzyrk-draft-2"})");
  ASSERT_TRUE(late.waitForText(R"({"t":"no_room"})"));

  // The guest sends no more and does not close itself; its connection ends because the room does
  // not outlive its host.
  host.socket.close();
  EXPECT_TRUE(guest.waitFor([&] { return guest.closed; }));
}

TEST(RelayServer, RefusesWhatItDoesNotSpeak) {
  zyrk::relay::RelayOptions options;
  options.maxFrameBytes = 1024;
  options.firstFrameMs = 300;
  options.heartbeatMs = 200;
  options.idleMs = 300;
  const auto relay = startRelay(options);
  Client binary(relay->port()), large(relay->port()), silent(relay->port()), host(relay->port());
  binary.socket.sendBinaryMessage("\x01\x02");
  EXPECT_TRUE(binary.waitFor([&] { return binary.closed; }));
  large.socket.sendTextMessage(QString(R"({"t":"host","room":"%1"})").arg(QString(2000, 'a')));
  EXPECT_TRUE(large.waitFor([&] { return large.closed; }));
  host.socket.sendTextMessage(R"({"t":"host","room":"r"})");
  EXPECT_TRUE(silent.waitFor([&] { return silent.closed; }));  // no first frame in time
  // Silent past the idle time, the host answers the relay's ping and stays.
  EXPECT_TRUE(host.waitFor([&] { return host.heartbeats >= 4; }));
  // Four heartbeats 200 ms apart take about 800 ms, well past the idle limit of 300, so a host
  // that is still open here did not need to send messages of its own.
  EXPECT_FALSE(host.closed);

  // A client that answers no ping is let go (this thread stops serving the ones above here).
  zyrk::testing::RawClient mute(relay->port());
  mute.write(
      "GET /zyrk-relay HTTP/1.1\r\nHost: relay\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  EXPECT_TRUE(mute.readHead().starts_with("HTTP/1.1 101 "));
  // Registering a room satisfies the first-frame limit, so the connection that ends below is ended
  // for the ping left unanswered.
  mute.write(zyrk::testing::frameBytes({.payload = R"({"t":"host","room":"mute"})"}));
  EXPECT_TRUE(mute.endsConnection());
}

TEST(RelayServer, AReaderThatFallsFarBehindIsLetGo) {
  zyrk::relay::RelayOptions options;
  options.maxQueuedBytes = 256 * 1024;
  const auto relay = startRelay(options);
  const std::string handshake =
      "GET /zyrk-relay HTTP/1.1\r\nHost: relay\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  zyrk::testing::RawClient host(relay->port()), reader(relay->port());
  for (zyrk::testing::RawClient* client : {&host, &reader}) {
    client->write(handshake);
    ASSERT_TRUE(client->readHead().starts_with("HTTP/1.1 101 "));
  }
  const auto say = [](zyrk::testing::RawClient& client, std::string text) {
    client.write(zyrk::testing::frameBytes({.payload = std::move(text)}));
  };
  // Whether the host is sent `payload` before `quietReads` of its five-second reads pass without
  // a frame.
  const auto hostHears = [&host](std::string_view payload, int quietReads) {
    // quiet grows only when a read brings no frame. Other frames, such as heartbeats, are skipped
    // without using up the allowance, so the limit is on silence and not on the total time: six
    // quiet reads allow about 30 seconds of it.
    for (int quiet = 0; quiet < quietReads;) {
      const auto frame = host.readFrame();
      if (!frame)
        ++quiet;
      else if (frame->payload == payload)
        return true;
    }
    return false;
  };
  // Each step once the relay has taken the one before: a join before the room exists finds no
  // room, and frames for a guest the relay does not know yet are dropped.
  say(host, R"({"t":"host","room":"dzyrk-draft-slow"})");
  ASSERT_TRUE(hostHears(R"({"t":"hosting"})", 6));
  say(reader, R"({"t":"join","room":"dzyrk-draft-slow"})");
  ASSERT_TRUE(hostHears(R"({"t":"guest","cid":1})", 6));
  // The reader reads nothing more; the host sends it 60 MB: more than the kernel's buffers on the
  // way can hold (a receive buffer may grow to 32 MB here), so the relay has to queue the rest.
  const std::string booster = R"({"t":"d","cid":1,"d":")" + std::string(60000, 'x') + "\"}";
  // A thousand messages of about 60 KB make the 60 MB. Even if 32 MB of that went into a receive
  // buffer, what remains is about a hundred times the 256 KiB allowed in the relay's queue.
  for (int i = 0; i < 1000; ++i) say(host, booster);
  // The relay may take a while to see the reader fall behind on a busy machine: up to twelve
  // quiet reads.
  EXPECT_TRUE(hostHears(R"({"t":"left","cid":1})", 12));
}

TEST(RelayThread, TakesAFreePortSaysInRussianWhyNotAndStopsWithItsClientsConnected) {
  zyrk::relay::RelayThread relay;  // every interface by default; the test speaks over loopback
  const auto port = relay.start();
  ASSERT_TRUE(port.has_value()) << port.error();
  EXPECT_NE(*port, 0);
  EXPECT_EQ(relay.port(), *port);

  const struct {
    const char* name;
    std::string address;
    std::uint16_t port;
    std::string error;
  } refusals[] = {
      {"a port in use", "127.0.0.1", *port,
       "Не удалось открыть порт " + std::to_string(*port) + ": адрес уже используется"},
      {"no such address", "300.1.2.3", 4000, "Не удалось открыть порт 4000: неверный адрес «300.1.2.3»"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    zyrk::relay::RelayThread other;
    const auto refused = other.start(c.address, c.port);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), c.error);
    EXPECT_FALSE(other.running());
  }

  {
    Client host(*port);
    host.socket.sendTextMessage(R"({"t":"host","room":"dzyrk-draft-t"})");
    ASSERT_TRUE(host.waitForText(R"({"t":"hosting"})"));
    relay.stop();
    EXPECT_FALSE(relay.running());
    EXPECT_TRUE(host.waitFor([&] { return host.closed; }));
  }
  // Started again it serves again, and the room is free; destroyed with a client connected, it
  // ends the connection and joins its thread.
  const auto again = relay.start("127.0.0.1", 0);
  ASSERT_TRUE(again.has_value()) << again.error();
  Client host(*again);
  // The same room id as before the stop: "hosting" and not "taken" shows that no room survived the
  // restart.
  host.socket.sendTextMessage(R"({"t":"host","room":"dzyrk-draft-t"})");
  EXPECT_TRUE(host.waitForText(R"({"t":"hosting"})"));
  // Declared outside the block so the client outlives the relay it is connected to and can see its
  // connection end. Despite the name it hosts a room.
  std::unique_ptr<Client> guest;
  {
    zyrk::relay::RelayThread doomed;
    const auto doomedPort = doomed.start("127.0.0.1", 0);
    ASSERT_TRUE(doomedPort.has_value());
    guest = std::make_unique<Client>(*doomedPort);
    guest->socket.sendTextMessage(R"({"t":"host","room":"dzyrk-draft-d"})");
    ASSERT_TRUE(guest->waitForText(R"({"t":"hosting"})"));
  }
  EXPECT_TRUE(guest->waitFor([&] { return guest->closed; }));
}

TEST(RelayServer, TheProgramPrintsItsPortAndStopsOnSigterm) {
  QProcess relay;
  relay.start(ZYRK_RELAY, {"--port", "0"});
  ASSERT_TRUE(relay.waitForStarted(5000));
  ASSERT_TRUE(relay.waitForReadyRead(5000));
  // The first line on standard output names the address, and the port is whatever follows the last
  // colon. With port 0 the test has no other way to learn it.
  const QString line = QString::fromUtf8(relay.readLine()).trimmed();
  ASSERT_TRUE(line.startsWith("zyrk-relay listening on 127.0.0.1:")) << line.toStdString();
  const quint16 port = static_cast<quint16>(line.section(':', -1).toUInt());
  Client host(port);
  host.socket.sendTextMessage(R"({"t":"host","room":"dzyrk-draft-x"})");
  EXPECT_TRUE(host.waitForText(R"({"t":"hosting"})"));
  ::kill(static_cast<pid_t>(relay.processId()), SIGTERM);
  ASSERT_TRUE(relay.waitForFinished(5000));
  // A normal exit with code 0 means the program handled SIGTERM and wound down by itself; a
  // process killed by the signal would report CrashExit.
  EXPECT_EQ(relay.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(relay.exitCode(), 0);
  EXPECT_TRUE(QString::fromUtf8(relay.readAllStandardError()).contains("комната открыта: dzyrk-draft-x"));
}

namespace {

// Starts the relay program on a certificate and key and registers a room over wss.
bool hostsOverTls(const QString& cert, const QString& key) {
  // An early return may leave the relay running, and the QProcess destructor then kills it, so no
  // program outlives the call. A program that refuses its files ends without printing its address
  // and fails the first wait.
  QProcess relay;
  relay.start(ZYRK_RELAY, {"--port", "0", "--cert", cert, "--key", key});
  if (!relay.waitForReadyRead(5000)) return false;
  const quint16 port = static_cast<quint16>(QString::fromUtf8(relay.readLine()).trimmed().section(':', -1).toUInt());
  QWebSocket socket;
  // The certificates made by these tests are self-signed, so the client would otherwise give up
  // during the handshake. What is checked is that the relay can serve with the pair, not that a
  // client would accept its name or issuer.
  QObject::connect(&socket, &QWebSocket::sslErrors, [&socket](const QList<QSslError>&) { socket.ignoreSslErrors(); });
  QSignalSpy opened(&socket, &QWebSocket::connected);
  QSignalSpy texts(&socket, &QWebSocket::textMessageReceived);
  socket.open(QUrl(QString("wss://127.0.0.1:%1/zyrk-relay").arg(port)));
  if (!opened.wait(5000)) return false;
  socket.sendTextMessage(R"({"t":"host","room":"tls"})");
  const auto hosting = [&] {
    for (const auto& args : texts)
      if (args.at(0).toString() == R"({"t":"hosting"})") return true;
    return false;
  };
  for (int i = 0; i < 50 && !hosting(); ++i) texts.wait(100);
  relay.terminate();
  relay.waitForFinished(5000);
  return hosting();
}

}  // namespace

TEST(RelayServer, SpeaksTlsWithAnRsaOrAnEcdsaKeyAndNamesTheFileItCannotUse) {
  QTemporaryDir folder;
  const auto path = [&](const char* name) { return folder.filePath(name); };
  const auto makeCertificate = [&](const QString& name, const QStringList& keyKind) {
    QProcess openssl;
    openssl.start("openssl", QStringList{"req", "-x509", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1", "-keyout",
                                         folder.filePath(name + ".key"), "-out", folder.filePath(name + ".crt")} +
                                 keyKind);
    return openssl.waitForFinished(60000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
  };
  ASSERT_TRUE(makeCertificate("rsa", {"-newkey", "rsa:2048"}));
  ASSERT_TRUE(makeCertificate("ecdsa", {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"}));

  const struct {
    const char* name;
    QString cert, key;
  } served[] = {
      {"the test fixture (RSA)", ZYRK_FIXTURES "/test-server.crt", ZYRK_FIXTURES "/test-server.key"},
      {"RSA", path("rsa.crt"), path("rsa.key")},
      {"ECDSA P-256", path("ecdsa.crt"), path("ecdsa.key")},
  };
  for (const auto& c : served) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(hostsOverTls(c.cert, c.key));
  }

  const struct {
    const char* name;
    // says follows the "zyrk-relay: " prefix. An empty key means the option is left out entirely,
    // which is not the same as passing an empty path.
    QString cert, key, says;
  } refused[] = {
      {"no certificate file", path("none.crt"), path("rsa.key"),
       "cannot read the certificate file " + path("none.crt")},
      {"no key file", path("rsa.crt"), path("none.key"), "cannot read the key file " + path("none.key")},
      {"a certificate where the key goes", path("rsa.crt"), path("rsa.crt"),
       "cannot read the key file " + path("rsa.crt")},
      {"the key of another certificate", path("rsa.crt"), path("ecdsa.key"),
       "the key file " + path("ecdsa.key") + " does not belong to the certificate file " + path("rsa.crt")},
      {"a certificate without its key", path("rsa.crt"), "", "wss needs both a certificate (cert) and its key (key)"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    QProcess relay;
    QStringList arguments{"--port", "0", "--cert", c.cert};
    if (!c.key.isEmpty()) arguments << "--key" << c.key;
    relay.start(ZYRK_RELAY, arguments);
    ASSERT_TRUE(relay.waitForFinished(5000));
    EXPECT_EQ(relay.exitCode(), 2);
    const QString error = QString::fromUtf8(relay.readAllStandardError());
    EXPECT_TRUE(error.contains("zyrk-relay: " + c.says)) << error.toStdString();
  }
}

namespace {

// The relay with its health check, served from a thread of the test.
struct ServedRelay {
  zyrk::relay::RelayServer server;
  std::uint16_t port = 0, healthPort = 0;
  std::thread thread;
  // Both ports are opened before the thread starts, so the constructor returns with port and
  // healthPort final and connections can already queue on them. A failed listen leaves 0, which a
  // test can assert on.
  explicit ServedRelay(zyrk::relay::RelayOptions options) : server(std::move(options)) {
    port = server.listen("127.0.0.1", 0).value_or(0);
    healthPort = server.listenHealth("127.0.0.1", 0).value_or(0);
    // run() occupies this thread until stop(). The lambda captures this, so the object must stay
    // where it was built.
    thread = std::thread([this] { server.run(); });
  }
  ~ServedRelay() {
    // stop() is called from the test's thread, and the join has to come before the members go:
    // run() uses server until then, and destroying a joinable std::thread ends the program.
    server.stop();
    thread.join();
  }
};

}  // namespace

TEST(RelayServer, AnswersItsHealthCheck) {
  // 300 ms is the time a request may take to arrive; the two cases that never finish their line
  // get 408 after it.
  ServedRelay relay({.tickMs = 50, .healthMs = 300});
  ASSERT_NE(relay.healthPort, 0);
  // One connection per request: the relay closes after answering, which is what lets readToEnd()
  // return.
  const auto ask = [&](const std::string& request) {
    zyrk::testing::RawClient client(relay.healthPort);
    client.write(request);
    return client.readToEnd();
  };
  {
    Client host(relay.port), guest(relay.port);
    host.socket.sendTextMessage(R"({"t":"host","room":"dzyrk-draft-h"})");
    ASSERT_TRUE(host.waitForText(R"({"t":"hosting"})"));
    guest.socket.sendTextMessage(R"({"t":"join","room":"dzyrk-draft-h"})");
    ASSERT_TRUE(guest.waitForText(R"({"t":"joined"})"));
    const std::string healthy = ask("GET /health HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(healthy.starts_with("HTTP/1.0 200 OK\r\n")) << healthy;
    // The figures count the host and the guest and leave out the health connection that asks.
    EXPECT_TRUE(healthy.ends_with("\r\n\r\nok rooms 1 connections 2\n")) << healthy;
  }

  // Every request gets an HTTP answer, then the connection ends.
  const struct {
    const char* name;
    std::string request;
    int status;
    const char* body;  // how the body begins, when it matters ("": no body at all)
  } cases[] = {
      {"GET over HTTP/1.0", "GET /health HTTP/1.0\r\n\r\n", 200, "ok rooms "},
      {"GET over HTTP/1.1 with headers", "GET /health HTTP/1.1\r\nHost: relay\r\nUser-Agent: check\r\n\r\n", 200,
       "ok rooms "},
      {"the request line alone, ending in a bare line feed", "GET /health HTTP/1.1\n", 200, nullptr},
      {"HEAD: the same answer without its body", "HEAD /health HTTP/1.1\r\n\r\n", 200, ""},
      {"POST", "POST /health HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405, nullptr},
      {"DELETE", "DELETE /health HTTP/1.0\r\n\r\n", 405, nullptr},
      {"another path", "GET / HTTP/1.0\r\n\r\n", 404, nullptr},
      {"a longer path", "GET /health/rooms HTTP/1.0\r\n\r\n", 404, nullptr},
      {"another HTTP version", "GET /health HTTP/2.0\r\n\r\n", 505, nullptr},
      {"no version", "GET /health\r\n\r\n", 400, nullptr},
      {"two spaces", "GET  /health HTTP/1.0\r\n\r\n", 400, nullptr},
      {"a fourth word", "GET /health HTTP/1.0 please\r\n\r\n", 400, nullptr},
      {"a lower-case version", "GET /health http/1.0\r\n\r\n", 400, nullptr},
      {"a control character in the path", "GET /hea\x01lth HTTP/1.0\r\n\r\n", 400, nullptr},
      {"an empty line", "\r\n", 400, nullptr},
      {"a line not finished in time", "GET /health HTTP/1.0", 408, nullptr},
      {"nothing at all", "", 408, nullptr},
      {"a line over 1 KiB", "GET /" + std::string(2000, 'a') + " HTTP/1.0\r\n\r\n", 414, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = ask(c.request);
    EXPECT_TRUE(answer.starts_with("HTTP/1.0 " + std::to_string(c.status) + " ")) << answer;
    const std::size_t bodyAt = answer.find("\r\n\r\n");
    // Without this stop npos + 4 would wrap round to 3, and the rest of the status line would be
    // judged as the body.
    ASSERT_NE(bodyAt, std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
    const std::string body = answer.substr(bodyAt + 4);
    if (c.body) {
      EXPECT_TRUE(*c.body ? body.starts_with(c.body) : body.empty()) << body;
    }
    if (c.status == 405) {
      EXPECT_NE(answer.find("\r\nAllow: GET, HEAD\r\n"), std::string::npos) << answer;
    }
  }
}

TEST(RelayConfig, NameValueLinesWithCommentsAndUnknownNamesRefused) {
  const QStringList known{"address", "port", "cert", "key", "health-port"};
  // The text packs the spacing rules together: blanks around = and at the end of a line are
  // dropped along with the carriage return, while the blank inside "zyrk relay" stays. The
  // indented # line is a comment, so cert must be absent.
  const auto read = zyrk::relay::readRelayConfig(
      "# relay\n\naddress = 0.0.0.0\nport=9001\n  # cert = /etc/x.pem\nkey = /etc/zyrk relay/k.pem \r\n", known);
  ASSERT_TRUE(read.has_value()) << read.error().toStdString();
  EXPECT_EQ(read->value("address"), "0.0.0.0");
  EXPECT_EQ(read->value("port"), "9001");
  EXPECT_EQ(read->value("key"), "/etc/zyrk relay/k.pem");
  EXPECT_FALSE(read->contains("cert"));
  // The first text fails on its second line, where prot is not among the known names; the second
  // has no = at all. The error is checked only to the point that it starts by giving a line.
  for (const char* bad : {"address = a\nprot = 1\n", "port 8443\n"}) {
    const auto refused = zyrk::relay::readRelayConfig(bad, known);
    ASSERT_FALSE(refused.has_value()) << bad;
    EXPECT_TRUE(refused.error().startsWith("line ")) << refused.error().toStdString();
  }
}

TEST(RelayServer, TheProgramTakesItsSettingsFileAndLogsItsFigures) {
  QTemporaryDir folder;
  QFile config(folder.filePath("relay.conf"));
  ASSERT_TRUE(config.open(QIODevice::WriteOnly));
  config.write("# the relay\naddress = 127.0.0.1\nport = 1\nhealth-port = 0\nfigures-seconds = 1\n");
  config.close();
  QProcess relay;
  // The command line wins over the file: port 1 of the file is not ours to take.
  relay.start(ZYRK_RELAY, {"--config", config.fileName(), "--port", "0"});
  ASSERT_TRUE(relay.waitForReadyRead(5000));
  const QString listening = QString::fromUtf8(relay.readLine()).trimmed();
  ASSERT_TRUE(listening.startsWith("zyrk-relay listening on 127.0.0.1:")) << listening.toStdString();
  Client host(static_cast<quint16>(listening.section(':', -1).toUInt()));
  host.socket.sendTextMessage(R"({"t":"host","room":"dzyrk-draft-f"})");
  ASSERT_TRUE(host.waitForText(R"({"t":"hosting"})"));
  QString out, log;
  // The predicate drains both outputs each time it is asked, so the pieces have to be collected in
  // out and log. Its result is not used, as the expectations below repeat the check and print what
  // came.
  host.waitFor([&] {
    out += QString::fromUtf8(relay.readAllStandardOutput());
    log += QString::fromUtf8(relay.readAllStandardError());
    return log.contains("комнат 1, соединений 1, кадров в секунду");
  });
  EXPECT_TRUE(out.startsWith("zyrk-relay health check on 127.0.0.1:")) << out.toStdString();
  EXPECT_TRUE(log.contains("комнат 1, соединений 1, кадров в секунду")) << log.toStdString();
  relay.terminate();
  relay.waitForFinished(5000);

  config.open(QIODevice::WriteOnly | QIODevice::Truncate);
  config.write("port = 0\nsecret = 1\n");
  config.close();
  QProcess refused;
  refused.start(ZYRK_RELAY, {"--config", config.fileName()});
  ASSERT_TRUE(refused.waitForFinished(5000));
  EXPECT_EQ(refused.exitCode(), 2);
  EXPECT_TRUE(refused.readAllStandardError().contains("line 2: unknown setting \"secret\""));
}

namespace {

using zyrk::services::RelayConnection;

// A relay connection with everything its handlers heard.
struct Peer {
  std::vector<qint64> joined, left;
  std::vector<std::pair<qint64, std::string>> fromGuests;
  std::vector<std::string> fromHost;
  int downs = 0;
  // Two levels: the outer is empty until the callback has run, the inner is empty when the room
  // was opened, and a value inside is the reason it was not.
  std::optional<std::optional<RelayConnection::Failure>> result;
  std::unique_ptr<RelayConnection> connection;
  Peer(quint16 port, RelayConnection::Timing timing = {}) {
    // The handlers capture this, so a Peer must stay at the address where it was built. guestData
    // and data store the payload as dumped text, which lets a test compare it together with its
    // key order.
    RelayConnection::Handlers handlers{
        .guestJoined = [this](qint64 cid) { joined.push_back(cid); },
        .guestData = [this](qint64 cid, const zyrk::core::Json& d) { fromGuests.emplace_back(cid, d.dump()); },
        .guestLeft = [this](qint64 cid) { left.push_back(cid); },
        .data = [this](const zyrk::core::Json& d) { fromHost.push_back(d.dump()); },
        .down = [this] { ++downs; }};
    connection =
        std::make_unique<RelayConnection>(QUrl(QString("ws://127.0.0.1:%1/zyrk-relay").arg(port)), handlers, timing);
  }
  // The reset matters when a Peer opens twice: an old result would end the wait at once. False
  // means either a failure or no callback within five seconds; result tells which.
  bool open(RelayConnection::Role role, const QString& room) {
    result.reset();
    connection->open(role, room, [this](std::optional<RelayConnection::Failure> f) { result = f; });
    wait([&] { return result.has_value(); });
    return result.has_value() && !result->has_value();
  }
  static bool wait(const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) QTest::qWait(5);
    return done();
  }
};

}  // namespace

TEST(RelayConnection, HostAndGuestsThroughTheRelay) {
  const auto relay = startRelay();
  Peer host(relay->port()), rival(relay->port()), early(relay->port()), guest(relay->port());
  // early asks before anybody hosts the room, so it gets NoRoom; the same request from guest
  // succeeds after host has opened it.
  ASSERT_TRUE(early.open(RelayConnection::Role::Guest, "dzyrk-draft-c") == false);
  EXPECT_EQ(*early.result, RelayConnection::Failure::NoRoom);
  ASSERT_TRUE(host.open(RelayConnection::Role::Host, "dzyrk-draft-c"));
  EXPECT_FALSE(rival.open(RelayConnection::Role::Host, "dzyrk-draft-c"));
  EXPECT_EQ(*rival.result, RelayConnection::Failure::Taken);
  ASSERT_TRUE(guest.open(RelayConnection::Role::Guest, "dzyrk-draft-c"));
  ASSERT_TRUE(Peer::wait([&] { return host.joined.size() == 1; }));
  const qint64 cid = host.joined.front();

  guest.connection->send({{"v", 2}, {"t", "hello"}, {"uuid", "u"}});
  ASSERT_TRUE(Peer::wait([&] { return host.fromGuests.size() == 1; }));
  EXPECT_EQ(host.fromGuests.front(), std::pair(cid, std::string(R"({"v":2,"t":"hello","uuid":"u"})")));
  host.connection->sendTo(cid, {{"v", 2}, {"t", "welcome"}, {"seat", 1}});
  ASSERT_TRUE(Peer::wait([&] { return guest.fromHost.size() == 1; }));

  host.connection->drop(cid);
  EXPECT_TRUE(Peer::wait([&] { return guest.downs == 1 && host.left.size() == 1; }));
  host.connection->close();
  QTest::qWait(100);
  EXPECT_EQ(host.downs, 0);  // a connection closed on purpose raises nothing
}

TEST(RelayConnection, TheRoomRidesInTheAddress) {
  struct Case {
    const char* endpoint;
    const char* room;
    const char* address;
  };
  for (const Case& c : {
           Case{"ws://relay.example:8443/zyrk-relay", "dzyrk-draft-1",
                "ws://relay.example:8443/zyrk-relay?room=dzyrk-draft-1"},
           Case{"wss://r/zyrk-relay?v=2&room=old", "dzyrk-draft-2", "wss://r/zyrk-relay?v=2&room=dzyrk-draft-2"},
           Case{"ws://r/", "a b&c=d+é", "ws://r/?room=a%20b%26c%3Dd%2B%C3%A9"},
       }) {
    // A room already in the address is replaced and other parameters stay: v=2&room=old becomes
    // v=2&room=dzyrk-draft-2. In the last case the characters &, = and + could change the meaning
    // of the query if left as they are, and the second expectation shows they decode back to the
    // same id.
    const QUrl address = RelayConnection::roomAddress(QUrl(c.endpoint), QString::fromUtf8(c.room));
    EXPECT_EQ(address.toString(QUrl::FullyEncoded).toStdString(), c.address);
    EXPECT_EQ(QUrlQuery(address).queryItemValue("room", QUrl::FullyDecoded).toStdString(), c.room);
  }
}

TEST(RelayConnection, SetUpLimitIdleWatchdogAndUnreachableRelay) {
  // A server that accepts connections and then says nothing at all, or only "hosting".
  QWebSocketServer silent("silent", QWebSocketServer::NonSecureMode);
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  // Read by the handler each time a text arrives, so switching it to true later changes the server
  // for clients that connect after.
  bool answer = false;
  std::vector<QWebSocket*> accepted;
  QObject::connect(&silent, &QWebSocketServer::newConnection, [&] {
    QWebSocket* socket = silent.nextPendingConnection();
    accepted.push_back(socket);
    QObject::connect(socket, &QWebSocket::textMessageReceived, [socket, &answer](const QString&) {
      if (answer) socket->sendTextMessage(R"({"t":"hosting"})");
    });
  });
  Peer slow(silent.serverPort(), {.setupMs = 300, .idleMs = 400});
  EXPECT_FALSE(slow.open(RelayConnection::Role::Host, "r"));
  EXPECT_EQ(*slow.result, RelayConnection::Failure::Timeout);

  answer = true;
  // The set-up limit is wide here and is met; the one "hosting" is the last thing the server
  // sends, so after 400 ms of silence down has to be called once.
  Peer idle(silent.serverPort(), {.setupMs = 2000, .idleMs = 400});
  ASSERT_TRUE(idle.open(RelayConnection::Role::Host, "r"));
  EXPECT_TRUE(Peer::wait([&] { return idle.downs == 1; }, 3000));  // no heartbeats: gone

  // Read before close(), as serverPort() gives 0 once the server no longer listens. The port then
  // has nobody behind it and the connection is refused.
  const quint16 closedPort = silent.serverPort();
  silent.close();
  Peer nobody(closedPort);
  EXPECT_FALSE(nobody.open(RelayConnection::Role::Guest, "r"));
  EXPECT_EQ(*nobody.result, RelayConnection::Failure::Network);
}

namespace {

// A room_peer process and everything it printed.
struct PeerProcess {
  QProcess process;
  QStringList lines;
  // Kept after the start so the same program can be started again with the same seat and storage
  // file, and so a test can append an option first.
  QStringList args;
  explicit PeerProcess(QStringList arguments) : args(std::move(arguments)) {
    zyrk::testing::endWithParent(process);
    // Only whole lines are taken; a half-written one stays in the process's buffer until its end
    // arrives. lines is never cleared, so after a restart said() and finish() also see what the
    // earlier run printed.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
      while (process.canReadLine()) lines << QString::fromUtf8(process.readLine()).trimmed();
    });
    start();
  }
  void start() {
    process.start(ZYRK_ROOM_PEER, args);
    process.waitForStarted(5000);
  }
  // QProcess::kill sends SIGKILL on Unix, so the program gets no chance to save anything on its
  // way out; waiting makes start() possible again.
  void kill() {
    process.kill();
    process.waitForFinished(5000);
  }
  bool said(const QString& prefix) const {
    return std::ranges::any_of(lines, [&](const QString& line) { return line.startsWith(prefix); });
  }
  // The 7 is the length of "finish ", and the rest of the line is a JSON array. An empty array
  // doubles as "not finished yet", which is how Draft::finished() reads it.
  QJsonArray finish() const {
    for (const QString& line : lines)
      if (line.startsWith("finish ")) return QJsonDocument::fromJson(line.mid(7).toUtf8()).array();
    return {};
  }
};

// A draft of four programs through the relay at `url`: the host and three guests, seats of
// the room of `key`, their stores in `folder`.
struct Draft {
  std::unique_ptr<PeerProcess> host;
  std::vector<std::unique_ptr<PeerProcess>> guests;
  Draft(const QString& url, const QString& key, const QTemporaryDir& folder) {
    // The uuid also names the storage file, so each seat has a file of its own and gets it back
    // when restarted with the same arguments.
    const auto peer = [&](const QString& role, const QString& uuid, QStringList more = {}) {
      return QStringList{"--relay",   url,
                         "--key",     key,
                         "--role",    role,
                         "--uuid",    uuid,
                         "--name",    "Игрок " + uuid,
                         "--storage", folder.filePath(uuid + ".json")} +
             more;
    };
    host = std::make_unique<PeerProcess>(peer("host", "h", {"--players", "4"}));
    QTest::qWait(300);
    for (const char* uuid : {"a", "b", "c"}) guests.push_back(std::make_unique<PeerProcess>(peer("guest", uuid)));
  }
  ~Draft() {
    host->kill();
    for (auto& guest : guests) guest->kill();
  }
  // said() comes first because it proves that lines is not empty; last() must not be called on an
  // empty list.
  bool hostPickedInRound1() const { return host->said("picks") && host->lines.last().endsWith("round 1"); }
  bool finished() const {
    return !host->finish().isEmpty() &&
           std::ranges::all_of(guests, [](const auto& g) { return !g->finish().isEmpty(); });
  }
  // Every seat ends with 36 picks (12 cards × 3 rounds), no card lost or taken twice.
  void expectEveryPick() const {
    std::set<QString> all;
    std::size_t total = 0;
    for (const PeerProcess* p : {host.get(), guests[0].get(), guests[1].get(), guests[2].get()}) {
      const QJsonArray picks = p->finish();
      EXPECT_EQ(picks.size(), 36);
      for (const QJsonValue& id : picks) all.insert(id.toString());
      total += static_cast<std::size_t>(picks.size());
    }
    // The sum and the set fail on different faults: 4 × 36 = 144 shows that no pick is missing,
    // and 144 different ids show that no card went to two seats.
    EXPECT_EQ(total, 144u);
    EXPECT_EQ(all.size(), 144u);
  }
};

}  // namespace

TEST(OnlineDraft, FourProgramsThroughTheRelayWithAGuestAndTheHostKilledOnTheWay) {
  zyrk::testing::RelayProcess relay;
  ASSERT_TRUE(relay.start(ZYRK_RELAY));
  QTemporaryDir folder;
  Draft draft(QString("ws://127.0.0.1:%1/zyrk-relay").arg(relay.port), "Весенний Турнир", folder);
  PeerProcess& host = *draft.host;

  // Guest b dies in the middle of round 0 and comes back as itself.
  ASSERT_TRUE(Peer::wait([&] { return draft.guests[1]->said("picks 3 "); }, 20000))
      << draft.guests[1]->lines.join("\n").toStdString();
  // guests[1] is the seat b. It is started again with unchanged arguments, so under the same uuid
  // and with the same storage file.
  draft.guests[1]->kill();
  draft.guests[1]->start();
  // The host dies in round 1 and is restored from its snapshot.
  ASSERT_TRUE(Peer::wait([&] { return draft.hostPickedInRound1(); }, 60000)) << host.lines.join("\n").toStdString();
  host.kill();
  host.args << "--restore";
  host.start();
  ASSERT_TRUE(Peer::wait([&] { return draft.finished(); }, 90000)) << "host: " << host.lines.join(" | ").toStdString();
  EXPECT_TRUE(host.said("restored"));
  draft.expectEveryPick();
}

TEST(OnlineDraft, ThreeRelaysBehindHaproxyWithTheRoomsRelayKilledOnTheWay) {
  zyrk::testing::RelayFarm farm;
  ASSERT_TRUE(farm.start(ZYRK_RELAY, ZYRK_HAPROXY, ZYRK_HAPROXY_CONFIG)) << farm.error.toStdString();

  // Rooms are spread over the relays by their ids.
  std::vector<std::unique_ptr<Client>> others;
  for (int i = 0; i < 24; ++i) {
    const QString room = QString("dzyrk-draft-spread-%1").arg(i);
    // The room is in the address as well as in the frame: the balancer has to choose a relay at
    // the handshake, before any frame is sent.
    others.push_back(std::make_unique<Client>(QUrl(farm.url() + "?room=" + room)));
    others.back()->socket.sendTextMessage(QString(R"({"t":"host","room":"%1"})").arg(room));
  }
  for (auto& other : others) ASSERT_TRUE(other->waitForText(R"({"t":"hosting"})"));
  std::printf("rooms opened per relay:");
  for (const auto& relay : farm.relays) {
    std::printf(" %d", relay->roomsOpened());
    EXPECT_GE(relay->roomsOpened(), 3) << relay->log.toStdString();
  }
  std::printf("\n");

  // In round 1 the relay holding the room dies; the host registers again and the guests redial,
  // through the balancer, to the relay the room hashes to now.
  QTemporaryDir folder;
  const QString key = "Летний Турнир";
  Draft draft(farm.url(), key, folder);
  const QString room = QString::fromStdString(zyrk::core::online::relayRoomId(key.toStdString()));
  ASSERT_TRUE(Peer::wait([&] { return draft.hostPickedInRound1(); }, 60000))
      << draft.host->lines.join("\n").toStdString();
  zyrk::testing::RelayProcess* holding = farm.holding(room);
  ASSERT_NE(holding, nullptr);
  ::kill(static_cast<pid_t>(holding->process.processId()), SIGKILL);
  holding->process.waitForFinished(5000);
  ASSERT_TRUE(Peer::wait([&] { return draft.finished(); }, 90000))
      << "host: " << draft.host->lines.join(" | ").toStdString();
  zyrk::testing::RelayProcess* now = farm.holding(room);
  ASSERT_NE(now, nullptr);
  // The killed relay is out of use, so the room must have moved; a draft that finished without
  // moving would mean the wrong relay had been killed.
  EXPECT_NE(now, holding);
  draft.expectEveryPick();
}

int main(int argc, char** argv) {
  // Sockets, processes and qWait need the application object, so it is made before any test runs.
  // Tests written below main run as well, since they register themselves during static
  // initialisation.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

namespace {

// An opening handshake for `path`, with any further header lines.
std::string upgradeTo(const std::string& path, const std::string& headers = {}) {
  // headers must hold whole lines, each with its own \r\n; the blank line that ends the request is
  // added here.
  return "GET " + path +
         " HTTP/1.1\r\nHost: relay\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
         headers + "\r\n";
}

// The status of the answer to a handshake; 0 when the connection ended without one.
int statusOf(const std::string& head) {
  // In "HTTP/1.1 101 Switching Protocols" the code begins at index 9. The length check keeps
  // substr() and stoi() from working on a cut-off head, which is why an empty answer gives 0.
  return head.size() > 12 && head.starts_with("HTTP/1.") ? std::stoi(head.substr(9, 3)) : 0;
}

using zyrk::testing::RawClient;

// from is the source address. On Linux every 127.x.x.x address is loopback, so one computer can
// pose as several peers.
std::unique_ptr<RawClient> rawClient(std::uint16_t port, const char* from = nullptr) {
  return std::make_unique<RawClient>(port, from);
}

void say(RawClient& client, std::string text) {
  client.write(zyrk::testing::frameBytes({.payload = std::move(text)}));
}

// The next frame that is not a heartbeat.
std::optional<RawClient::Frame> heard(RawClient& client) {
  // Heartbeats are skipped without a limit on their number, so this returns only with another
  // frame or when a read brings nothing.
  for (;;) {
    auto frame = client.readFrame();
    if (!frame || frame->payload != R"({"t":"hb"})") return frame;
  }
}

// 0x8 is the close opcode and 1008 the policy violation code of the WebSocket protocol; 0x1 below
// marks text.
const RawClient::Frame kClosedForPolicy{0x8, zyrk::testing::closePayload(1008)};

RawClient::Frame text(std::string payload) {
  return {0x1, std::move(payload)};
}

}  // namespace

TEST(RelayServer, ARoomOnThisComputerAdmitsOnlyItsInvitationsAndOnlyItsHostHosts) {
  zyrk::relay::RelayOptions options;
  options.hostPath = "/zyrk-relay/host-secret";
  options.guestPath = "/zyrk-relay/guest-secret";
  options.maxRooms = 1;
  const auto relay = startRelay(options);
  // The path has to match whole and in the same case: one letter short, one letter more, capitals
  // and a trailing slash all give 404. The query is not part of the match, since the room
  // parameter does not spoil the guest's path.
  const struct {
    const char* path;
    int status;
  } handshakes[] = {
      {"/zyrk-relay", 404},
      {"/", 404},
      {"/zyrk-relay/guest-secre", 404},
      {"/zyrk-relay/guest-secretX", 404},
      {"/zyrk-relay/GUEST-SECRET", 404},
      {"/zyrk-relay/guest-secret/", 404},
      {"/zyrk-relay/guest-secret?room=dzyrk-draft-a", 101},
      {"/zyrk-relay/host-secret", 101},
  };
  for (const auto& c : handshakes) {
    SCOPED_TRACE(c.path);
    RawClient client(relay->port());
    client.write(upgradeTo(c.path));
    EXPECT_EQ(statusOf(client.readHead()), c.status);
  }

  const auto open = [&](const std::string& path) {
    auto client = rawClient(relay->port());
    client->write(upgradeTo(path));
    EXPECT_EQ(statusOf(client->readHead()), 101);
    return client;
  };
  auto host = open(options.hostPath);
  say(*host, R"({"t":"host","room":"dzyrk-draft-a"})");
  EXPECT_EQ(heard(*host), text(R"({"t":"hosting"})"));
  // The program's one room: no other room is hosted here, not even by its host's address.
  auto second = open(options.hostPath);
  say(*second, R"({"t":"host","room":"dzyrk-draft-b"})");
  EXPECT_EQ(heard(*second), text(R"({"t":"taken"})"));
  // An invited guest may join, never host.
  auto usurper = open(options.guestPath);
  say(*usurper, R"({"t":"host","room":"dzyrk-draft-c"})");
  EXPECT_EQ(heard(*usurper), kClosedForPolicy);
  auto guest = open(options.guestPath);
  say(*guest, R"({"t":"join","room":"dzyrk-draft-a"})");
  EXPECT_EQ(heard(*guest), text(R"({"t":"joined"})"));
  EXPECT_EQ(heard(*host), text(R"({"t":"guest","cid":1})"));
  // The host's address cannot be used to join.
  auto spy = open(options.hostPath);
  say(*spy, R"({"t":"join","room":"dzyrk-draft-a"})");
  EXPECT_EQ(heard(*spy), kClosedForPolicy);
}

TEST(RelayServer, AFloodingGuestIsHeldBackThenCutOffWhileTheHostAndAQuietGuestGoOn) {
  zyrk::relay::RelayOptions options;
  options.maxQueuedBytes = 256 * 1024;
  options.floodCutMs = 1500;
  options.handshakeMs = 1000;
  const auto relay = startRelay(options);
  // Only the flooder gets an address of its own, so limits counted by address do not touch the
  // other two when it is held back.
  std::unique_ptr<RawClient> host = rawClient(relay->port()), quiet = rawClient(relay->port()),
                             flooder = rawClient(relay->port(), "127.0.0.2");
  for (RawClient* client : {host.get(), quiet.get(), flooder.get()}) {
    client->write(upgradeTo("/zyrk-relay"));
    ASSERT_EQ(statusOf(client->readHead()), 101);
  }
  say(*host, R"({"t":"host","room":"dzyrk-draft-f"})");
  ASSERT_EQ(heard(*host), text(R"({"t":"hosting"})"));
  // The order of joining fixes the cids used below: the quiet guest is 1 and the flooder is 2.
  for (RawClient* guest : {quiet.get(), flooder.get()}) {
    say(*guest, R"({"t":"join","room":"dzyrk-draft-f"})");
    ASSERT_EQ(heard(*guest), text(R"({"t":"joined"})"));
  }
  ASSERT_EQ(heard(*host), text(R"({"t":"guest","cid":1})"));
  ASSERT_EQ(heard(*host), text(R"({"t":"guest","cid":2})"));

  // The host reads nothing for a while (its window thread is busy) as the flooder sends 60 KB
  // messages as fast as it can, for at most ten seconds.
  const std::string message =
      zyrk::testing::frameBytes({.payload = R"({"t":"d","d":")" + std::string(60000, 'x') + "\"}"});
  QElapsedTimer flooding;
  flooding.start();
  // write() giving false ends the loop once the connection no longer takes data; the ten seconds
  // bound the test if that never happens.
  while (flooding.elapsed() < 10000 && flooder->write(message)) {
  }
  EXPECT_TRUE(flooder->endsConnection()) << "the flooder is cut off";

  // The host is still there: it hears the flooder leave, and the quiet guest and it still talk.
  bool left = false;
  // The host first has to read the flooder's forwarded messages that are still queued, so frames
  // are taken until the "left" for cid 2. The count only stops a run that would never end.
  for (int frames = 0; frames < 100000 && !left; ++frames) {
    const auto frame = heard(*host);
    ASSERT_TRUE(frame.has_value()) << "the host lost its connection";
    left = frame->payload == R"({"t":"left","cid":2})";
  }
  EXPECT_TRUE(left);
  say(*host, R"({"t":"d","cid":1,"d":{"v":2,"t":"booster"}})");
  EXPECT_EQ(heard(*quiet), text(R"({"t":"d","d":{"v":2,"t":"booster"}})"));
  say(*quiet, R"({"t":"d","d":{"v":2,"t":"pick"}})");
  EXPECT_EQ(heard(*host), text(R"({"t":"d","cid":1,"d":{"v":2,"t":"pick"}})"));
}

TEST(RelayServer, ConnectionsPastTheCapsAreClosedAtOnceAndTheHealthPortKeepsItsOwn) {
  zyrk::relay::RelayOptions options;
  options.tickMs = 50;
  options.healthMs = 3000;
  options.maxConnections = 5;
  options.maxPerAddress = 3;
  options.maxHealthConnections = 4;
  options.maxHealthPerAddress = 2;
  ServedRelay relay(options);
  std::vector<std::unique_ptr<RawClient>> held;
  // Whether a connection from `from` is taken (it holds its place until the test ends).
  const auto opens = [&](const char* from) {
    auto client = rawClient(relay.port, from);
    client->write(upgradeTo("/zyrk-relay"));
    const bool open = statusOf(client->readHead()) == 101;
    held.push_back(std::move(client));
    return open;
  };
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(opens("127.0.0.1"));
  EXPECT_FALSE(opens("127.0.0.1")) << "past the address's share";
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(opens("127.0.0.2"));
  EXPECT_FALSE(opens("127.0.0.3")) << "past the total";

  // Idle connections to the health port use up only its own places.
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 2; ++i) idle.push_back(rawClient(relay.healthPort, "127.0.0.4"));
  RawClient third(relay.healthPort, "127.0.0.4");
  EXPECT_EQ(third.readToEnd(), "") << "closed at once, unanswered";
  RawClient check(relay.healthPort, "127.0.0.5");
  check.write("GET /health HTTP/1.0\r\n\r\n");
  const std::string answer = check.readToEnd();
  EXPECT_TRUE(answer.starts_with("HTTP/1.0 200 ")) << answer;
  EXPECT_TRUE(answer.ends_with("connections 5\n")) << answer;

  // A connection that ends gives its place back.
  held.front().reset();
  QElapsedTimer waited;
  waited.start();
  // Releasing the first client frees one place of the total, but the relay notices on its own
  // thread, so the attempt is repeated for up to five seconds.
  bool reopened = false;
  while (!reopened && waited.elapsed() < 5000) reopened = opens("127.0.0.3");
  EXPECT_TRUE(reopened);
}

TEST(RelayServer, BehindATrustedBalancerTheForwardedClientIsCounted) {
  zyrk::relay::RelayOptions options;
  options.tickMs = 50;
  options.maxPerAddress = 1;
  options.maxConnections = 4;  // a forwarded connection holds one place in the total, not two
  options.trustedProxies = {"127.0.0.1"};
  ServedRelay relay(options);
  std::vector<std::unique_ptr<RawClient>> held;
  const auto status = [&](const char* from, const std::string& forwarded) {
    auto client = rawClient(relay.port, from);
    client->write(upgradeTo("/zyrk-relay", forwarded.empty() ? "" : "X-Forwarded-For: " + forwarded + "\r\n"));
    const int answer = statusOf(client->readHead());
    held.push_back(std::move(client));
    return answer;
  };
  EXPECT_EQ(status("127.0.0.1", "198.51.100.1"), 101);
  EXPECT_EQ(status("127.0.0.1", "203.0.113.9, 198.51.100.1"), 503) << "the last address is the client";
  EXPECT_EQ(status("127.0.0.1", "198.51.100.2"), 101);
  // Anyone else's X-Forwarded-For counts for nothing: the peer is who it is.
  EXPECT_EQ(status("127.0.0.2", "198.51.100.3"), 101);
  EXPECT_EQ(status("127.0.0.2", "198.51.100.4"), 0);
}

TEST(RelayServer, ConnectionsThatNeverFinishTheirHandshakeCannotHoldOutOneThatDoes) {
  zyrk::relay::RelayOptions options;
  options.tickMs = 50;
  options.maxConnections = 6;
  options.maxPerAddress = 3;
  options.maxHealthConnections = 4;
  options.maxHealthPerAddress = 2;
  ServedRelay relay(options);
  // Every place taken by connections that say nothing, from two addresses.
  std::vector<std::unique_ptr<RawClient>> idle;
  // With three per address it takes two addresses to fill all six places, and neither goes over
  // its share.
  for (const char* from : {"127.0.0.2", "127.0.0.3"})
    for (int i = 0; i < 3; ++i) idle.push_back(rawClient(relay.port, from));
  // This one arrives at a full relay from an address that holds nothing, and is let in at the cost
  // of a connection still in its handshake; a later check finds that it was the first one opened.
  auto host = rawClient(relay.port, "127.0.0.4");
  host->write(upgradeTo("/zyrk-relay"));
  ASSERT_EQ(statusOf(host->readHead()), 101) << "the oldest silent connection made room";
  say(*host, R"({"t":"host","room":"dzyrk-draft-e"})");
  EXPECT_EQ(heard(*host), text(R"({"t":"hosting"})"));
  EXPECT_TRUE(idle.front()->endsConnection());

  // The same on the health port: a check is answered while silent connections hold every place.
  std::vector<std::unique_ptr<RawClient>> silent;
  for (const char* from : {"127.0.0.5", "127.0.0.6"})
    for (int i = 0; i < 2; ++i) silent.push_back(rawClient(relay.healthPort, from));
  RawClient check(relay.healthPort, "127.0.0.7");
  check.write("GET /health HTTP/1.0\r\n\r\n");
  const std::string answer = check.readToEnd();
  EXPECT_TRUE(answer.starts_with("HTTP/1.0 200 ")) << answer;
}
