/*
 * Tests the parts of System that touch the desktop: moving the stores to another folder, checking
 * links, writing the page to print, filling the clipboard, and marking descriptors before a
 * relaunch. The relocation tests start from Folders and compare file contents afterwards, because
 * copying comes before the settings are updated and a failure can fall between the two. The
 * printing tests redirect TMPDIR through OwnTemporaryFolder and inspect file modes and links with
 * modeOf(). The clipboard test needs a running QGuiApplication.
 */
#include "system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <memory>
#include <string_view>

#include "test_files.h"

using namespace zyrk::services;

namespace {

// Sets up a user folder with settings, decks and cards but no featured store, and an existing
// empty target. settings_path starts as null, so a test can see it being filled in.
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
  // A store already present in the target wins over the local one, so joining a folder that is in
  // use does not overwrite it.
  writeText(f.target + "/user_decks.json", "decks from elsewhere");
  System system(&f.paths);
  ASSERT_TRUE(system.relocateStoresTo(f.target).has_value());
  EXPECT_EQ(readText(f.target + "/user_decks.json"), "decks from elsewhere");
  EXPECT_EQ(readText(f.target + "/user_cards.json"), "local cards");
  EXPECT_FALSE(QFile::exists(f.target + "/featured.json"));                   // there was none to copy
  EXPECT_EQ(readText(f.paths.UserData + "/user_decks.json"), "local decks");  // nothing removed
  // The other settings must survive the update. The keys are expected in sorted order, as
  // QJsonObject keeps them, so "b" now stands before "settings_path", unlike in the input.
  EXPECT_EQ(readText(f.paths.UserData + "/user_settings.json"),
            QString(R"({"__internal__":{},"settings":{"b":1,"settings_path":"%1"}})").arg(f.target).toUtf8());
}

TEST(RelocateStores, IntoTheCurrentFolderOnlyRecordsIt) {
  Folders f;
  System system(&f.paths);
  // Source and target are the same files here; they must keep their content and not be copied onto
  // themselves.
  ASSERT_TRUE(system.relocateStoresTo(f.paths.StoresDir).has_value());
  EXPECT_EQ(readText(f.paths.StoresDir + "/user_decks.json"), "local decks");
  EXPECT_TRUE(readText(f.paths.UserData + "/user_settings.json").contains(f.paths.StoresDir.toUtf8()));
}

TEST(RelocateStores, ReportsCopyAndSettingsFailuresAfterCopying) {
  Folders f;
  System system(&f.paths);
  // Settings that cannot be parsed make the last step fail, after the stores have been copied.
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
  // The parent folder does not exist either, so the first copy fails. The error names
  // user_cards.json although decks are there as well, so cards are tried first. The Russian word
  // means "copying".
  const auto copy = other.relocateStoresTo(g.target + "/missing/deeper");
  ASSERT_FALSE(copy.has_value());
  EXPECT_TRUE(copy.error().message.starts_with("копирование user_cards.json: ")) << copy.error().message;
}

