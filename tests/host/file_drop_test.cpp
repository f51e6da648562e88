/*
 * Checks how dropped or named files are read and refused, and how a second start's arguments
 * become a list of files. Each test works on real files in its own temporary folder, which is
 * deleted with the QTemporaryDir at the end of the test. Refusals are compared by their whole
 * message, so a change of wording in the host code has to be repeated here.
 */
#include "file_drop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zyrk::host;

TEST(FileDrop, ReadsFilesUpToTheLimitInclusive) {
  QTemporaryDir temp;
  // The QFile closes when the lambda returns, so the reader opens a finished file of exactly this
  // size.
  const auto sized = [&](const char* name, qint64 size) {
    QFile file(temp.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));  // sparse: no need to write the bytes
    return file.fileName();
  };
  const auto atLimit = readMeasuredFile(sized("64.bin", kMaxDroppedFile));
  ASSERT_TRUE(atLimit.has_value());
  EXPECT_EQ(atLimit->size(), kMaxDroppedFile);
  // What cannot be read says why, naming the file.
  const QString folder = temp.filePath("папка.txt");
  // A folder with a .txt ending: the name alone cannot tell it from a file.
  QDir().mkpath(folder);
  for (const auto& [path, reason] :
       std::vector<std::pair<QString, std::string>>{{sized("65.bin", 65LL * 1024 * 1024), "файл «65.bin» больше 64 МБ"},
                                                    {temp.filePath("нет.txt"), "файл «нет.txt» не найден"},
                                                    {folder, "«папка.txt» — не файл"}}) {
    const auto refused = readMeasuredFile(path);
    ASSERT_FALSE(refused.has_value()) << reason;
    EXPECT_EQ(refused.error().message, reason);
  }
  // An empty file is a successful read of no bytes, not an error.
  EXPECT_EQ(readMeasuredFile(sized("empty.txt", 0)), QByteArray());
}

TEST(FileDrop, ASecondStartHandsOverEveryFileItNamesAlsoOneThatIsGone) {
  QTemporaryDir temp;
  QFile present(temp.filePath("колода.txt"));
  ASSERT_TRUE(present.open(QIODevice::WriteOnly));
  present.close();
  const QString gone = temp.filePath("нет.txt");
  const QStringList arguments{"/usr/bin/drakvel-zyrk",     "--option", present.fileName(),
                              "drakvelzyrk://deck?name=a", gone,       ""};
  // The program path, the option, the link and the empty argument drop out; the missing file
  // stays, in its original place.
  EXPECT_EQ(namedFiles(withAbsoluteFiles(arguments)), QStringList({present.fileName(), gone}));
  // A name relative to the second start's folder is made absolute before it is handed over.
  const QString here = QDir::currentPath();
  // The working folder belongs to the whole process, so it is put back below for the tests that
  // follow.
  ASSERT_TRUE(QDir::setCurrent(temp.path()));
  EXPECT_EQ(withAbsoluteFiles({"drakvel-zyrk", "нет.txt"}), QStringList({"drakvel-zyrk", gone}));
  QDir::setCurrent(here);
}

TEST(FileDrop, AFileIsMeasuredByTheLimitOfItsKindBeforeItIsRead) {
  QTemporaryDir temp;
  const auto sized = [&](const char* name, qint64 size) {
    QFile file(temp.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return file.fileName();
  };
  constexpr qint64 kMb = 1024 * 1024;
  const struct {
    const char* name;
    qint64 size;
    const char* refused;  // nullptr: read
  } cases[] = {
      {"журнал.vlkd", 57 * kMb, "файл «журнал.vlkd» больше 1 МБ"},
      {"ЖУРНАЛ.VLKD", kMb + 1, "файл «ЖУРНАЛ.VLKD» больше 1 МБ"},
      {"турнир.vlkl", 2 * kMb, "файл «турнир.vlkl» больше 1 МБ"},
      {"журнал.vlkd", kMb, nullptr},
      {"колода.txt", 57 * kMb, "файл «колода.txt» больше 4 МБ"},
      {"колода.txt", 2 * kMb, nullptr},
      {"страница.html", 4 * kMb + 1, "файл «страница.html» больше 4 МБ"},
      {"коллекция.vlkc", 9 * kMb, "файл «коллекция.vlkc» больше 8 МБ"},
      {"стол.json", 17 * kMb, "файл «стол.json» больше 16 МБ"},
      {"стол.json", 16 * kMb, nullptr},
      {"снимок.png", 57 * kMb, nullptr},
  };
  // Names repeat among the cases, but WriteOnly truncates, so each starts from an empty file. At
  // the 1 MB limit 1048576 bytes are read and 1048577 are refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = sized(c.name, c.size);
    const auto read = readMeasuredFile(path);
    if (c.refused) {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message, c.refused);
    } else {
      ASSERT_TRUE(read.has_value());
      EXPECT_EQ(read->size(), c.size);
    }
  }
}
