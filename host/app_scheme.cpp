/*
 * Answers the browser engine's requests for the program's own scheme. requestStarted lets through
 * only GET requests to the page host and chooses by path between the card library, card pictures
 * and the packed page. Files and finished data are answered at once, while a library still loading
 * or a picture to be scaled is answered later. Such a late answer holds the job through a
 * QPointer, because the engine may delete it in between.
 */
#include "app_scheme.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPointer>
#include <QThread>
#include <QUrlQuery>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "safe_path.h"

namespace zyrk::host {

namespace {

constexpr char kCardRoute[] = "/assets/cards/";

// The engine reads the device after this function has returned, so the buffer is a child of the
// job and goes away with it.
void replyWith(QWebEngineUrlRequestJob* job, const QByteArray& contentType, const QByteArray& bytes) {
  auto* buffer = new QBuffer(job);
  buffer->setData(bytes);
  buffer->open(QIODevice::ReadOnly);
  job->reply(contentType, buffer);
}

// Opening the file before replying lets a file that cannot be read end as "not found". The file
// belongs to the job, like the buffer above.
void replyWithFile(QWebEngineUrlRequestJob* job, const QString& path) {
  auto* file = new QFile(path, job);
  if (!file->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  job->reply(services::contentTypeFor(path), file);
}

}  // namespace

void registerAppScheme() {
  QWebEngineUrlScheme scheme(kSchemeName);
  // Host syntax gives URLs a host and a path, but no port or user part, so relative links in the
  // page resolve as usual.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

// With an empty pictureCache scaler_ stays null, which serveCardPicture takes as "send the
// original". On 8 cores the scaler gets 4 threads.
AppSchemeHandler::AppSchemeHandler(const services::Paths* paths, const app::CardLibrarySource* library,
                                   const QString& pictureCache, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), paths_(paths), library_(library) {
  // Scaling takes half the cores at most: the page and the browser engine need the rest.
  if (!pictureCache.isEmpty())
    scaler_ = new services::PictureScaler(pictureCache, QThread::idealThreadCount() / 2, 256, this);
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  if (job->requestMethod() != "GET" || url.host() != kPageHost) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  // Decoded before routing, so "/data/cards%2Ejson" is matched as "/data/cards.json".
  const QString path = url.path(QUrl::FullyDecoded);
  if (path.startsWith("/data/")) {
    serveLibrary(job, path);
  } else if (path.startsWith(kCardRoute)) {
    // The route is cut off: "/assets/cards/a/b.png" becomes "a/b.png". A missing or non-numeric
    // "w" reads as 0.
    serveCardPicture(job, path.mid(int(std::strlen(kCardRoute))), QUrlQuery(url).queryItemValue("w").toInt());
  } else {
    servePage(job, path);
  }
}

void AppSchemeHandler::serveLibrary(QWebEngineUrlRequestJob* job, const QString& path) {
  if (path != "/data/cards.json" && path != "/data/consts.json") {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const bool cards = path == "/data/cards.json";
  // result() would block on an unfinished future, so this is called only once the library has
  // finished loading.
  auto answer = [cards](QWebEngineUrlRequestJob* target, const LibraryFuture& library) {
    const auto& result = library.result();
    if (!result) {
      target->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
    replyWith(target, "application/json; charset=utf-8", cards ? (*result)->cardsJson : (*result)->constsJson);
  };
  const LibraryFuture library = library_->current();
  if (library.isFinished()) {
    answer(job, library);
    return;
  }
  // The job may be cancelled (and deleted) while the library is still loading.
  auto* watcher = new QFutureWatcher<LibraryResult>(this);
  QPointer<QWebEngineUrlRequestJob> pending(job);
  connect(watcher, &QFutureWatcherBase::finished, this, [watcher, pending, answer, library] {
    if (pending) answer(pending.data(), library);
    watcher->deleteLater();
  });
  // Set after the connection is made, so that a load finishing in between cannot slip past the
  // finished signal.
  watcher->setFuture(library);
}

void AppSchemeHandler::serveCardPicture(QWebEngineUrlRequestJob* job, const QString& relative, int width) {
  const auto file =
      services::cardPictureFile(services::joinPath({paths_->AddonsDir, "cards"}), paths_->ShippedCards, relative);
  if (!file) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Widths outside the accepted set get the original, so a page cannot fill the cache with copies
  // of arbitrary sizes.
  if (!scaler_ || !services::isScaledWidth(width)) {
    replyWithFile(job, *file);
    return;
  }
  // A copy made before is read at once; only the rest waits for its turn to be scaled.
  if (auto cached = services::cachedCardPicture(*file, width, scaler_->cache())) {
    replyWith(job, cached->contentType, cached->bytes);
    return;
  }
  // The job is deleted when the page cancels it: a request whose tile has gone is not scaled,
  // and one that cannot be scaled (or waited too long) gets the picture itself.
  QPointer<QWebEngineUrlRequestJob> pending(job);
  scaler_->request(
      *file, width, [pending] { return !pending.isNull(); },
      [pending, source = *file](std::expected<services::ScaledPicture, services::Error> scaled) {
        // Checked again, since the job may have been deleted after the scaler last asked whether
        // it was still wanted.
        if (!pending) return;
        if (scaled)
          replyWith(pending.data(), scaled->contentType, scaled->bytes);
        else
          replyWithFile(pending.data(), source);
      });
}

void AppSchemeHandler::servePage(QWebEngineUrlRequestJob* job, const QString& path) {
  const auto file = services::resolveUnder(":/page", path == "/" ? QStringLiteral("/index.html") : path);
  // Folders exist in the resource tree too, so a path that resolves to one is refused here.
  if (!file || !QFileInfo(*file).isFile()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  replyWithFile(job, *file);
}

}  // namespace zyrk::host
