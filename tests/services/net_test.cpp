/*
 * Checks which addresses Net agrees to fetch and what it makes of the answers. TestServer runs in
 * the test's own thread and answers over real TLS, and download turns the callback of DownloadDeck
 * into a return value by running the event loop. Client and server therefore take turns in that
 * loop, and a blocking wait would stop both.
 */
#include "net.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>

using namespace zyrk::services;

namespace {

QByteArray fixture(const char* name) {
  QFile file(QString(ZYRK_FIXTURES) + "/" + name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A local HTTPS server with a self-signed certificate; answers by path.
class TestServer : public QSslServer {
 public:
  TestServer() {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate(fixture("test-server.crt")));
    ssl.setPrivateKey(QSslKey(fixture("test-server.key"), QSsl::Rsa));
    setSslConfiguration(ssl);
    connect(this, &QSslServer::pendingConnectionAvailable, this, [this] {
      // One signal may stand for several waiting connections, so the queue is drained until it
      // returns null.
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
          const QByteArray request = socket->readAll();
          // The request line reads "GET /deck HTTP/1.1", so the second word is the path. If there
          // is none, value(1) gives an empty array and the answer is 404.
          const QByteArray path = request.split(' ').value(1);
          socket->write(answerFor(path));
          // Qt sends the bytes still waiting to be written before it closes the connection, so the
          // answer is not cut short.
          socket->disconnectFromHost();
        });
      }
    });
    // No port is given, so the system picks a free one, which url() reads back through
    // serverPort().
    listen(QHostAddress::LocalHost);
  }
  QString url(const char* path) const { return QString("https://localhost:%1%2").arg(serverPort()).arg(path); }

 private:
  static QByteArray answerFor(const QByteArray& path) {
    if (path == "/deck") return "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nОк";
    if (path == "/big") {
      const QByteArray body(6 * 1024 * 1024, 'x');
      return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    if (path == "/away")
      return "HTTP/1.1 302 Found\r\nLocation: https://elsewhere.example/deck\r\nContent-Length: 0\r\n\r\n";
    return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
  }
};

std::expected<QString, zyrk::core::Error> download(Net& net, const QString& url) {
  std::optional<std::expected<QString, zyrk::core::Error>> result;
  net.DownloadDeck(url, [&](auto answer) { result = std::move(answer); });
  QElapsedTimer timer;
  timer.start();
  while (!result && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // After 20 seconds without a callback the test gets an ordinary error, not an endless wait.
  return result.value_or(std::unexpected(zyrk::core::Error{"no answer"}));
}

}  // namespace

TEST(Net, RefusesAnythingButHttpsToAnAllowedHostAsWritten) {
  Net net({"decks.example", "localhost"});
  for (const char* url :
       {"http://decks.example/x", "https://Decks.example/x", "https://DECKS.EXAMPLE/x", "https://other.example/x",
        "ftp://decks.example/x", "https://decks.example.evil/x", "https://evil.example/?decks.example", "not a url"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(net.allowed(url));
    const auto result = download(net, url);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "blocked URL");
  }
  // The scheme may be in capitals, unlike the host, and neither a port nor a user name affects the
  // match.
  EXPECT_TRUE(net.allowed("HTTPS://decks.example:8443/x"));
  EXPECT_TRUE(net.allowed("https://user@decks.example/x"));
}

TEST(Net, DownloadsCutsLongBodiesAndReportsStatus) {
  TestServer server;
  ASSERT_TRUE(server.isListening());
  Net net({"localhost"}, {QSslCertificate(fixture("test-server.crt"))});
  EXPECT_EQ(download(net, server.url("/deck")), QString("Ок"));
  const auto big = download(net, server.url("/big"));
  ASSERT_TRUE(big.has_value()) << big.error().message;
  // A body that is too long is cut and still counts as success. It is all ASCII, so characters and
  // bytes agree.
  EXPECT_EQ(big->size(), Net::kMaxBody);
  const auto missing = download(net, server.url("/missing"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message, "HTTP 404");
  const auto away = download(net, server.url("/away"));
  ASSERT_FALSE(away.has_value());
  // The redirect leads to a host outside the list, so it is refused just like a direct request to
  // it.
  EXPECT_EQ(away.error().message, "blocked URL");

  // Without the test's authority the certificate is not trusted.
  Net strict({"localhost"});
  EXPECT_FALSE(download(strict, server.url("/deck")).has_value());
}
