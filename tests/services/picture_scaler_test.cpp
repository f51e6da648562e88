#include "picture_scaler.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "test_files.h"

using namespace zyrk::services;

namespace {

// A 496 × 700 card picture with a light left half and a dark right half.
QString writePicture(const QString& folder, const QString& name, const char* format = "JPEG",
                     QImage::Format layout = QImage::Format_RGB32) {
  QImage image(496, 700, layout);
  image.fill(QColor(20, 30, 40));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width() / 2; ++x) image.setPixelColor(x, y, QColor(230, 220, 200));
  const QString path = folder + "/" + name;
  image.save(path, format);
  return path;
}

void processEventsUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

TEST(PictureScaler, TheCacheIsTrimmedOldestFirstAndOnlyOfItsCopies) {
  QTemporaryDir cache;
  const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-10);
  QStringList copies;
  for (int i = 0; i < 8; ++i) {
    // Named out of order, so the order of removal can only come from the times.
    const QString name = QString("%1-%2").arg(QString(32, QChar('a' + (7 - i) % 6)), QString::number(80 + 40 * i));
    QFile file(cache.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'x'));
    file.flush();
    ASSERT_TRUE(file.setFileTime(start.addSecs(i * 60), QFileDevice::FileModificationTime));
    copies << name;
  }
  QFile foreign(cache.filePath("notes.txt"));
  ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
  foreign.write(QByteArray(1000, 'n'));
  foreign.close();

  EXPECT_EQ(prunePictureCache(cache.path(), 800), 0);  // within the limit: nothing goes
  EXPECT_EQ(QDir(cache.path()).entryList(QDir::Files).size(), 9);
  // 800 bytes of copies over a limit of 500: the five oldest go, down to 300 (at most 375).
  EXPECT_EQ(prunePictureCache(cache.path(), 500), 500);
  QStringList left = QDir(cache.path()).entryList(QDir::Files);
  left.sort();
  QStringList expected = copies.mid(5) << "notes.txt";
  expected.sort();
  EXPECT_EQ(left, expected);
}

TEST(PictureScaler, OnlyTheGridWidthsAreMade) {
  struct Case {
    int width;
    bool scaled;
  } cases[] = {{80, true},   {200, true},  {480, true},  {40, false}, {0, false},
               {-80, false}, {190, false}, {520, false}, {496, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(isScaledWidth(c.width), c.scaled);
  }
}

TEST(PictureScaler, ScalesInProportionKeepsTheCopyAndMakesItAnewWhenThePictureChanges) {
  QTemporaryDir dir;
  const QString source = writePicture(dir.path(), "1.jpg");
  const QString cache = dir.path() + "/cache";

  const auto first = scaledCardPicture(source, 200, cache);
  ASSERT_TRUE(first.has_value()) << first.error().message;
  EXPECT_EQ(first->contentType, "image/jpeg");
  const QImage small = QImage::fromData(first->bytes);
  EXPECT_EQ(small.size(), QSize(200, 282));
  // Still light on the left and dark on the right.
  EXPECT_GT(qGray(small.pixel(20, 140)), 180);
  EXPECT_LT(qGray(small.pixel(180, 140)), 60);

  // The second ask is served from the copy: spoil the copy's picture and it comes back as it is.
  const QString copy = scaledPictureFile(cache, source, 200);
  ASSERT_TRUE(QFile::exists(copy));
  writeText(copy, "image/jpeg\nnot a picture");
  EXPECT_EQ(scaledCardPicture(source, 200, cache)->bytes, QByteArray("not a picture"));
  // Another width, and a changed picture, have copies of their own.
  EXPECT_NE(scaledPictureFile(cache, source, 240), copy);
  QImage changed(300, 300, QImage::Format_RGB32);
  changed.fill(Qt::red);
  ASSERT_TRUE(changed.save(source, "JPEG"));
  const auto anew = scaledCardPicture(source, 200, cache);
  ASSERT_TRUE(anew.has_value());
  EXPECT_EQ(QImage::fromData(anew->bytes).size(), QSize(200, 200));
}

TEST(PictureScaler, TransparentPicturesStayPngAndUnreadableOnesAreRefused) {
  QTemporaryDir dir;
  const QString png = writePicture(dir.path(), "2.png", "PNG", QImage::Format_ARGB32);
  const auto scaled = scaledCardPicture(png, 120, dir.path() + "/cache");
  ASSERT_TRUE(scaled.has_value());
  EXPECT_EQ(scaled->contentType, "image/png");
  EXPECT_TRUE(QImage::fromData(scaled->bytes).hasAlphaChannel());

  writeText(dir.path() + "/3.jpg", "no picture here");
  for (const QString& source : {dir.path() + "/3.jpg", dir.path() + "/missing.jpg"}) {
    SCOPED_TRACE(source.toStdString());
    const auto refused = scaledCardPicture(source, 120, dir.path() + "/cache");
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().message.find("не читается"), std::string::npos);
  }
}

