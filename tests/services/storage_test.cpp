/*
 * Tests Storage on real files: which file a store name leads to, how a write replaces that file,
 * and which changes on disk come out as storeChanged. The writing tests compare bytes and folder
 * listings, since a refused or failed write must leave the old content and no temporary file. The
 * watching tests call StartWatching() first, then change files through writeForeign() as another
 * program would, and collect signals with a QSignalSpy. They depend on time, because a report
 * comes only after a quiet period and the program's own writes are left out.
 */
#include "storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

using namespace zyrk::services;

namespace {

// By default both paths name one folder; separateStores splits them, which a test needs to see
// which of the two a file belongs to. The folders themselves are not created here, and everything
// is deleted with temp.
struct Folders {
  QTemporaryDir temp;
  Paths paths;
  explicit Folders(bool separateStores = false) {
    paths.UserData = temp.filePath("user");
    paths.StoresDir = separateStores ? temp.filePath("synced") : paths.UserData;
  }
};

QByteArray readAll(const QString& path) {
  QFile file(path);
  // The marker keeps a file that cannot be opened apart from an empty one in comparisons.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Writes as another program would, in one of two ways: into the file itself, or into a neighbour
// that is then renamed over it. A file watcher sees these as different events. A failed ASSERT
// here ends only this helper, not the calling test.
void writeForeign(const QString& path, const QByteArray& bytes, bool atomically = false) {
  QDir().mkpath(QFileInfo(path).path());
  const QString target = atomically ? path + ".edit" : path;
  QFile file(target);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  file.close();
  if (atomically) {
    ASSERT_EQ(std::rename(qPrintable(target), qPrintable(path)), 0);
  }
}

// Waits for events for the given time and returns what arrived.
QStringList eventsWithin(QSignalSpy& spy, int ms) {
  // The spy's wait() returns at each signal, so the loop goes on with the time that is left. The
  // lower bound of 1 covers the clock passing the limit between the check and the call.
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) spy.wait(std::max<int>(1, ms - static_cast<int>(timer.elapsed())));
  QStringList names;
  // Lists everything the spy has recorded since it was made, including signals from before this
  // call.
  for (const auto& args : spy) names << args.at(0).toString();
  return names;
}

}  // namespace

TEST(Storage, ResolvesOnlyTheFourStores) {
  Folders f(true);
  Storage storage(&f.paths);
  EXPECT_EQ(storage.fileFor("settings"), f.paths.UserData + "/user_settings.json");
  EXPECT_EQ(storage.fileFor("cards"), f.paths.StoresDir + "/user_cards.json");
  EXPECT_EQ(storage.fileFor("decks"), f.paths.StoresDir + "/user_decks.json");
  EXPECT_EQ(storage.fileFor("featured"), f.paths.StoresDir + "/featured.json");
  const auto unknown = storage.GetStoreRaw("колода\"\n");
  ASSERT_FALSE(unknown.has_value());
  // The quote and the line break come back escaped, so an odd name cannot break up the message.
  EXPECT_EQ(unknown.error().message, R"(неизвестный стор: "колода\"\n")");
  // Store names are case-sensitive: "Cards" is not "cards".
  EXPECT_FALSE(storage.SetStoreRaw("Cards", "{}").has_value());
}

TEST(Storage, WritesOnlyValidJsonAndReplacesTheFileWhole) {
  Folders f;
  Storage storage(&f.paths);
  EXPECT_EQ(storage.GetStoreRaw("decks"), QByteArray());  // missing: empty, no error

  ASSERT_TRUE(storage.SetStoreRaw("decks", R"({"decks":{"decks":[]}})").has_value());
  const QString path = f.paths.UserData + "/user_decks.json";
  // Covers empty and blank input, cut-off text, a trailing comma, two documents in a row, single
  // quotes, NaN, and a string holding the byte 0xff, which is not valid UTF-8. After each refusal
  // the earlier document must still be in place.
  for (const QByteArray& bad : {QByteArray(""), QByteArray("  "), QByteArray("{"), QByteArray("[1,]"),
                                QByteArray("{}{}"), QByteArray("{'a':1}"), QByteArray("NaN"), QByteArray("\"\xff\"")}) {
    SCOPED_TRACE(bad.toStdString());
    const auto result = storage.SetStoreRaw("decks", bad);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, R"(стор "decks": невалидный JSON)");
    EXPECT_EQ(readAll(path), R"({"decks":{"decks":[]}})");
  }
  // Valid input is stored byte for byte, outer white space included; it is not parsed and written
  // out anew.
  ASSERT_TRUE(storage.SetStoreRaw("decks", " \n[1, \"ё\"]\t").has_value());
  EXPECT_EQ(storage.GetStoreRaw("decks"), " \n[1, \"ё\"]\t");
  EXPECT_FALSE(QFile::exists(path + ".tmp"));
  struct stat info;
  ASSERT_EQ(stat(qPrintable(path), &info), 0);
  // st_mode also carries the file type, and the mask leaves just the permission bits.
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(StorageWatching, OwnWritesAreNotReportedButForeignOnesAreOnceAfterAQuietPeriod) {
  Folders f;
  Storage storage(&f.paths);
  ASSERT_TRUE(storage.StartWatching().has_value());
  QSignalSpy changes(&storage, &Storage::storeChanged);

  ASSERT_TRUE(storage.SetStoreRaw("cards", R"({"cards":{}})").has_value());
  ASSERT_TRUE(storage.SetStoreRaw("cards", R"({"cards":{"1":{}}})").has_value());
  EXPECT_TRUE(eventsWithin(changes, 700).isEmpty());

  // A foreign edit made inside the window could be taken for the echo of the writes above and go
  // unreported.
  QThread::msleep(Storage::kEchoWindowMs);  // past the echo window
  const QString cards = f.paths.UserData + "/user_cards.json";
  QElapsedTimer sinceLastEdit;
  for (int i = 0; i < 3; ++i) {
    // The middle edit replaces the file by rename and the others write in place, so one burst
    // mixes both kinds and must still end in one report.
    writeForeign(cards, QByteArray("{\"cards\":{\"") + QByteArray::number(i) + "\":{}}}", i == 1);
    sinceLastEdit.start();
    QThread::msleep(30);
    QCoreApplication::processEvents();
  }
  ASSERT_TRUE(changes.wait(2000));
  // Measured from the last edit, so each edit has to restart the quiet period. The 20 ms of slack
  // allows for a timer firing a little early and for the clock starting just after the write.
  EXPECT_GE(sinceLastEdit.elapsed(), Storage::kDebounceMs - 20);
  // The list still holds the signal waited for above, so exactly one entry means that no second
  // one followed.
  EXPECT_EQ(eventsWithin(changes, 500), QStringList{"cards"});
}

