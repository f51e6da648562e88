#include "card_data.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zyrk::services;

namespace {

// A ZIP archive with the given entries (name → content).
void writeZip(const QString& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  archive* zip = archive_write_new();
  archive_write_set_format_zip(zip);
  ASSERT_EQ(archive_write_open_filename(zip, qPrintable(path)), ARCHIVE_OK);
  for (const auto& [name, content] : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    archive_write_header(zip, entry);
    archive_write_data(zip, content.data(), content.size());
    archive_entry_free(entry);
  }
  archive_write_close(zip);
  archive_write_free(zip);
}

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct Fixture {
  QTemporaryDir temp;
  Paths paths;
  CardData cardData{&paths};
  int changes = 0;
  Fixture() {
    paths.AddonsDir = temp.filePath("user/addons");
    cardData.OnChanged = [this] { ++changes; };
  }
  QString addons(const QString& rest = {}) const {
    return rest.isEmpty() ? paths.AddonsDir : paths.AddonsDir + "/" + rest;
  }
};

}  // namespace

TEST(CardDataAddons, InstallsTheAddonFileAndItsPicturesOnly) {
  Fixture f;
  const QString zip = f.temp.filePath("addon-test.zip");
  writeZip(zip, {{"addon.json", R"({"const":{"sets":{"1000":"Т"}}})"},
                 {"cards/1000/1.jpg", "picture"},
                 {"./cards/1000/./2.jpg", "second"},
                 {"../evil.txt", "x"},
                 {"cards/../../x.png", "x"},
                 {"/etc/passwd", "x"},
                 {"readme.txt", "ignored"}});
  ASSERT_TRUE(f.cardData.installAddon(zip).has_value());
  EXPECT_EQ(f.changes, 1);
  EXPECT_EQ(readAll(f.addons("addon-test.json")), R"({"const":{"sets":{"1000":"Т"}}})");
  EXPECT_EQ(readAll(f.addons("cards/1000/1.jpg")), "picture");
  EXPECT_EQ(readAll(f.addons("cards/1000/2.jpg")), "second");
  EXPECT_FALSE(QFile::exists(f.temp.filePath("user/evil.txt")));
  EXPECT_FALSE(QFile::exists(f.temp.filePath("user/x.png")));
  EXPECT_FALSE(QFile::exists(f.addons("readme.txt")));

  // test.zip installs under the same name and overwrites.
  const QString again = f.temp.filePath("test.zip");
  writeZip(again, {{"addon.json", "{}"}, {"cards/1000/1.jpg", "new"}});
  ASSERT_TRUE(f.cardData.installAddon(again).has_value());
  EXPECT_EQ(readAll(f.addons("addon-test.json")), "{}");
  EXPECT_EQ(readAll(f.addons("cards/1000/1.jpg")), "new");
}

TEST(CardDataAddons, AnArchiveWithoutARootAddonFileIsRejected) {
  Fixture f;
  const QString zip = f.temp.filePath("pack.zip");
  writeZip(zip, {{"pack/addon.json", "{}"}, {"pack/cards/1000/1.jpg", "x"}});
  const auto result = f.cardData.installAddon(zip);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "в архиве нет addon.json");
  EXPECT_FALSE(QFile::exists(f.addons("cards/1000/1.jpg")));
  EXPECT_EQ(f.changes, 0);
  EXPECT_FALSE(f.cardData.installAddon(f.temp.filePath("missing.zip")).has_value());
}

TEST(CardDataAddons, ListsReadsAndRemovesAddonsByName) {
  Fixture f;
  QDir().mkpath(f.addons("cards/1000"));
  QDir().mkpath(f.addons("cards/1001"));
  QDir().mkpath(f.addons("cards/2000"));
  for (const char* name : {"addon.json", "addon-a.json", "addon-b.json.bak", "other.json", "addo.json"}) {
    QFile file(f.addons(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"const":{"sets":{"1000":"x","1001":"y","..":"z","../..":"w"}}})");
  }
  QDir().mkpath(f.addons("addon-folder.json"));
  EXPECT_EQ(*f.cardData.ListAddons(), (QStringList{"addon-a.json", "addon.json"}));  // "-" sorts before "."

  EXPECT_FALSE(f.cardData.GetAddonRaw("../addon.json").has_value());
  EXPECT_EQ(f.cardData.GetAddonRaw("sub/addon.json").error().message, "недопустимое имя аддона");
  EXPECT_TRUE(f.cardData.GetAddonRaw("addon-a.json").has_value());

  ASSERT_TRUE(f.cardData.RemoveAddon("addon-a.json").has_value());
  EXPECT_FALSE(QFile::exists(f.addons("addon-a.json")));
  EXPECT_FALSE(QFile::exists(f.addons("cards/1000")));
  EXPECT_FALSE(QFile::exists(f.addons("cards/1001")));
  EXPECT_TRUE(QFile::exists(f.addons("cards/2000")));
  EXPECT_TRUE(QFile::exists(f.addons("addon.json")));  // ".." keys removed nothing
  EXPECT_EQ(f.changes, 1);

  QFile broken(f.addons("addon-c.json"));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("{");
  broken.close();
  EXPECT_FALSE(f.cardData.RemoveAddon("addon-c.json").has_value());
  EXPECT_TRUE(QFile::exists(f.addons("addon-c.json")));
}

TEST(CardDataAddons, TestingModeIsOffAtStartAndAnnouncesChanges) {
  Fixture f;
  EXPECT_FALSE(f.cardData.GetTestingMode());
  f.cardData.SetTestingMode(true);
  EXPECT_TRUE(f.cardData.GetTestingMode());
  EXPECT_EQ(f.changes, 1);
  EXPECT_EQ(*f.cardData.ListAddons(), QStringList());  // no folder yet
}
