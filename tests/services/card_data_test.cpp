/*
 * Checks how CardData installs, lists, reads and removes addons, using real files below a
 * temporary folder. Each test works through a Fixture, whose addons folder does not exist until an
 * install or the test itself creates it. Archives are built with writeZip; claimSmallSizes and
 * damage then spoil a finished archive in place, so they have to run between writeZip and
 * installAddon. Results are judged by what is on disk, by the error text and by how often
 * OnChanged was called.
 */
#include "card_data.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

using namespace zyrk::services;

namespace {

// A ZIP archive with the given entries (name → content).
void writeZip(const QString& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  archive* zip = archive_write_new();
  archive_write_set_format_zip(zip);
  // A fatal assertion returns from this helper only: the test is marked as failed, but its body
  // goes on after the call.
  ASSERT_EQ(archive_write_open_filename(zip, qPrintable(path)), ARCHIVE_OK);
  for (const auto& [name, content] : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The size has to be stated before the header is written, because libarchive takes no more
    // data for an entry than its header announced.
    archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
    archive_write_header(zip, entry);
    archive_write_data(zip, content.data(), content.size());
    archive_entry_free(entry);
  }
  // Closing writes the central directory, one of the three places claimSmallSizes patches.
  archive_write_close(zip);
  archive_write_free(zip);
}

// Rewrites every uncompressed size the archive states (local headers, data descriptors, the
// central directory) as 10 bytes: a bomb that claims to be small. Entries of other sizes fail.
void claimSmallSizes(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  const auto patch = [&](const QByteArray& signature, int offset) {
    for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
      // ZIP stores numbers with the low byte first, so these four bytes read as 10. Replacing four
      // bytes by four keeps the length, so every later offset stays valid and the write from
      // position 0 covers the whole file.
      const char ten[4] = {10, 0, 0, 0};
      bytes.replace(at + offset, 4, ten, 4);
    }
  };
  // The offsets count from the start of each signature to the uncompressed size: 22 in a local
  // header, 12 in a data descriptor (signature, checksum, compressed size, 4 bytes each) and 24 in
  // a central directory record.
  patch(QByteArray("PK\x03\x04", 4), 22);
  patch(QByteArray("PK\x07\x08", 4), 12);
  patch(QByteArray("PK\x01\x02", 4), 24);
  file.seek(0);
  file.write(bytes);
}

// Flips bytes in the middle of the archive, where the last entry's data lies.
void damage(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  // Inverting guarantees that each of the 16 bytes really changes. The range starts at three
  // fifths of the file, so the archive must have at least 40 bytes for it to fit: 40 * 3 / 5 = 24,
  // and 24 + 16 = 40.
  for (qsizetype i = bytes.size() * 3 / 5; i < bytes.size() * 3 / 5 + 16; ++i) bytes[i] = static_cast<char>(~bytes[i]);
  file.seek(0);
  file.write(bytes);
}

// Bytes that do not compress.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  // A fixed start value gives the same bytes on every run.
  std::uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods,
    // which a compressor could exploit.
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The names below the addons folder, folders included, in name order.
QStringList everythingBelow(const QString& folder) {
  QStringList names;
  // Hidden entries are listed too, so a leftover with a leading dot would show up in a comparison.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) names << QDir(folder).relativeFilePath(it.next());
  // QDirIterator promises no order, so two listings can only be compared once sorted.
  names.sort();
  return names;
}

