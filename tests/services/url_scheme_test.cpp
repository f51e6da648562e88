/*
 * Runs ClaimURLScheme on folders inside a temporary directory and checks the files it leaves there
 * or the error it returns. The tests pass the applications and config folders in explicitly, then
 * compare the desktop entry named after the scheme and, in one test, mimeapps.list. Two local
 * helpers read and write those files as UTF-8 text.
 */
#include "url_scheme.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace zyrk::services;

namespace {
QString readText(const QString& path) {
  QFile file(path);
  // A file that cannot be opened reads as an empty string, so a missing file fails the checks that
  // expect some text in it.
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
void writeText(const QString& path, const QString& text) {
  QFile file(path);
  // A failed assertion returns from this helper only; the calling test goes on.
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text.toUtf8());
}
}  // namespace

TEST(ClaimUrlScheme, RegistersTheHandlerAndKeepsOtherDefaults) {
  QTemporaryDir temp;
  const UrlSchemeFolders folders{temp.filePath("applications"), temp.filePath("config")};
  // Opening a file for writing creates no folders, so the config folder has to exist before the
  // seed file is written.
  QDir().mkpath(folders.config);
  writeText(folders.config + "/mimeapps.list",
            "[Added Associations]\ntext/plain=editor.desktop\n[Default Applications]\ntext/html=browser.desktop\n");

  ASSERT_TRUE(ClaimURLScheme("drakvelzyrk", "Drakvel Zyrk Protocol", "/opt/dz/drakvel-zyrk", folders).has_value());
  const QString desktop = readText(folders.applications + "/drakvelzyrk.desktop");
  EXPECT_TRUE(desktop.contains("Exec=\"/opt/dz/drakvel-zyrk\" %u\n"));
  EXPECT_TRUE(desktop.contains("MimeType=x-scheme-handler/drakvelzyrk;\n"));
  EXPECT_TRUE(desktop.contains("Comment=URL:Drakvel Zyrk Protocol\n"));
  // The whole file is compared: the new line has to land at the end of the default section, with
  // the older lines unchanged and in order.
  EXPECT_EQ(readText(folders.config + "/mimeapps.list"),
            "[Added Associations]\ntext/plain=editor.desktop\n[Default Applications]\ntext/html=browser.desktop\n"
            "x-scheme-handler/drakvelzyrk=drakvelzyrk.desktop\n");
}

TEST(ClaimUrlScheme, WritesNothingWhenTheRegisteredCommandMatchesIgnoringCase) {
  QTemporaryDir temp;
  const UrlSchemeFolders folders{temp.filePath("applications"), temp.filePath("config")};
  ASSERT_TRUE(ClaimURLScheme("drakvelzyrk", "Drakvel Zyrk Protocol", "/opt/dz/drakvel-zyrk", folders).has_value());
  const QString desktopPath = folders.applications + "/drakvelzyrk.desktop";
  // Mark the file: a rewrite would drop the mark.
  writeText(desktopPath, readText(desktopPath).replace("/opt/dz/", "/OPT/DZ/") + "X-Mark=kept\n");

  // The entry now holds /OPT/DZ/drakvel-zyrk while the call passes /opt/dz/drakvel-zyrk; the two
  // have to count as the same command.
  ASSERT_TRUE(ClaimURLScheme("drakvelzyrk", "Drakvel Zyrk Protocol", "/opt/dz/drakvel-zyrk", folders).has_value());
  EXPECT_TRUE(readText(desktopPath).contains("X-Mark=kept"));

  // After the program has moved, the registration is written anew.
  ASSERT_TRUE(
      ClaimURLScheme("drakvelzyrk", "Drakvel Zyrk Protocol", "/home/u/dz $1/drakvel-zyrk", folders).has_value());
  const QString moved = readText(desktopPath);
  EXPECT_FALSE(moved.contains("X-Mark=kept"));
  // In the literal, \\$ stands for one backslash and a dollar sign: the dollar in the path has to
  // be escaped inside the quoted Exec value.
  EXPECT_TRUE(moved.contains("Exec=\"/home/u/dz \\$1/drakvel-zyrk\" %u\n"));
}

TEST(ClaimUrlScheme, ReportsAFolderThatCannotBeWritten) {
  QTemporaryDir temp;
  // No folder can be created below a regular file, so the call fails whatever the user's
  // permissions are.
  writeText(temp.filePath("blocker"), "a file where a folder should be");
  const UrlSchemeFolders folders{temp.filePath("blocker/applications"), temp.filePath("config")};
  const auto result = ClaimURLScheme("drakvelzyrk", "Drakvel Zyrk Protocol", "/opt/dz/drakvel-zyrk", folders);
  ASSERT_FALSE(result.has_value());
  EXPECT_FALSE(result.error().message.empty());
}
