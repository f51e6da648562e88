#include "system.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zyrk::services;

namespace {

void writeText(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

QByteArray readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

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