TEST(PictureScaler, TheNewestBurstGoesFirstTopDownTheGoneAreDroppedAndTheOldestGiveWayBeyondTheQueue) {
  QTemporaryDir dir;
  const QString source = writePicture(dir.path(), "1.jpg");
  qint64 now = 0;
  PictureScaler scaler(dir.path() + "/cache", 1, 4, nullptr, [&now] { return now; });
  std::vector<std::string> answers;
  auto ask = [&](const std::string& name, qint64 at, bool wanted = true) {
    now = at;
    scaler.request(
        source, 80, [wanted] { return wanted; },
        [&answers, name](std::expected<ScaledPicture, Error> scaled) {
          answers.push_back(name + (scaled ? "" : " (whole)"));
        });
  };
  // A grid's first tiles: "a" starts at once on the one thread, "b" to "d" wait in the order
  // asked. A scroll builds "e" and "f" later: they go before the rest of the first burst, and
  // "b", the oldest, gives way to them beyond the queue's four.
  ask("a", 0);
  ask("b", 5);
  ask("c", 10, false);
  ask("d", 15);
  ask("e", 100);
  ask("f", 120);
  EXPECT_EQ(scaler.waiting(), 4u);
  processEventsUntil([&] { return answers.size() == 5; });
  EXPECT_EQ(answers, (std::vector<std::string>{"b (whole)", "a", "e", "f", "d"}));
  EXPECT_EQ(scaler.waiting(), 0u);
}

TEST(PictureScaler, ACopyMadeBeforeIsFoundWithoutScaling) {
  QTemporaryDir dir;
  const QString source = writePicture(dir.path(), "1.jpg");
  const QString cache = dir.path() + "/cache";
  EXPECT_FALSE(cachedCardPicture(source, 120, cache).has_value());
  const auto made = scaledCardPicture(source, 120, cache);
  ASSERT_TRUE(made.has_value());
  const auto found = cachedCardPicture(source, 120, cache);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->bytes, made->bytes);
  EXPECT_FALSE(cachedCardPicture(source, 160, cache).has_value());
}

TEST(PictureScaler, EndingWithWorkInFlightAnswersNothingMore) {
  QTemporaryDir dir;
  std::vector<QString> sources;
  for (int i = 0; i < 8; ++i) sources.push_back(writePicture(dir.path(), QString("%1.jpg").arg(i)));
  auto answered = std::make_shared<int>(0);
  {
    PictureScaler scaler(dir.path() + "/cache", 2, 100);
    for (const QString& source : sources)
      scaler.request(
          source, 160, [] { return true; }, [answered](auto) { ++*answered; });
  }
  // The answers of the pictures being scaled at the end were posted to the scaler, which is gone.
  QCoreApplication::processEvents();
  EXPECT_EQ(*answered, 0);
}
