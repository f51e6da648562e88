#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <expected>
#include <functional>
#include <optional>

#include "paths.h"

namespace zyrk::services {

// Grids ask for card pictures about as wide as they draw them: widths in steps of 40 pixels
// from 80 to 480. Anything else gets the picture itself.
inline constexpr int kScaledStep = 40;
inline constexpr int kScaledNarrowest = 80;
inline constexpr int kScaledWidest = 480;
bool isScaledWidth(int width);

struct ScaledPicture {
  QByteArray bytes;
  QByteArray contentType;
};

// Where the copy of `source` at `width` is kept below `cacheDir`: named by a digest of the
// source's path, size and change time and the width, so a changed picture is made anew.
QString scaledPictureFile(const QString& cacheDir, const QString& source, int width);

// The copy kept in the cache, if there is one (cheap enough to ask on the GUI thread).
std::optional<ScaledPicture> cachedCardPicture(const QString& source, int width, const QString& cacheDir);

// The copy from the cache, or the picture scaled to `width` (height in proportion) and written
// there. JPEG for pictures without transparency, PNG otherwise. Errors: the source does not
// read as a picture. A cache that cannot be written only costs the next request the work.
std::expected<ScaledPicture, Error> scaledCardPicture(const QString& source, int width, const QString& cacheDir);

// Keeps the cache folder within `limit` bytes: when its copies take more, the ones made longest
// ago go until they take at most three quarters of it. Only files named as copies are counted
// and removed. Returns the bytes removed.
inline constexpr qint64 kPictureCacheLimit = 256LL * 1024 * 1024;
qint64 prunePictureCache(const QString& cacheDir, qint64 limit);

// A queue of scaling requests worked off by a pool of its own. Requests come in bursts (the
// tiles a grid has just built, top to bottom): the newest burst goes first (the pictures now in
// view), and within it the first asked (the top of the view). A request whose asker is gone by
// its turn is dropped; beyond `capacity` waiting requests the oldest is answered at once with an
// error (its asker serves the picture unscaled) rather than letting a fast scroll pile up
// thousands. Lives on one thread; answers come back on it.
class PictureScaler : public QObject {
 public:
  using Answer = std::function<void(std::expected<ScaledPicture, Error>)>;
  using Wanted = std::function<bool()>;
  // Milliseconds on a steady clock.
  using Clock = std::function<qint64()>;

  // A request asked within `burstGapMs` of the one before joins its burst.
  static constexpr qint64 kBurstGapMs = 30;

  // Trims the cache to kPictureCacheLimit on its pool first.
  PictureScaler(QString cacheDir, int threads, std::size_t capacity, QObject* parent = nullptr, Clock clock = {});
  // Drops the waiting requests and waits for the ones being scaled.
  ~PictureScaler() override;

  // `wanted` is asked on this object's thread just before the work starts; `answer` is called
  // there once, unless the request is dropped.
  void request(QString source, int width, Wanted wanted, Answer answer);

  std::size_t waiting() const { return queue.size(); }
  const QString& cache() const { return cacheDir; }

 private:
  struct Request {
    QString source;
    int width;
    Wanted wanted;
    Answer answer;
    std::uint64_t burst;
  };
  void startNext();
  // Takes the first request of the newest burst out of the queue.
  Request takeNext();

  QString cacheDir;
  std::size_t capacity;
  Clock clock;
  qint64 lastAskedAt = 0;
  std::uint64_t burst = 0;
  int running = 0;
  std::deque<Request> queue;
  QThreadPool pool;
};

}  // namespace zyrk::services
