/*
 * Checks what happens once a file dialog has returned a path: openChosen turns the file into a
 * JSON answer and saveChosen writes the request's content, without a window being shown. An empty
 * path stands for a cancelled dialog and is not an error, while real failures come back as an
 * Error with a Russian message. Opening a file also changes what startFolder later returns for
 * "last". The Dialogs tests each work in their own QTemporaryDir, which goes away with its
 * contents at the end.
 */
#include "dialogs.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

using namespace zyrk::services;
using zyrk::core::Json;

namespace {
// Returns a marker for a file that cannot be opened, so a missing file is not mistaken for an
// empty one in a comparison.
QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}
}  // namespace

TEST(DialogFilters, ExtensionsBecomePatterns) {
  EXPECT_EQ(filterPattern(Json::parse(R"(["vlkd","txt"])")), "*.vlkd;*.txt");
  EXPECT_EQ(nameFilter(Json::parse(R"({"name":"Колоды","extensions":["vlkd","txt"]})")), "Колоды (*.vlkd *.txt)");
}

TEST(Dialogs, OpenedFilesComeAsTextOrBase64AndTheLastFolderIsRemembered) {
  QTemporaryDir temp;
  Paths paths;
  Dialogs dialogs(&paths);
  QDir().mkpath(temp.filePath("decks"));
  QFile file(temp.filePath("decks/deck.bin"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray("\x01\x02\xff", 3));
  file.close();

  // Nothing has been opened yet, so "last" falls back to the downloads folder. The order matters:
  // the openChosen call below changes this answer.
  EXPECT_EQ(dialogs.startFolder("last", false), Dialogs::downloadsFolder());
  const auto binary = dialogs.openChosen(Json::parse(R"({"binary":true,"pathHint":"last"})"), file.fileName());
  ASSERT_TRUE(binary.has_value());
  // The three bytes 01 02 ff form 24 bits, split into the six-bit values 0, 16, 11 and 63, which
  // base64 writes as "AQL/". The byte ff is not valid UTF-8, so it could not travel as text.
  EXPECT_EQ(binary->dump(), R"({"name":"deck.bin","data":"AQL/","binary":true})");
  EXPECT_EQ(dialogs.startFolder("last", true), temp.filePath("decks"));
  EXPECT_EQ(dialogs.startFolder("", false), Dialogs::downloadsFolder());

  const auto text = dialogs.openChosen(Json::parse(R"({"binary":false})"), file.fileName());
  EXPECT_EQ((*text)["binary"], false);
  // Cancelling yields a JSON null inside a successful result; the missing file on the next line
  // yields an error instead. Callers have to tell the two apart.
  EXPECT_EQ((*dialogs.openChosen(Json::object(), "")).dump(), "null");  // cancelled
  EXPECT_FALSE(dialogs.openChosen(Json::object(), temp.filePath("missing")).has_value());

  // A file larger than its kind allows is refused by its size, before it is read.
  QFile log(temp.filePath("журнал.vlkd"));
  ASSERT_TRUE(log.open(QIODevice::WriteOnly));
  // Growing the file with resize gives it the size without the test having to write 57 MB of
  // content.
  ASSERT_TRUE(log.resize(57LL * 1024 * 1024));
  log.close();
  const auto large = dialogs.openChosen(Json::parse(R"({"binary":true})"), log.fileName());
  ASSERT_FALSE(large.has_value());
  EXPECT_EQ(large.error().message, "файл «журнал.vlkd» больше 1 МБ");
}

TEST(Dialogs, SavesWriteTheContentAndTabletopSavesTheirThumbnail) {
  QTemporaryDir temp;
  Paths paths;
  paths.Resources = temp.filePath("resources");
  QDir().mkpath(paths.Resources);
  QFile back(paths.Resources + "/back.png");
  ASSERT_TRUE(back.open(QIODevice::WriteOnly));
  back.write("PNGDATA");
  // Closing flushes the buffered bytes to disk, so the picture is complete before a save copies
  // it.
  back.close();
  Dialogs dialogs(&paths);

  EXPECT_EQ(*dialogs.saveChosen(Json::parse(R"({"content":"Огонь","binary":false})"), temp.filePath("a.txt")), true);
  EXPECT_EQ(readAll(temp.filePath("a.txt")), "Огонь");
  // The characters "/wAB" stand for 63, 48, 0 and 1, which join into the bytes ff 00 01. The zero
  // in the middle shows that the content is not cut off at a null byte.
  EXPECT_EQ(*dialogs.saveChosen(Json::parse(R"({"content":"/wAB","binary":true})"), temp.filePath("b.jpg")), true);
  EXPECT_EQ(readAll(temp.filePath("b.jpg")), QByteArray("\xff\x00\x01", 3));

  const auto broken = dialogs.saveChosen(Json::parse(R"({"content":"@@","binary":true})"), temp.filePath("c.jpg"));
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().message.starts_with("битый base64 в бинарном контенте: "));
  // The content is decoded before the target is touched, so a bad request leaves no empty file
  // behind.
  EXPECT_FALSE(QFile::exists(temp.filePath("c.jpg")));

  // With the "tts" hint, saving deck.json also puts the bytes of back.png from Resources beside it
  // as deck.png. The extension is swapped, not appended.
  EXPECT_EQ(*dialogs.saveChosen(Json::parse(R"({"content":"{}","pathHint":"tts"})"), temp.filePath("deck.json")), true);
  EXPECT_EQ(readAll(temp.filePath("deck.png")), "PNGDATA");
  EXPECT_EQ(*dialogs.saveChosen(Json::parse(R"({"content":"{}","pathHint":"tts"})"), temp.filePath("deck.txt")), true);
  // The same hint with a name that does not end in .json must not produce a picture by appending
  // .png to the full name.
  EXPECT_FALSE(QFile::exists(temp.filePath("deck.txt.png")));
  EXPECT_EQ(*dialogs.saveChosen(Json::object(), ""), false);  // cancelled
}

