#include "net.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTimer>

namespace zyrk::services {

// End-to-end tests serve decks from loopback under a host list, site and authority of their
// own; builds without the test hooks ignore them.
QStringList allowedDeckHosts() {
#ifdef ZYRK_TEST_HOOKS
  if (qEnvironmentVariableIsSet("ZYRK_TEST_DECK_HOSTS")) {
    return qEnvironmentVariable("ZYRK_TEST_DECK_HOSTS").split(',', Qt::SkipEmptyParts);
  }
#endif
  return QString(ZYRK_DECK_HOSTS).split(',', Qt::SkipEmptyParts);
}

QString deckSite() {
#ifdef ZYRK_TEST_HOOKS
  if (qEnvironmentVariableIsSet("ZYRK_TEST_DECK_SITE")) return qEnvironmentVariable("ZYRK_TEST_DECK_SITE");
#endif
  const QStringList hosts = allowedDeckHosts();
  return hosts.isEmpty() ? QString() : "https://" + hosts.first() + "/";
}

QList<QSslCertificate> testDeckAuthorities() {
#ifdef ZYRK_TEST_HOOKS
  const QString file = qEnvironmentVariable("ZYRK_TEST_DECK_CA");
  if (!file.isEmpty()) return QSslCertificate::fromPath(file);
#endif
  return {};
}

Net::Net(QStringList hosts, QList<QSslCertificate> extraCertificates)
    : hosts(std::move(hosts)), extraCertificates(std::move(extraCertificates)) {}

namespace {

// The host as the caller wrote it (URL parsing lower-cases it): between "://" and the path,
// without user information and port.
QString hostAsWritten(const QString& text) {
  const qsizetype start = text.indexOf("://");
  if (start < 0) return {};
  QString authority = text.mid(start + 3);
  const qsizetype end = authority.indexOf(QRegularExpression("[/?#]"));
  if (end >= 0) authority.truncate(end);
  QString host = authority.section('@', -1);
  if (const qsizetype port = host.lastIndexOf(':'); port >= 0 && !host.endsWith(']')) host.truncate(port);
  return host;
}

}  // namespace

bool Net::allowed(const QString& text) const {
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && url.scheme() == "https" && hosts.contains(hostAsWritten(text), Qt::CaseSensitive);
}

void Net::DownloadDeck(const QString& text, std::function<void(std::expected<QString, core::Error>)> done) {
  if (!allowed(text)) {
    done(std::unexpected(core::Error{"blocked URL"}));
    return;
  }

  QNetworkRequest request(QUrl(text, QUrl::StrictMode));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  if (!extraCertificates.isEmpty()) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(extraCertificates);
    request.setSslConfiguration(ssl);
  }
  QNetworkReply* reply = manager.get(request);
  auto body = std::make_shared<QByteArray>();
  auto finished = std::make_shared<bool>(false);
  auto finish = [reply, finished, done](std::expected<QString, core::Error> result) {
    if (*finished) return;
    *finished = true;
    done(std::move(result));
    reply->deleteLater();
  };
  // Redirects must stay on https and on the allowed hosts.
  QObject::connect(reply, &QNetworkReply::redirected, reply, [this, reply, finish](const QUrl& target) {
    if (target.scheme() == "https" && hosts.contains(target.host(), Qt::CaseSensitive)) {
      emit reply->redirectAllowed();
      return;
    }
    finish(std::unexpected(core::Error{"blocked URL"}));
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, finish] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) return;
    body->append(reply->read(kMaxBody - body->size()));
    if (body->size() >= kMaxBody) {
      finish(QString::fromUtf8(*body));  // a longer body is cut here
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, body, finish] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0) {
      finish(std::unexpected(core::Error{reply->errorString().toStdString()}));
      return;
    }
    if (status != 200) {
      finish(std::unexpected(core::Error{"HTTP " + std::to_string(status)}));
      return;
    }
    body->append(reply->read(kMaxBody - body->size()));
    finish(QString::fromUtf8(*body));
  });
  QTimer::singleShot(kTimeLimitMs, reply, [reply, finish] {
    finish(std::unexpected(core::Error{"время ожидания истекло"}));
    reply->abort();
  });
}

}  // namespace zyrk::services
