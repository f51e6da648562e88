/*
 * Checks that cardThumbnail scales a picture to 248 pixels wide, stores the result below the cache
 * folder and answers from that copy until the picture is newer. The tests tell the two sources
 * apart by colour and by overwriting the copy.
 */
#include "card_thumbnails.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

using namespace zyrk::services;

namespace {

// A card picture of the nominal size: left half red, right half blue.
void writePicture(const QString& path, QColor right) {
  QImage image(496, 700, QImage::Format_RGB32);
  image.fill(Qt::red);
  for (int y = 0; y < image.height(); ++y)
    for (int x = image.width() / 2; x < image.width(); ++x) image.setPixelColor(x, y, right);
  QDir().mkpath(QFileInfo(path).path());
  ASSERT_TRUE(image.save(path, "JPEG", 95));
}

QImage decoded(const QByteArray& bytes) {
  return QImage::fromData(bytes, "JPEG");
}

}  // namespace

TEST(CardThumbnail, ScalesToHalfWidthAndKeepsACopyUntilThePictureChanges) {
  QTemporaryDir temp;
  const QString source = temp.filePath("cards/10/1.jpg");
  const QString cache = temp.filePath("cache");
  writePicture(source, Qt::blue);

  const auto first = cardThumbnail(source, cache, "10/1.jpg");
  ASSERT_TRUE(first) << first.error().message;
  const QImage small = decoded(*first);
  EXPECT_EQ(small.size(), QSize(248, 350));
  // The halves meet at x = 124, so x = 200 lies in the right one and x = 40 in the left. JPEG is
  // lossy, hence thresholds instead of exact colours.
  EXPECT_GT(small.pixelColor(200, 175).blue(), 200);  // the picture, not just its size
  EXPECT_GT(small.pixelColor(40, 175).red(), 200);
  const QString copy = cache + "/248/10/1.jpg";
  ASSERT_TRUE(QFileInfo(copy).isFile());

  // The copy answers as long as it is not older than the picture.
  QFile stored(copy);
  // Text that is no image replaces the copy, so getting it back proves that nothing was scaled
  // again.
  ASSERT_TRUE(stored.open(QIODevice::WriteOnly));
  stored.write("the kept copy");
  stored.close();
  EXPECT_EQ(*cardThumbnail(source, cache, "10/1.jpg"), QByteArray("the kept copy"));

  // A replaced picture is scaled anew.
  writePicture(source, Qt::green);
  // The time is set a minute ahead because both files may be written within one tick of the file
  // system's clock.
  QFile(source).setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
  const QImage again = decoded(*cardThumbnail(source, cache, "10/1.jpg"));
  EXPECT_GT(again.pixelColor(200, 175).green(), 200);
  EXPECT_LT(again.pixelColor(200, 175).blue(), 80);
}

TEST(CardThumbnail, ACopyNeverLandsOutsideTheCacheAndBrokenPicturesFail) {
  QTemporaryDir temp;
  const QString source = temp.filePath("cards/10/1.jpg");
  writePicture(source, Qt::blue);
  const QString cache = temp.filePath("cache");
  // From cache/248 this name leads two levels up, to escaped.jpg beside the cache. The caller
  // still gets the scaled picture; only the copy is withheld from those places.
  const auto scaled = cardThumbnail(source, cache, "../../escaped.jpg");
  ASSERT_TRUE(scaled);
  EXPECT_EQ(decoded(*scaled).width(), 248);
  EXPECT_FALSE(QFileInfo::exists(temp.filePath("escaped.jpg")));
  EXPECT_FALSE(QFileInfo::exists(cache + "/escaped.jpg"));

  QFile broken(temp.filePath("cards/10/2.jpg"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a picture");
  broken.close();
  EXPECT_FALSE(cardThumbnail(broken.fileName(), cache, "10/2.jpg"));
}
