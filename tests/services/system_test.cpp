#include "system.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include "test_files.h"

using namespace zyrk::services;

namespace {

struct Folders {
  QTemporaryDir temp;
  Paths paths;
  QString target;
  Folders() {
    paths.UserData = paths.StoresDir = temp.filePath("user");
    target = temp.filePath("synced");
    QDir().mkpath(target);
    writeText(paths.UserData + "/user_settings.json", R"({"settings":{"settings_path":null,"b":1},"__internal__":{}})");
    writeText(paths.UserData + "/user_decks.json", "local decks");
    writeText(paths.UserData + "/user_cards.json", "local cards");
  }
};

}  // namespace

TEST(RelocateStores, CopiesWhatTheFolderLacksAndRecordsIt) {
  Folders f;
  writeText(f.target + "/user_decks.json", "decks from elsewhere");
  System system(&f.paths);
  ASSERT_TRUE(system.relocateStoresTo(f.target).has_value());
  EXPECT_EQ(readText(f.target + "/user_decks.json"), "decks from elsewhere");
  EXPECT_EQ(readText(f.target + "/user_cards.json"), "local cards");
  EXPECT_FALSE(QFile::exists(f.target + "/featured.json"));                   // there was none to copy
  EXPECT_EQ(readText(f.paths.UserData + "/user_decks.json"), "local decks");  // nothing removed
  EXPECT_EQ(readText(f.paths.UserData + "/user_settings.json"),
            QString(R"({"__internal__":{},"settings":{"b":1,"settings_path":"%1"}})").arg(f.target).toUtf8());
}

TEST(RelocateStores, IntoTheCurrentFolderOnlyRecordsIt) {
  Folders f;
  System system(&f.paths);
  ASSERT_TRUE(system.relocateStoresTo(f.paths.StoresDir).has_value());
  EXPECT_EQ(readText(f.paths.StoresDir + "/user_decks.json"), "local decks");
  EXPECT_TRUE(readText(f.paths.UserData + "/user_settings.json").contains(f.paths.StoresDir.toUtf8()));
}

TEST(RelocateStores, ReportsCopyAndSettingsFailuresAfterCopying) {
  Folders f;
  System system(&f.paths);
  writeText(f.paths.UserData + "/user_settings.json", "{not json");
  const auto badSettings = system.relocateStoresTo(f.target);
  ASSERT_FALSE(badSettings.has_value());
  EXPECT_EQ(readText(f.target + "/user_decks.json"), "local decks");  // copied before the failure

  QFile::remove(f.paths.UserData + "/user_settings.json");
  const auto missing = system.relocateStoresTo(f.target);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().message.starts_with("open ")) << missing.error().message;

  Folders g;
  System other(&g.paths);
  const auto copy = other.relocateStoresTo(g.target + "/missing/deeper");
  ASSERT_FALSE(copy.has_value());
  EXPECT_TRUE(copy.error().message.starts_with("копирование user_cards.json: ")) << copy.error().message;
}

TEST(SystemServices, OnlyWebAndMailLinksOpen) {
  for (const char* allowed : {"https://example.org/x", "HTTP://example.org", "mailto:a@b.example"}) {
    EXPECT_TRUE(System::externalUrl(allowed).has_value()) << allowed;
  }
  const std::pair<const char*, const char*> refused[] = {
      {"file:///etc/passwd", R"(схема "file" не открывается)"},
      {"drakvelzyrk://deck?x", R"(схема "drakvelzyrk" не открывается)"},
      {"JavaScript:alert(1)", R"(схема "javascript" не открывается)"},
  };
  for (const auto& [url, message] : refused) {
    const auto result = System::externalUrl(url);
    ASSERT_FALSE(result.has_value()) << url;
    EXPECT_EQ(result.error().message, message);
  }
}

TEST(SystemServices, PrintingWritesOneTemporaryPageWithItsTrigger) {
  const auto first = System::writePrintFile("<h1>Колода 1</h1>");
  const auto second = System::writePrintFile("<h1>2</h1>");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, *second);
  EXPECT_TRUE(first->endsWith("/zyrk-print-list.html"));
  EXPECT_EQ(readText(*second),
            "<h1>2</h1><script>window.addEventListener('load',()=>setTimeout(()=>window.print(),300))</script>");
}

TEST(SystemServices, APngGoesToTheClipboardAsPngAndAsABitmap) {
  QImage red(1, 1, QImage::Format_RGBA8888);
  red.setPixelColor(0, 0, QColor(255, 0, 0, 255));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(red.save(&buffer, "PNG"));

  Paths paths;
  System system(&paths);
  ASSERT_EQ(system.CopyImagePNG(QString::fromLatin1(png.toBase64())), true);
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->data("image/png"), png);
  const QByteArray bitmap = copied->data("image/bmp-dib");
  ASSERT_EQ(bitmap.size(), 44);
  EXPECT_EQ(bitmap.right(4), QByteArray("\x00\x00\xff\xff", 4));

  EXPECT_EQ(system.CopyImagePNG(""), false);
  const auto broken = system.CopyImagePNG("@@@");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().message.starts_with("битый base64 картинки: ")) << broken.error().message;
  EXPECT_FALSE(system.CopyImagePNG(QString::fromLatin1(QByteArray("not a png").toBase64())).has_value());
}