// A file that cannot be opened yields a marker text instead of an empty array, so it cannot pass
// for an empty file.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Gives a test its own folder, a CardData working in it and a count of announced changes. The
// member order matters: cardData is given the address of paths, so paths must be constructed first
// and destroyed last. The callback keeps this, so a fixture must not move to another address.
struct Fixture {
  QTemporaryDir temp;
  Paths paths;
  CardData cardData{&paths};
  int changes = 0;
  Fixture() {
    // The addons folder sits one level down in user, so an entry that climbs out of it with ".."
    // still lands inside the temporary folder, where a test can look for it.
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
  // The entry cards/../../x.png starts like a picture path but resolves to user/x.png, so looking
  // at the prefix alone would let it out. The second picture is a valid path once its "." parts
  // are resolved, and must be installed.
  writeZip(zip, {{"addon.json", R"({"const":{"sets":{"1000":"Т"}}})"},
                 {"cards/1000/1.jpg", "picture"},
                 {"./cards/1000/./2.jpg", "second"},
                 {"../evil.txt", "x"},
                 {"cards/../../x.png", "x"},
                 {"/etc/passwd", "x"},
                 {"readme.txt", "ignored"}});
  // Entries that do not belong are skipped; they do not make the install fail.
  ASSERT_TRUE(f.cardData.installAddon(zip).has_value());
  EXPECT_EQ(f.changes, 1);
  // The installed name comes from the archive's file name, not from the entry, which is called
  // addon.json in every addon.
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
  // An addon.json inside a subfolder does not count, and the picture beside it must not be
  // installed either.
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
  // Only the first two names are addon names; the others have a wrong ending, a wrong start, or
  // lack one letter of the start.
  for (const char* name : {"addon.json", "addon-a.json", "addon-b.json.bak", "other.json", "addo.json"}) {
    QFile file(f.addons(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Each key under sets names a folder below cards that goes when the addon is removed. From
    // cards, the key ".." would mean the addons folder itself and "../.." the user folder above
    // it.
    file.write(R"({"const":{"sets":{"1000":"x","1001":"y","..":"z","../..":"w"}}})");
  }
  // A folder with a fitting name must not be listed as an addon.
  QDir().mkpath(f.addons("addon-folder.json"));
  EXPECT_EQ(*f.cardData.ListAddons(), (QStringList{"addon-a.json", "addon.json"}));  // "-" sorts before "."

  EXPECT_FALSE(f.cardData.GetAddonRaw("../addon.json").has_value());
  EXPECT_EQ(f.cardData.GetAddonRaw("sub/addon.json").error().message, "недопустимое имя аддона");
  EXPECT_TRUE(f.cardData.GetAddonRaw("addon-a.json").has_value());

  ASSERT_TRUE(f.cardData.RemoveAddon("addon-a.json").has_value());
  EXPECT_FALSE(QFile::exists(f.addons("addon-a.json")));
  // Sets 1000 and 1001 are keys of the removed file and lose their folders, although addon.json,
  // still installed, lists them too. Set 2000 is named by neither file and stays.
  EXPECT_FALSE(QFile::exists(f.addons("cards/1000")));
  EXPECT_FALSE(QFile::exists(f.addons("cards/1001")));
  EXPECT_TRUE(QFile::exists(f.addons("cards/2000")));
  EXPECT_TRUE(QFile::exists(f.addons("addon.json")));  // ".." keys removed nothing
  EXPECT_EQ(f.changes, 1);
}

TEST(CardDataAddons, AnAddonThatCannotBeReadIsRemovedAndItsPicturesStay) {
  struct Case {
    const char* label;
    QByteArray content;
  };
  // Without readable content there is no telling which picture folders belong to the addon, so
  // only the file goes. The last content is valid JSON that names set 1000; its 2048 blanks take
  // it over the bound of 1024 set below, so the folder survives only if removal respects that
  // bound.
  const Case cases[] = {
      {"not JSON", "{"},
      {"nested too deeply", QByteArray(100000, '[')},
      {"over the size bound", QByteArray(2048, ' ') + R"({"const":{"sets":{"1000":"x"}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    f.cardData.limits.fileBytes = 1024;
    QDir().mkpath(f.addons("cards/1000"));
    QFile broken(f.addons("addon-c.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(c.content);
    // Closing flushes the content to disk before RemoveAddon looks at it.
    broken.close();
    const auto removed = f.cardData.RemoveAddon("addon-c.json");
    ASSERT_TRUE(removed.has_value()) << removed.error().message;
    EXPECT_FALSE(QFile::exists(f.addons("addon-c.json")));
    EXPECT_TRUE(QFile::exists(f.addons("cards/1000")));
    EXPECT_EQ(f.changes, 1);
  }
  Fixture f;
  EXPECT_FALSE(f.cardData.RemoveAddon("addon-missing.json").has_value());
  EXPECT_EQ(f.changes, 0);
}

TEST(CardDataAddons, AnAddonFileOverTheSizeBoundIsNotRead) {
  Fixture f;
  f.cardData.limits.fileBytes = 16;
  QDir().mkpath(f.addons());
  // The bound is inclusive: 16 bytes are read, 17 are refused.
  for (const auto& [name, size] : {std::pair{"addon-a.json", 16}, std::pair{"addon-b.json", 17}}) {
    QFile file(f.addons(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, ' '));
  }
  EXPECT_EQ(f.cardData.GetAddonRaw("addon-a.json").value().size(), 16);
  EXPECT_EQ(f.cardData.GetAddonRaw("addon-b.json").error().message, "файл аддона addon-b.json больше 16 байт");
  EXPECT_EQ(CardData(nullptr).limits.fileBytes, 64 << 20);
}

TEST(CardDataAddons, TestingModeIsOffAtStartAndAnnouncesChanges) {
  Fixture f;
  EXPECT_FALSE(f.cardData.GetTestingMode());
  f.cardData.SetTestingMode(true);
  EXPECT_TRUE(f.cardData.GetTestingMode());
  EXPECT_EQ(f.changes, 1);
  // A missing addons folder counts as an empty list, not as an error.
  EXPECT_EQ(*f.cardData.ListAddons(), QStringList());  // no folder yet
}

TEST(CardDataAddons, AFailedInstallLeavesTheAddonsAsTheyWere) {
  struct Case {
    const char* label;
    std::vector<std::pair<std::string, std::string>> entries;
    // Applied to the finished archive before the install; null leaves it as written.
    std::function<void(const QString&)> spoil;
    std::string message;  // the start of the error
  };
  // At 40 MB this is over the 32 MB picture bound but under the 64 MB one for addon files.
  const std::string bomb(40 << 20, '\0');  // compresses to a few kilobytes
  // claimSmallSizes states 10 bytes for every entry, so the harmless entry beside each oversized
  // one is exactly 10 bytes long; otherwise it would fail first and hide the bound under test. In
  // the last case the 262144 bytes of noise make up nearly the whole archive, so the damage falls
  // into them, after the addon file and the first picture were read intact.
  const Case cases[] = {
      {"a picture that states its size over the bound",
       {{"addon.json", "{}"}, {"cards/1000/1.jpg", bomb}},
       nullptr,
       "в архиве аддона файл cards/1000/1.jpg больше 32 МБ"},
      {"a picture that claims to be small and inflates past the bound",
       {{"addon.json", R"({"a":1234})"}, {"cards/1000/1.jpg", bomb}},
       claimSmallSizes,
       "в архиве аддона файл cards/1000/1.jpg больше 32 МБ"},
      {"an addon file over its bound",
       {{"cards/1000/1.jpg", "0123456789"}, {"addon.json", std::string(80 << 20, ' ')}},
       claimSmallSizes,
       "в архиве аддона файл addon.json больше 64 МБ"},
      {"an archive damaged after its addon file",
       {{"addon.json", R"({"const":{"sets":{"1000":"new"}}})"},
        {"cards/1000/1.jpg", "new"},
        {"cards/1000/2.jpg", noise(1 << 18)}},
       damage,
       "zip "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    // An earlier install of the same addon, which the failed one must not touch.
    const QString first = f.temp.filePath("first/addon-test.zip");
    // The earlier archive needs a folder of its own because both must be called addon-test.zip to
    // install as the same addon.
    QDir().mkpath(f.temp.filePath("first"));
    writeZip(first, {{"addon.json", "old"}, {"cards/1000/1.jpg", "old"}});
    ASSERT_TRUE(f.cardData.installAddon(first).has_value());
    // Comparing the full listing also catches temporary files or folders the failed install might
    // leave behind.
    const QStringList before = everythingBelow(f.addons());

    const QString zip = f.temp.filePath("addon-test.zip");
    writeZip(zip, c.entries);
    if (c.spoil) c.spoil(zip);
    const auto installed = f.cardData.installAddon(zip);
    ASSERT_FALSE(installed.has_value());
    EXPECT_TRUE(installed.error().message.starts_with(c.message)) << installed.error().message;
    EXPECT_EQ(everythingBelow(f.addons()), before);
    EXPECT_EQ(readAll(f.addons("addon-test.json")), "old");
    EXPECT_EQ(readAll(f.addons("cards/1000/1.jpg")), "old");
    // The one change counted is the earlier install.
    EXPECT_EQ(f.changes, 1);
  }
}

TEST(CardDataAddons, AnArchiveIsBoundedInFilesAndInTotalWhileExtracting) {
  struct Case {
    const char* label;
    int files;  // the addon file included
    std::size_t size;
    bool claimSmall;
    // The exact error, or empty when the install must succeed.
    std::string message;
  };
  // With the 2 bytes of addon.json, the first archive unpacks to 3002 bytes and the second to
  // 5002, over the total of 4096. The third has only 82 bytes but 9 files. Pictures of exactly
  // 1000 bytes meet their own bound and are accepted.
  const Case cases[] = {
      {"pictures within every bound", 4, 1000, false, ""},
      {"pictures that add up past the total", 6, 1000, false, "архив аддона распаковывается больше чем в 4096 байт"},
      {"more files than allowed", 9, 10, false, "в архиве аддона больше 8 файлов"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    f.cardData.limits = {.fileBytes = 1000, .pictureBytes = 1000, .archiveBytes = 4096, .archiveFiles = 8};
    std::vector<std::pair<std::string, std::string>> entries = {{"addon.json", "{}"}};
    for (int i = 0; i < c.files - 1; ++i)
      entries.emplace_back("cards/1/" + std::to_string(i) + ".jpg", std::string(c.size, 'x'));
    const QString zip = f.temp.filePath("addon-t.zip");
    writeZip(zip, entries);
    if (c.claimSmall) claimSmallSizes(zip);
    const auto installed = f.cardData.installAddon(zip);
    if (c.message.empty()) {
      ASSERT_TRUE(installed.has_value()) << installed.error().message;
      EXPECT_EQ(readAll(f.addons("cards/1/2.jpg")), QByteArray(static_cast<qsizetype>(c.size), 'x'));
      EXPECT_EQ(f.changes, 1);
    } else {
      ASSERT_FALSE(installed.has_value());
      EXPECT_EQ(installed.error().message, c.message);
      // On a fresh fixture a refused install may leave the empty cards folder, but no file in it.
      EXPECT_EQ(everythingBelow(f.addons()), QStringList{"cards"});
      EXPECT_EQ(f.changes, 0);
    }
  }
}
