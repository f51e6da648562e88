#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QSslCertificate>
#include <QStringList>
#include <expected>
#include <functional>

#include "common/error.h"

namespace zyrk::services {

// The deck sites the program may download from: a build setting.
QStringList allowedDeckHosts();
// The deck site's secure address, from the first allowed host ("https://host/").
QString deckSite();
// Authorities the end-to-end tests' loopback deck server is signed by (none outside tests).
QList<QSslCertificate> testDeckAuthorities();

// Fetches deck texts from the allowed deck sites over HTTPS only.
class Net {
 public:
  static constexpr qint64 kMaxBody = 5 * 1024 * 1024;
  static constexpr int kTimeLimitMs = 30000;

  // hosts: the allowed hosts (exact, case-sensitive); extraCertificates: authorities trusted
  // besides the system's (tests use their own).
  explicit Net(QStringList hosts = allowedDeckHosts(), QList<QSslCertificate> extraCertificates = {});

  // The text, "blocked URL", "HTTP <status>" or the transport error. Call on a thread with an
  // event loop; done runs there.
  void DownloadDeck(const QString& url, std::function<void(std::expected<QString, core::Error>)> done);

  bool allowed(const QString& url) const;

 private:
  QStringList hosts;
  QList<QSslCertificate> extraCertificates;
  QNetworkAccessManager manager;
};

}  // namespace zyrk::services