TEST(Dialogs, AFailedSaveSaysWhyAndLeavesNoHalfFile) {
  QTemporaryDir temp;
  Paths paths;
  Dialogs dialogs(&paths);
  const Json request = Json::parse(R"({"content":"новое","binary":false})");
  QFile plain(temp.filePath("plain.txt"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.write("старое");
  plain.close();
  QDir().mkpath(temp.filePath("folder.pdf"));

  // A missing folder, a file where a folder should be, a folder at the name itself.
  for (const auto& [path, why] : std::vector<std::pair<QString, QString>>{
           {temp.filePath("нет/a.pdf"), "папки " + temp.filePath("нет") + " нет"},
           {temp.filePath("plain.txt/a.pdf"), temp.filePath("plain.txt") + " — не папка"},
           {temp.filePath("folder.pdf"), "на этом месте папка"}}) {
    const auto refused = dialogs.saveChosen(request, path);
    ASSERT_FALSE(refused.has_value()) << path.toStdString();
    // The message carries both the full path and the specific reason, so the three failures can be
    // told apart by the user.
    EXPECT_EQ(refused.error().message, ("файл " + path + " не записан: " + why).toStdString());
  }
  EXPECT_EQ(readAll(temp.filePath("plain.txt")), "старое");
  // Hidden entries are listed too, because a temporary file left by a failed save could have a
  // dotted name. The two names expected are the ones the test itself created.
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"folder.pdf", "plain.txt"}));
  // The listing above does not look inside folder.pdf, so a leftover there needs its own check.
  EXPECT_TRUE(QDir(temp.filePath("folder.pdf")).isEmpty());
}

