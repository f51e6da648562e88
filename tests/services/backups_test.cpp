/*
 * Exercises the backup code on real files in temporary folders, each removed when its test ends.
 * writeFile sets up sources with chosen modification times, CreateBackup packs them, and
 * readBackup unpacks the archive with libarchive into Entry values that can be compared whole. The
 * cases cover the archive's name, which files go in and in what order, empty and absent folders,
 * and which old archives are dropped.
 */
#include "backups.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zyrk::services;

namespace {

void writeFile(const QString& path, const QByteArray& bytes, qint64 mtime = 0) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  // The time is set after closing, since writing would change it again. Zero leaves the file with
  // the current time.
  if (mtime) {
    utimbuf times{static_cast<time_t>(mtime), static_cast<time_t>(mtime)};
    ASSERT_EQ(utime(qPrintable(path), &times), 0);
  }
}

struct Entry {
  std::string name;
  std::string content;
  // Permission bits only, without the file type, so they compare directly with octal values such
  // as 0600.
  int mode;
  time_t mtime;
  bool operator==(const Entry&) const = default;
};

// Reads a .tgz back with libarchive, insisting on gzip and ustar.
std::vector<Entry> readBackup(const QString& path) {
  std::vector<Entry> entries;
  archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  archive_read_support_format_tar(a);
  EXPECT_EQ(archive_read_open_filename(a, qPrintable(path), 10240), ARCHIVE_OK);
  archive_entry* entry;
  while (archive_read_next_header(a, &entry) == ARCHIVE_OK) {
    // Filter and format are checked inside the loop because libarchive settles the format only
    // when it reads a header.
    EXPECT_EQ(archive_filter_code(a, 0), ARCHIVE_FILTER_GZIP);
    EXPECT_EQ(archive_format(a), ARCHIVE_FORMAT_TAR_USTAR);
    // The buffer takes its size from the entry's header, so the content is read in one call.
    std::string content(static_cast<size_t>(archive_entry_size(entry)), '\0');
    archive_read_data(a, content.data(), content.size());
    entries.push_back({archive_entry_pathname(entry), content, static_cast<int>(archive_entry_perm(entry) & 07777),
                       archive_entry_mtime(entry)});
  }
  archive_read_free(a);
  return entries;
}

}  // namespace

TEST(Backups, NamesTheFileByTheUtcTime) {
  EXPECT_EQ(backupFileName(QDateTime(QDate(2025, 1, 31), QTime(23, 59, 59), Qt::UTC)), "backup-20250131235959.tgz");
  // 02:05:09 at three hours ahead of UTC is 23:05:09 on the previous day, so the date in the name
  // moves back to 31 January.
  EXPECT_EQ(backupFileName(QDateTime(QDate(2025, 2, 1), QTime(2, 5, 9), Qt::OffsetFromUTC, 3 * 3600)),
            "backup-20250131230509.tgz");
}

TEST(Backups, PacksTheJsonFilesOfTheStoresFolderInNameOrder) {
  QTemporaryDir temp;
  const QString stores = temp.path();
  writeFile(stores + "/user_decks.json", R"({"decks":{}})", 1700000000);
  writeFile(stores + "/featured.json", R"({"featured":{}})", 1700000100);
  writeFile(stores + "/Zeta.json", "[]", 1700000200);
  // From here on come things that must stay out: a longer suffix, an upper-case extension, and a
  // directory whose name ends in .json.
  writeFile(stores + "/user_cards.json.tmp", "{}");
  writeFile(stores + "/notes.JSON", "{}");
  QDir().mkpath(stores + "/folder.json");
  QDir().mkpath(stores + "/addons");
  chmod(qPrintable(stores + "/Zeta.json"), 0600);

  const QDateTime now(QDate(2026, 12, 15), QTime(10, 0, 0), Qt::UTC);
  ASSERT_TRUE(CreateBackup(stores, now).has_value());
  const std::vector<Entry> entries = readBackup(stores + "/backups/backup-20261215100000.tgz");
  // The order is by character code, so the capital Z sorts before the lower-case names. Mode and
  // time must come from the source file: 0600 was set above, and 0644 is what a new file gets
  // under a umask of 022.
  const std::vector<Entry> expected = {{"Zeta.json", "[]", 0600, 1700000200},
                                       {"featured.json", R"({"featured":{}})", 0644, 1700000100},
                                       {"user_decks.json", R"({"decks":{}})", 0644, 1700000000}};
  EXPECT_EQ(entries, expected);

  // A second start within the same second writes the same name again.
  writeFile(stores + "/Zeta.json", "[1]");
  ASSERT_TRUE(CreateBackup(stores, now).has_value());
  EXPECT_EQ(QDir(stores + "/backups").entryList(QDir::Files).size(), 1);
  // The new content shows that the second run replaced the archive rather than keeping the first.
  EXPECT_EQ(readBackup(stores + "/backups/backup-20261215100000.tgz").front().content, "[1]");
}

TEST(Backups, AnEmptyStoresFolderGetsNoBackupsFolder) {
  QTemporaryDir temp;
  writeFile(temp.path() + "/readme.txt", "x");
  // Nothing to pack counts as success, whereas a stores folder that does not exist gives no value.
  ASSERT_TRUE(CreateBackup(temp.path()).has_value());
  EXPECT_FALSE(QFileInfo::exists(temp.path() + "/backups"));
  EXPECT_FALSE(CreateBackup(temp.path() + "/missing").has_value());
}

TEST(Backups, KeepsTheTwentyNewestByModificationTimeNotByName) {
  QTemporaryDir temp;
  const QString backups = temp.path() + "/backups";
  // Names run against time: backup-…01 is the newest of the old ones.
  for (int i = 1; i <= 25; ++i) {
    // Each file is a minute older than the one before: 01 gets 1599999940 and 25 gets 1599998500.
    // Padding to two digits keeps the names equally long.
    writeFile(backups + QString("/backup-202001010000%1.tgz").arg(i, 2, 10, QChar('0')), "x", 1600000000 - i * 60);
  }
  // Without a JSON file to pack, no new archive would be made.
  writeFile(temp.path() + "/user_cards.json", "{}");
  ASSERT_TRUE(CreateBackup(temp.path(), QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC)).has_value());
  QStringList left = QDir(backups).entryList(QDir::Files, QDir::Name);
  // The 25 old archives and the new one make 26. The new one has the latest modification time, so
  // 19 old ones stay beside it, 01 to 19, and 20 to 25 go. Sorting by name would instead have
  // dropped the lowest numbers.
  EXPECT_EQ(left.size(), kBackupsKept);
  EXPECT_TRUE(left.contains("backup-20260101000000.tgz"));
  for (int removed = 20; removed <= 25; ++removed) {
    EXPECT_FALSE(left.contains(QString("backup-202001010000%1.tgz").arg(removed))) << removed;
  }
  EXPECT_TRUE(left.contains("backup-20200101000019.tgz"));
}
