#include "picture_scaler.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <optional>

namespace zyrk::services {

bool isScaledWidth(int width) {
  return width >= kScaledNarrowest && width <= kScaledWidest && width % kScaledStep == 0;
}

QString scaledPictureFile(const QString& cacheDir, const QString& source, int width) {
  const QFileInfo info(source);
  const QString key =
      QString("%1\n%2\n%3").arg(info.absoluteFilePath()).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
  const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  return QDir(cacheDir).filePath(QString("%1-%2").arg(QString::fromLatin1(digest)).arg(width));
}

qint64 prunePictureCache(const QString& cacheDir, qint64 limit) {
  static const QRegularExpression copyName("^[0-9a-f]{32}-[0-9]+$");
  QFileInfoList copies;
  qint64 total = 0;
  for (const QFileInfo& file : QDir(cacheDir).entryInfoList(QDir::Files | QDir::Hidden)) {
    if (!copyName.match(file.fileName()).hasMatch()) continue;
    copies << file;
    total += file.size();
  }
  if (total <= limit) return 0;
  std::ranges::sort(copies, {}, [](const QFileInfo& file) { return file.lastModified(); });
  qint64 removed = 0;
  for (const QFileInfo& file : copies) {
    if (total - removed <= limit / 4 * 3) break;
    if (QFile::remove(file.absoluteFilePath())) removed += file.size();
  }
  return removed;
}

namespace {

// The cached copy keeps its content type in the first line.
std::optional<ScaledPicture> readCached(const QString& file) {
  QFile cached(file);
  if (!cached.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray type = cached.readLine().trimmed();
  if (type != "image/jpeg" && type != "image/png") return std::nullopt;
  ScaledPicture picture{cached.readAll(), type};
  if (picture.bytes.isEmpty()) return std::nullopt;
  return picture;
}

void writeCached(const QString& file, const ScaledPicture& picture) {
  QDir().mkpath(QFileInfo(file).absolutePath());
  // A file of its own for every writer, renamed into place: two requests for the same copy never
  // leave a mixed file behind.
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return;
  out.write(picture.contentType + "\n");
  out.write(picture.bytes);
  out.commit();
}

}  // namespace

std::optional<ScaledPicture> cachedCardPicture(const QString& source, int width, const QString& cacheDir) {
  return readCached(scaledPictureFile(cacheDir, source, width));
}

std::expected<ScaledPicture, Error> scaledCardPicture(const QString& source, int width, const QString& cacheDir) {
  const QString file = scaledPictureFile(cacheDir, source, width);
  if (auto cached = readCached(file)) return *cached;

  const Error unreadable{"картинка карты не читается: " + QFileInfo(source).fileName().toStdString()};
  QImageReader reader(source);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() <= 0) return std::unexpected(unreadable);
  // Asked for before reading, the JPEG reader decodes at a fraction of the size, which is much
  // cheaper than decoding the whole picture and scaling it afterwards.
  if (width < size.width()) {
    reader.setScaledSize(QSize(width, std::max(1, (size.height() * width + size.width() / 2) / size.width())));
  }
  const QImage image = reader.read();
  if (image.isNull()) return std::unexpected(unreadable);

  ScaledPicture picture;
  picture.contentType = image.hasAlphaChannel() ? "image/png" : "image/jpeg";
  QBuffer buffer(&picture.bytes);
  buffer.open(QIODevice::WriteOnly);
  const bool saved = image.hasAlphaChannel() ? image.save(&buffer, "PNG") : image.save(&buffer, "JPEG", 88);
  if (!saved) return std::unexpected(unreadable);
  writeCached(file, picture);
  return picture;
}

PictureScaler::PictureScaler(QString cacheDir, int threads, std::size_t capacity, QObject* parent, Clock clock)
    : QObject(parent), cacheDir(std::move(cacheDir)), capacity(capacity), clock(std::move(clock)) {
  if (!this->clock) {
    this->clock = [timer = std::make_shared<QElapsedTimer>()] {
      if (!timer->isValid()) timer->start();
      return timer->elapsed();
    };
  }
  pool.setMaxThreadCount(std::max(1, threads));
  pool.start([dir = this->cacheDir] { prunePictureCache(dir, kPictureCacheLimit); });
}

PictureScaler::~PictureScaler() {
  // Nothing new starts: the waiting requests go, and the answers of those being scaled are
  // posted to this object, which drops them with itself.
  queue.clear();
  pool.waitForDone();
}

void PictureScaler::request(QString source, int width, Wanted wanted, Answer answer) {
  const qint64 now = clock();
  if (now - lastAskedAt >= kBurstGapMs) ++burst;
  lastAskedAt = now;
  queue.push_back({std::move(source), width, std::move(wanted), std::move(answer), burst});
  if (queue.size() > capacity) {
    Request oldest = std::move(queue.front());
    queue.pop_front();
    oldest.answer(std::unexpected(Error{"картинка карты не уменьшена: очередь полна"}));
  }
  startNext();
}

PictureScaler::Request PictureScaler::takeNext() {
  // Bursts lie one after another in the queue: the newest one's first request is found by
  // walking back from the end.
  auto first = std::prev(queue.end());
  while (first != queue.begin() && std::prev(first)->burst == first->burst) --first;
  Request next = std::move(*first);
  queue.erase(first);
  return next;
}

void PictureScaler::startNext() {
  while (running < pool.maxThreadCount() && !queue.empty()) {
    Request next = takeNext();
    if (next.wanted && !next.wanted()) continue;
    ++running;
    // The work holds copies only; its answer comes back through this object's event queue.
    pool.start(
        [this, source = next.source, width = next.width, cache = cacheDir, answer = std::move(next.answer)]() mutable {
          auto result = scaledCardPicture(source, width, cache);
          QMetaObject::invokeMethod(
              this,
              [this, answer = std::move(answer), result = std::move(result)]() mutable {
                --running;
                answer(std::move(result));
                startNext();
              },
              Qt::QueuedConnection);
        });
  }
}

}  // namespace zyrk::services