TEST(StorageWatching, RemovalsAndAttributeChangesAreIgnored) {
  Folders f;
  // Written before watching starts, so its creation is not among the events under test.
  writeForeign(f.paths.UserData + "/featured.json", R"({"featured":{"":[]}})");
  Storage storage(&f.paths);
  ASSERT_TRUE(storage.StartWatching().has_value());
  QSignalSpy changes(&storage, &Storage::storeChanged);
  QFile::setPermissions(f.paths.UserData + "/featured.json", QFile::ReadOwner | QFile::WriteOwner);
  ASSERT_TRUE(QFile::remove(f.paths.UserData + "/featured.json"));
  writeForeign(f.paths.UserData + "/other.json", "{}");
  writeForeign(f.paths.UserData + "/user_decks.json.tmp", "{}");
  EXPECT_TRUE(eventsWithin(changes, 800).isEmpty());
}

TEST(StorageWatching, AStoreFileNameCountsInEitherWatchedFolder) {
  Folders f(true);
  Storage storage(&f.paths);
  ASSERT_TRUE(storage.StartWatching().has_value());
  QSignalSpy changes(&storage, &Storage::storeChanged);
  // The cards store is kept in StoresDir here, yet a file of that name in UserData is reported
  // too: the watcher goes by file name.
  writeForeign(f.paths.UserData + "/user_cards.json", R"({"cards":{}})");
  writeForeign(f.paths.StoresDir + "/user_decks.json", R"({"decks":{}})");
  QStringList names = eventsWithin(changes, 900);
  // Two stores may be reported in either order.
  names.sort();
  EXPECT_EQ(names, (QStringList{"cards", "decks"}));

  // An edit in place of a file that is already there.
  QFile file(f.paths.StoresDir + "/user_decks.json");
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write(" ");
  file.close();
  // The first two entries are the signals already checked above, so mid(2) leaves what the append
  // caused.
  EXPECT_EQ(eventsWithin(changes, 900).mid(2), QStringList{"decks"});
}

TEST(Storage, AWriteLeavesNoTemporaryFileWhetherItSucceedsOrNot) {
  Folders f;
  Storage storage(&f.paths);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(storage.SetStoreRaw("cards", R"({"cards":{}})").has_value());
  EXPECT_EQ(QDir(f.paths.StoresDir).entryList(QDir::Files | QDir::Hidden), QStringList{"user_cards.json"});
  // A folder in the file's place: the rename fails and its temporary file goes with it.
  ASSERT_TRUE(QDir().mkpath(f.paths.StoresDir + "/user_decks.json"));
  const auto failed = storage.SetStoreRaw("decks", "{}");
  ASSERT_FALSE(failed.has_value());
  EXPECT_TRUE(failed.error().message.starts_with("rename ")) << failed.error().message;
  // The listing covers files and not folders, so the folder standing at user_decks.json does not
  // appear, while a leftover temporary file would.
  EXPECT_EQ(QDir(f.paths.StoresDir).entryList(QDir::Files | QDir::Hidden), QStringList{"user_cards.json"});
}

TEST(Storage, StartingRemovesTheTemporaryFilesOfKilledWritesOnly) {
  Folders f(true);
  struct Case {
    QString folder;
    const char* name;
    bool removed;
  };
  // A leftover is recognised by a store's file name, a dot, six characters and ".tmp", in the
  // folder where that store lives: "Ab3dE9" fits, "longer-name" with its eleven characters does
  // not.
  const Case cases[] = {
      {f.paths.StoresDir, "user_decks.json.tmp", true},  // the fixed name of older versions
      {f.paths.StoresDir, "user_decks.json.Ab3dE9.tmp", true},
      {f.paths.StoresDir, "featured.json.zzzzzz.tmp", true},
      {f.paths.UserData, "user_settings.json.q1w2e3.tmp", true},
      {f.paths.StoresDir, "user_settings.json.q1w2e3.tmp", false},  // settings live in the user folder
      {f.paths.StoresDir, "other.json.abcdef.tmp", false},
      {f.paths.StoresDir, "user_decks.json.longer-name.tmp", false},
      {f.paths.StoresDir, "notes.tmp", false},
      {f.paths.StoresDir, "user_decks.json", false},
  };
  for (const Case& c : cases) writeForeign(c.folder + "/" + c.name, "{}");
  // The clean-up happens in the constructor, so the files have to exist before this line.
  Storage storage(&f.paths);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QFile::exists(c.folder + "/" + c.name), !c.removed);
  }
}
