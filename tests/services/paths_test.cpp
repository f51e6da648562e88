/*
 * Checks how NewPaths derives the program's folders from three sources: the configuration folder,
 * the executable's path and the working folder. Fixture replaces the system's answers with folders
 * under a temporary directory, so the real user settings play no part. The stores folder also
 * depends on the content of a settings file, which is read anew with every NewPaths call.
 */
#include "paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "test_files.h"

using namespace zyrk::services;

namespace {

struct Fixture {
  QTemporaryDir temp;
  QString config() const { return temp.filePath("config"); }
  // The lambdas hold copies of the paths, not references to the fixture, and a test can replace
  // one of them to simulate a failing source.
  PathSources sources(QString working = {}) const {
    return {
        .configDir = [c = config()]() -> std::expected<QString, Error> { return c; },
        .executablePath = [t = temp.path()]() -> std::expected<QString, Error> { return t + "/app/bin/drakvel-zyrk"; },
        .workingDir = [working] { return working; }};
  }
};

}  // namespace

TEST(Paths, InstalledLayoutLivesBesideTheExecutable) {
  Fixture f;
  const auto paths = NewPaths(false, f.sources());
  ASSERT_TRUE(paths.has_value());
  EXPECT_EQ(paths->UserData, f.config() + "/drakvency-next");
  EXPECT_EQ(paths->StoresDir, paths->UserData);  // first run: no settings file yet
  EXPECT_EQ(paths->AddonsDir, paths->UserData + "/addons");
  EXPECT_EQ(paths->Resources, f.temp.path() + "/app/bin/resources");
  EXPECT_EQ(paths->ShippedCards, f.temp.path() + "/app/bin/resources/cards");
  EXPECT_FALSE(paths->Dev);
  EXPECT_FALSE(QFileInfo::exists(paths->UserData));  // not created here
}

TEST(Paths, DevelopmentLayoutUsesTheParentOfTheWorkingFolder) {
  Fixture f;
  // The "./" and the trailing slash are there on purpose: the path must be cleaned first, giving
  // repo/frontend, before its parent repo is taken. Otherwise the last slash would count as a
  // level of its own.
  const auto paths = NewPaths(true, f.sources(f.temp.path() + "/repo/./frontend/"));
  ASSERT_TRUE(paths.has_value());
  EXPECT_EQ(paths->Resources, f.temp.path() + "/repo/resources");
  EXPECT_EQ(paths->ShippedCards, f.temp.path() + "/repo/src/renderer/cards");
  EXPECT_EQ(paths->UserData, f.config() + "/drakvency-next");
  EXPECT_TRUE(paths->Dev);

  // A relative working folder is an error, not something resolved against the current directory.
  EXPECT_FALSE(NewPaths(true, f.sources("relative/dir")).has_value());
}

TEST(Paths, FailsWhenTheSystemNamesNoFolder) {
  Fixture f;
  PathSources noConfig = f.sources();
  // The source's own error must come through unchanged, as the message check below shows.
  noConfig.configDir = []() -> std::expected<QString, Error> { return std::unexpected(Error{"нет папки"}); };
  const auto paths = NewPaths(false, noConfig);
  ASSERT_FALSE(paths.has_value());
  EXPECT_EQ(paths.error().message, "нет папки");

  PathSources noExecutable = f.sources();
  noExecutable.executablePath = []() -> std::expected<QString, Error> { return std::unexpected(Error{"нет пути"}); };
  EXPECT_FALSE(NewPaths(false, noExecutable).has_value());
}

TEST(Paths, StoresFolderFollowsTheSettingsOnlyWhenItNamesAnExistingFolder) {
  Fixture f;
  const QString chosen = f.temp.filePath("chosen stores");
  QDir().mkpath(chosen);
  const QString aFile = f.temp.filePath("a-file.txt");
  writeText(aFile, "x");
  // The quotes make this a complete JSON string, so it can be inserted where a value is expected.
  const QString quotedChosen = QString("\"%1\"").arg(chosen);
  struct Case {
    const char* label;
    QByteArray settings;
    bool useChosen;
  };
  // Where useChosen is false, NewPaths still succeeds and falls back to UserData: bad settings
  // must not keep the program from starting. The deeply nested case names an existing folder and
  // has balanced brackets, so its 100000 levels are the sole reason for refusal.
  const Case cases[] = {
      {"null", R"({"settings":{"settings_path":null}})", false},
      {"empty", R"({"settings":{"settings_path":""}})", false},
      {"number", R"({"settings":{"settings_path":5}})", false},
      {"deleted folder", QString(R"({"settings":{"settings_path":"%1/gone"}})").arg(f.temp.path()).toUtf8(), false},
      {"a file", QString(R"({"settings":{"settings_path":"%1"}})").arg(aFile).toUtf8(), false},
      {"invalid JSON", "{\"settings\":", false},
      {"not an object", "[1,2]", false},
      {"nested too deeply",
       QString(R"({"settings":{"settings_path":%1},"x":%2%3})")
           .arg(quotedChosen, QString(100000, '['), QString(100000, ']'))
           .toUtf8(),
       false},
      {"existing folder", QString(R"({"settings":{"settings_path":%1},"__internal__":{}})").arg(quotedChosen).toUtf8(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    writeText(f.config() + "/drakvency-next/user_settings.json", c.settings);
    const auto paths = NewPaths(false, f.sources());
    ASSERT_TRUE(paths.has_value());
    EXPECT_EQ(paths->StoresDir, c.useChosen ? chosen : paths->UserData);
    // The deleted folder and the plain file also give an empty string here, so extractSettingsPath
    // itself checks the disk and does more than parse.
    EXPECT_EQ(extractSettingsPath(c.settings), c.useChosen ? chosen : QString());
  }
}
