/*
 * Checks how request paths become file paths and content types, using real files in temporary
 * folders. resolveUnder() maps a decoded URL path to a file below one root, contentTypeFor() goes
 * by the file extension, and cardPictureFile() tries the addon folder and then the installed one.
 * A refusal shows as std::nullopt in both path functions, but they differ on missing files:
 * resolveUnder() still returns a path, cardPictureFile() does not.
 */
#include "safe_path.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

using namespace zyrk::services;

// URLs as the browser hands them to the scheme handler: "../" arrives resolved, but "..%2F"
// and "%5C" arrive decoded, so the handler must hold the line itself.
TEST(ResolveUnder, KeepsEveryRequestInsideItsFolder) {
  QTemporaryDir temp;
  const QString root = temp.filePath("cards");
  QDir().mkpath(root + "/10");
  QFile(root + "/10/15.jpg").open(QIODevice::WriteOnly);
  // Lies next to the root, so the climbing requests below point at a file that really exists:
  // /10/../../data.json under cards ends up here.
  QFile(temp.filePath("data.json")).open(QIODevice::WriteOnly);
  QFile::link(temp.filePath("data.json"), root + "/10/link.jpg");

  struct Case {
    const char* url;
    std::optional<QString> file;
  };
  // A backslash is refused even where the path would stay inside: "10%5C15.jpg" decodes to
  // 10\15.jpg, which Linux would take as one plain file name.
  const Case cases[] = {
      {"app://ui/10/15.jpg", root + "/10/15.jpg"},
      {"app://ui/10/../10/15.jpg", root + "/10/15.jpg"},
      {"app://ui/10/..%2F..%2Fdata.json", std::nullopt},
      {"app://ui/..%2Fdata.json", std::nullopt},
      {"app://ui/10%5C..%5C..%5Cdata.json", std::nullopt},
      {"app://ui/10%5C15.jpg", std::nullopt},
      {"app://ui/%2E%2E/data.json", std::nullopt},
      {"app://ui/10/link.jpg", std::nullopt},  // a link leading out of the folder
      {"app://ui/10/%00.jpg", std::nullopt},
      {"app://ui/", std::nullopt},                            // the folder itself
      {"app://ui/10/missing.jpg", root + "/10/missing.jpg"},  // inside, existence is checked by the caller
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // FullyDecoded turns %2F into a slash and %00 into a NUL character, which gives resolveUnder()
    // the hardest form of the path.
    EXPECT_EQ(resolveUnder(root, QUrl(c.url).path(QUrl::FullyDecoded)), c.file);
  }
}

TEST(ContentTypeFor, NamesTheTypesThePageUses) {
  EXPECT_EQ(contentTypeFor("index.html"), "text/html; charset=utf-8");
  EXPECT_EQ(contentTypeFor("assets/index.js"), "text/javascript; charset=utf-8");
  // The extension is matched without regard to case.
  EXPECT_EQ(contentTypeFor("a.CSS"), "text/css; charset=utf-8");
  EXPECT_EQ(contentTypeFor("10/15.jpg"), "image/jpeg");
  EXPECT_EQ(contentTypeFor("back.webp"), "image/webp");
  EXPECT_EQ(contentTypeFor("unknown.bin"), "application/octet-stream");
}

TEST(CardPictureFile, AddonPicturesComeFirstAndNothingLeavesTheFolders) {
  QTemporaryDir temp;
  const QString addon = temp.filePath("user/addons/cards");
  const QString shipped = temp.filePath("app/resources/cards");
  for (const QString& file :
       {addon + "/10/15.jpg", shipped + "/10/15.jpg", shipped + "/10/16.jpg", shipped + "/back.jpg"}) {
    QDir().mkpath(QFileInfo(file).path());
    QFile(file).open(QIODevice::WriteOnly);
  }
  QFile(temp.filePath("app/resources/data.json")).open(QIODevice::WriteOnly);
  struct Case {
    const char* relative;
    std::optional<QString> file;
  };
  // The paths are judged after ".." is worked out: "10/../back.jpg" becomes back.jpg and is found,
  // while "10/../../data.json" becomes ../data.json and is refused, although
  // app/resources/data.json exists.
  const Case cases[] = {
      {"10/15.jpg", addon + "/10/15.jpg"},    // in both: the addon's
      {"10/16.jpg", shipped + "/10/16.jpg"},  // only installed
      {"10/../back.jpg", shipped + "/back.jpg"},
      {"../data.json", std::nullopt},  // climbs out of both
      {"10/../../data.json", std::nullopt},
      {"10", std::nullopt},  // a folder
      {"10/17.jpg", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(cardPictureFile(addon, shipped, c.relative), c.file);
  }
}
