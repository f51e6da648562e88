#include "dialogs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace zyrk::services;
using zyrk::core::Json;

namespace {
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

  EXPECT_EQ(dialogs.startFolder("last", false), Dialogs::downloadsFolder());
  const auto binary = dialogs.openChosen(Json::parse(R"({"binary":true,"pathHint":"last"})"), file.fileName());
  ASSERT_TRUE(binary.has_value());
  EXPECT_EQ(binary->dump(), R"({"name":"deck.bin","data":"AQL/","binary":true})");
  EXPECT_EQ(dialogs.startFolder("last", true), temp.filePath("decks"));
  EXPECT_EQ(dialogs.startFolder("", false), Dialogs::downloadsFolder());

  const auto text = dialogs.openChosen(Json::parse(R"({"binary":false})"), file.fileName());
  EXPECT_EQ((*text)["binary"], false);
  EXPECT_EQ((*dialogs.openChosen(Json::object(), "")).dump(), "null");  // cancelled
  EXPECT_FALSE(dialogs.openChosen(Json::object(), temp.filePath("missing")).has_value());
}

TEST(Dialogs, SavesWriteTheContentAndTabletopSavesTheirThumbnail) {
  QTemporaryDir temp;
  Paths paths;
  paths.Resources = temp.filePath("resources");
  QDir().mkpath(paths.Resources);
  QFile back(paths.Resources + "/back.png");
  ASSERT_TRUE(back.open(QIODevice::WriteOnly));
  back.write("PNGDATA");
  back.close();
  Dialogs dialogs(&paths);

  EXPECT_EQ(*dialogs.saveChosen(Json::parse(R"({"content":"Огонь","binary":false})"), temp.filePath("a.txt")), true);
  EXPECT_EQ(readAll(temp.filePath("a.txt")), "Огонь");
  EXPECT_EQ(*dialogs.saveChosen(Json::parse(R"({"content":"/wAB","binary":true})"), temp.filePath("b.jpg")), true);
  EXPECT_EQ(readAll(temp.filePath("b.jpg")), QByteArray("\xff\x00\x01", 3));

  const auto broken = dialogs.saveChosen(Json::parse(R"({"content":"@@","binary":true})"), temp.filePath("c.jpg"));
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().message.starts_with("битый base64 в бинарном контенте: "));
  EXPECT_FALSE(QFile::exists(temp.filePath("c.jpg")));

  EXPECT_EQ(*dialogs.saveChosen(Json::parse(R"({"content":"{}","pathHint":"tts"})"), temp.filePath("deck.json")), true);
  EXPECT_EQ(readAll(temp.filePath("deck.png")), "PNGDATA");
  EXPECT_EQ(*dialogs.saveChosen(Json::parse(R"({"content":"{}","pathHint":"tts"})"), temp.filePath("deck.txt")), true);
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
    EXPECT_EQ(refused.error().message, ("файл " + path + " не записан: " + why).toStdString());
  }
  EXPECT_EQ(readAll(temp.filePath("plain.txt")), "старое");
  EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"folder.pdf", "plain.txt"}));
  EXPECT_TRUE(QDir(temp.filePath("folder.pdf")).isEmpty());
}
