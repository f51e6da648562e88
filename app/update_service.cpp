#include "update_service.h"

#include <QDateTime>
#include <QFutureWatcher>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "log.h"
#include "shell/update_check.h"

namespace zyrk::app {

namespace rules = core::update_check;

namespace {
constexpr char kMemoryKey[] = "update-notified";

void logSkipped(const std::string& reason) {
  services::logError("Проверка обновлений пропущена:", QString::fromStdString(reason));
}
}  // namespace

protocol::AboutTexts UpdateService::aboutTexts() {
  return {ZYRK_SITE_URL,         ZYRK_ABOUT_DEVELOPER, ZYRK_ABOUT_EMAIL,
          ZYRK_ABOUT_SUPPORTERS, ZYRK_ABOUT_TESTERS,   ZYRK_ABOUT_PUBLISHER};
}

QString UpdateService::siteAddress() {
#ifdef ZYRK_TEST_HOOKS
  // End-to-end tests serve the page from loopback.
  if (qEnvironmentVariableIsSet("ZYRK_TEST_SITE_URL")) return qEnvironmentVariable("ZYRK_TEST_SITE_URL");
#endif
  return QStringLiteral(ZYRK_SITE_URL);
}

std::string UpdateService::siteHost() {
  return ZYRK_SITE_HOST;
}

void UpdateService::start(const std::string& running, const std::string& userAgent) {
  version = running;
  system = rules::systemOf(userAgent).value_or("");
  if (system.empty()) return;
  QTimer::singleShot(kFirstCheckMs, this, [this] {
    check();
    connect(&timer, &QTimer::timeout, this, &UpdateService::check);
    timer.start(kEveryMs);
  });
}

void UpdateService::check() {
  QNetworkRequest request{QUrl(siteAddress())};
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setTransferTimeout(30'000);
  QNetworkReply* reply = network.get(request);
  // A page past the limit ends this round's check; the previous result stays.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received <= static_cast<qint64>(rules::kMaxPageBytes) || !reply->isRunning()) return;
    logSkipped(rules::pageTooLarge().message);
    reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) return;
    // The search runs on a worker over its own copy of the page; its answer comes back here.
    using Answer = core::Result<std::optional<rules::Candidate>>;
    auto* watcher = new QFutureWatcher<Answer>(this);
    QPointer<UpdateService> self(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [self, watcher] {
      watcher->deleteLater();
      const Answer answer = watcher->future().result();
      if (!self) return;
      if (!answer) return logSkipped(answer.error().message);
      std::optional<protocol::UpdateCandidate> candidate;
      if (*answer)
        candidate = protocol::UpdateCandidate{(*answer)->os, (*answer)->version, (*answer)->arch, (*answer)->url};
      self->apply(candidate);
    });
    watcher->setFuture(
        QtConcurrent::run([page = reply->readAll(), host = siteHost(), system = system, version = version]() -> Answer {
          return rules::newestOnPage(std::string_view(page.constData(), static_cast<std::size_t>(page.size())), host,
                                     system, version);
        }));
  });
}

void UpdateService::apply(const std::optional<protocol::UpdateCandidate>& candidate) {
  const bool had = found.has_value();
  found = candidate;
  if (found || had) events.raise(protocol::kUpdate, found);
}

bool UpdateService::mayNotify(const std::string& candidate) const {
  return rules::mayNotify(candidate, local.get(kMemoryKey).value_or(""), QDateTime::currentMSecsSinceEpoch());
}

void UpdateService::later(const std::string& candidate) {
  const core::Json memory = {{"version", candidate}, {"at", QDateTime::currentMSecsSinceEpoch()}};
  (void)local.set(kMemoryKey, memory.dump());
}

}  // namespace zyrk::app