TEST(Dialogs, ASaveThatCannotBeWrittenWholeKeepsTheOldFileAndSaysSo) {
  QTemporaryDir temp;
  Paths paths;
  Dialogs dialogs(&paths);
  const QString path = temp.filePath("deck.txt");
  QFile old(path);
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("# Старая колода\n");
  old.close();
  // Files may not grow past 16 bytes now: as on a full disk, the write fails part of the way.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  // With SIGXFSZ ignored, exceeding the limit makes the write fail with an error; by default the
  // signal would end the whole test program.
  rlimit limit{}, small{16, 16};
  getrlimit(RLIMIT_FSIZE, &limit);
  // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again, so
  // lowering that too would make the later restore fail.
  small.rlim_max = limit.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The new content takes 39 bytes in UTF-8, since each Cyrillic letter needs two, so it cannot
  // fit under the limit of 16.
  const auto refused =
      dialogs.saveChosen(Json::parse(R"({"content":"# Новая колода\n3 Огонь\n","binary":false})"), path);
  // Limit and signal handler are restored before the first assertion on the result: a failing
  // ASSERT returns from the test at once and would leave both in force for the tests that follow.
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  ASSERT_FALSE(refused.has_value()) << "a save that did not happen is not reported as done";
  EXPECT_TRUE(refused.error().message.starts_with(("файл " + path + " не записан: ").toStdString()))
      << refused.error().message;
  // The old text is 28 bytes, itself over the limit, so finding it whole means the original was
  // never truncated and rewritten in place.
  EXPECT_EQ(readAll(path), "# Старая колода\n");
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"deck.txt"});
}

TEST(Dialogs, ASaveKeepsWhoMayReadTheFileAndTheTabletopPictureReplacesNothing) {
  QTemporaryDir temp;
  Paths paths;
  paths.Resources = temp.filePath("resources");
  QDir().mkpath(paths.Resources);
  // The ASSERT inside leaves just this lambda, not the test. The file is closed, and so flushed,
  // when the local QFile is destroyed.
  const auto put = [](const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  put(paths.Resources + "/back.png", "PNGDATA");
  Dialogs dialogs(&paths);
  const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
  const Json text = Json::parse(R"({"content":"новое"})");

  // A private file stays private, also when saved through a link to it.
  put(temp.filePath("private.txt"), "старое");
  QFile::setPermissions(temp.filePath("private.txt"), ownerOnly);
  ASSERT_TRUE(dialogs.saveChosen(text, temp.filePath("private.txt")).has_value());
  EXPECT_EQ(readAll(temp.filePath("private.txt")), "новое");
  // The mask keeps the owner, group and other bits and drops the 0x0700 group, in which Qt reports
  // the rights of the current user. Those would be set as well and break the comparison.
  EXPECT_EQ(QFile::permissions(temp.filePath("private.txt")) & 0x7077, ownerOnly);
  put(temp.filePath("target.txt"), "старое");
  QFile::setPermissions(temp.filePath("target.txt"), ownerOnly);
  ASSERT_TRUE(QFile::link(temp.filePath("target.txt"), temp.filePath("link.txt")));
  ASSERT_TRUE(dialogs.saveChosen(text, temp.filePath("link.txt")).has_value());
  // The new text has to arrive in the target. A save that replaced the link with a fresh file
  // would leave "старое" here.
  EXPECT_EQ(readAll(temp.filePath("target.txt")), "новое");
  EXPECT_EQ(QFile::permissions(temp.filePath("target.txt")) & 0x7077, ownerOnly);
  // A new file is readable by all, as ever.
  ASSERT_TRUE(dialogs.saveChosen(text, temp.filePath("new.txt")).has_value());
  EXPECT_TRUE(QFile::permissions(temp.filePath("new.txt")).testFlag(QFile::ReadOther));

  // The tabletop save's picture is never written over a picture of the user's, nor through a link.
  const Json tabletop = Json::parse(R"({"content":"{}","pathHint":"tts"})");
  put(temp.filePath("mine.png"), "моя картинка");
  ASSERT_TRUE(dialogs.saveChosen(tabletop, temp.filePath("mine.json")).has_value());
  EXPECT_EQ(readAll(temp.filePath("mine.png")), "моя картинка");
  put(temp.filePath("other.txt"), "чужой файл");
  ASSERT_TRUE(QFile::link(temp.filePath("other.txt"), temp.filePath("linked.png")));
  // linked.png is a link to other.txt, so writing the picture by that name would overwrite a file
  // that has nothing to do with the save.
  ASSERT_TRUE(dialogs.saveChosen(tabletop, temp.filePath("linked.json")).has_value());
  EXPECT_EQ(readAll(temp.filePath("other.txt")), "чужой файл");
  // Leaving the picture out does not stop the save: the JSON is written all the same.
  EXPECT_EQ(readAll(temp.filePath("linked.json")), "{}");
}