TEST(SystemServices, OnlyWebAndMailLinksOpen) {
  for (const char* allowed : {"https://example.org/x", "HTTP://example.org", "mailto:a@b.example"}) {
    EXPECT_TRUE(System::externalUrl(allowed).has_value()) << allowed;
  }
  // The scheme is compared and reported in lower case: "HTTP" passes above, and "JavaScript"
  // appears as "javascript" in the message, which says that the scheme is not opened.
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

// The temporary folder of a test of its own, for the time of one test.
struct OwnTemporaryFolder {
  QTemporaryDir temp;
  // Read before the constructor's body changes the variable. Members are set in order of
  // declaration, so temp itself is still created under the previous TMPDIR.
  QByteArray before = qgetenv("TMPDIR");
  OwnTemporaryFolder() { qputenv("TMPDIR", temp.path().toUtf8()); }
  ~OwnTemporaryFolder() {
    // qgetenv() gives a null array for a variable that was not set. Putting that back with
    // qputenv() would leave it set but empty.
    if (before.isNull()) {
      qunsetenv("TMPDIR");
    } else {
      qputenv("TMPDIR", before);
    }
  }
  QString path() const { return temp.path(); }
};

// lstat() describes a link itself and not its target, so a link in place of a file or folder shows
// up. A missing path gives 0, which passes neither S_ISDIR nor S_ISREG.
mode_t modeOf(const QString& path) {
  struct stat info;
  return ::lstat(qPrintable(path), &info) == 0 ? info.st_mode : 0;
}

TEST(SystemServices, PrintingWritesOneTemporaryPageWithItsTrigger) {
  OwnTemporaryFolder tmp;
  System system(nullptr);
  const auto first = system.writePrintFile("<h1>Колода 1</h1>");
  const auto second = system.writePrintFile("<h1>2</h1>");
  ASSERT_TRUE(first && second);
  // Repeated calls on one System reuse the path, and the later page replaces the earlier one.
  EXPECT_EQ(*first, *second);
  EXPECT_TRUE(first->endsWith("/zyrk-print-list.html"));
  EXPECT_EQ(readText(*second),
            "<h1>2</h1><script>window.addEventListener('load',()=>setTimeout(()=>window.print(),300))</script>");
}

// Another account's links in the shared temporary folder: at the old fixed name, at the name a
// folder of the program would have without its random part, and in place of the program's own
// folder once that is gone. None is followed or written through; the page is the user's alone.
TEST(SystemServices, ThePrintedPageGoesToAPrivateFolderAndNeverThroughALink) {
  OwnTemporaryFolder tmp;
  QTemporaryDir other;
  const QString victim = other.filePath("victim.txt");
  writeText(victim, "the user's file");
  const QString elsewhere = other.filePath("elsewhere");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  for (const char* name : {"zyrk-print-list.html", "zyrk-print", "zyrk-print-XXXXXX"}) {
    // The .html name points at a file and the folder names at a folder, so following any of them
    // would leave a trace that is checked at the end.
    ASSERT_TRUE(QFile::link(std::string_view(name).ends_with(".html") ? victim : elsewhere, tmp.path() + "/" + name));
  }

  auto system = std::make_unique<System>(nullptr);
  const auto page = system->writePrintFile("<p>список</p>");
  ASSERT_TRUE(page.has_value()) << page.error().message;
  const QString folder = QFileInfo(*page).path();
  EXPECT_EQ(QFileInfo(*page).fileName(), "zyrk-print-list.html");
  EXPECT_EQ(QFileInfo(folder).path(), tmp.path());
  // canonicalFilePath() resolves all links, so it equals the path only if none lies on the way.
  EXPECT_EQ(QFileInfo(*page).canonicalFilePath(), *page) << "no link on the way";
  EXPECT_TRUE(S_ISDIR(modeOf(folder)));
  // 0700 for the folder and 0600 for the page: no other account may list or read them.
  EXPECT_EQ(modeOf(folder) & 0777, 0700u);
  EXPECT_TRUE(S_ISREG(modeOf(*page)));
  EXPECT_EQ(modeOf(*page) & 0777, 0600u);
  EXPECT_TRUE(readText(*page).startsWith("<p>список</p>"));

  // The folder gone and a link put in its place: a new folder is made, the link left alone.
  ASSERT_TRUE(QDir(folder).removeRecursively());
  ASSERT_TRUE(QFile::link(elsewhere, folder));
  const auto again = system->writePrintFile("<p>снова</p>");
  ASSERT_TRUE(again.has_value()) << again.error().message;
  // The old name is taken by the link, so the new folder must have a different one.
  EXPECT_NE(QFileInfo(*again).path(), folder);
  EXPECT_EQ(QFileInfo(*again).canonicalFilePath(), *again);
  EXPECT_EQ(modeOf(*again) & 0777, 0600u);

  EXPECT_EQ(readText(victim), "the user's file");
  // Hidden entries are included, so a temporary dot file written through the link would show up
  // too.
  EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
  EXPECT_TRUE(QFileInfo(folder).isSymLink()) << "the planted link stays as it was";

  // The program's folder goes with it.
  const QString made = QFileInfo(*again).path();
  system.reset();
  EXPECT_FALSE(QFileInfo::exists(made));
  EXPECT_TRUE(QFileInfo::exists(victim));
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
  // There are three outcomes: true when the picture was copied, false for an empty text, and an
  // error for text that is not base64 or does not decode to an image.
  ASSERT_EQ(system.CopyImagePNG(QString::fromLatin1(png.toBase64())), true);
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->data("image/png"), png);
  const QByteArray bitmap = copied->data("image/bmp-dib");
  // 40 bytes of bitmap header plus one pixel of 4 bytes.
  ASSERT_EQ(bitmap.size(), 44);
  // The pixel is stored as blue, green, red, alpha, so opaque red reads 00 00 ff ff. The length is
  // given explicitly because the literal starts with NUL bytes, where a plain C string would end.
  EXPECT_EQ(bitmap.right(4), QByteArray("\x00\x00\xff\xff", 4));

  EXPECT_EQ(system.CopyImagePNG(""), false);
  const auto broken = system.CopyImagePNG("@@@");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().message.starts_with("битый base64 картинки: ")) << broken.error().message;
  EXPECT_FALSE(system.CopyImagePNG(QString::fromLatin1(QByteArray("not a png").toBase64())).has_value());
}

TEST(Relaunch, TheNewProgramInheritsNoDescriptorButTheStandardThree) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);  // opened without close-on-exec, as a listening socket can be
  // Remembered to show that the call leaves the flags of standard output as they were, whatever
  // they are.
  const int standardOut = ::fcntl(1, F_GETFD);
  ASSERT_EQ(::fcntl(ends[0], F_GETFD) & FD_CLOEXEC, 0);
  // Acts on the descriptors of the whole test process, not just on the pipe. They stay open here;
  // the flag closes them when a new program is executed.
  closeDescriptorsOnExec();
  for (const int fd : ends) EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << fd;
  EXPECT_EQ(::fcntl(1, F_GETFD), standardOut);
  ::close(ends[0]);
  ::close(ends[1]);
}
