#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <expected>
#include <set>
#include <string>

#include "common/js_json.h"

using zyrk::core::Json;

// A writer killed at random moments leaves the store holding one whole document it wrote.
TEST(StoreCrashSafety, AKilledWriterNeverLeavesATornOrEmptyStore) {
  QTemporaryDir temp;
  const QString store = temp.path() + "/user_cards.json";
  QRandomGenerator random(20261215);
  constexpr int kKills = 60;
  long long lastSeen = -1;
  int roundsAdvanced = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    QProcess writer;
    writer.start(STORE_WRITER, {temp.path()});
    ASSERT_TRUE(writer.waitForReadyRead(10000)) << "the writer did not start";
    QThread::msleep(random.bounded(1, 40));
    ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
    ASSERT_TRUE(writer.waitForFinished(10000));

    QFile file(store);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "kill " << kill;
    const QByteArray bytes = file.readAll();
    ASSERT_FALSE(bytes.isEmpty()) << "kill " << kill;
    const Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    ASSERT_TRUE(document.is_object()) << "kill " << kill << ": torn document of " << bytes.size() << " bytes";
    const long long n = document["cards"]["n"].get<long long>();
    EXPECT_EQ(document["cards"]["pad"].get<std::string>().size(), static_cast<std::size_t>(1000 + (n * 7919) % 100000));
    roundsAdvanced += n != lastSeen;
    lastSeen = n;
  }
  RecordProperty("kills", kKills);
  EXPECT_GT(roundsAdvanced, kKills / 2) << "the writer hardly wrote between kills";
}

namespace {

// The temporary files of store writes in folder.
QStringList temporaryFiles(const QString& folder) {
  return QDir(folder).entryList({"*.tmp"}, QDir::Files | QDir::Hidden | QDir::System);
}

// The card ids of the first deck in the decks file, or an error when the file is not whole.
std::expected<std::set<std::string>, std::string> cardsOnDisk(const QString& folder) {
  QFile file(folder + "/user_decks.json");
  if (!file.open(QIODevice::ReadOnly)) return std::unexpected("no decks file");
  const QByteArray bytes = file.readAll();
  const Json document = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (!document.is_object()) return std::unexpected("torn document of " + std::to_string(bytes.size()) + " bytes");
  std::set<std::string> ids;
  for (const Json& id : document["decks"]["decks"][0]["cards"]) ids.insert(id.get<std::string>());
  return ids;
}

}  // namespace

// The page's awaited deck edits, the editor killed right after an answer or at a random moment:
// every answered edit is in the file, and no temporary file outlives the next start.
TEST(StoreCrashSafety, AnAnsweredEditIsOnDiskWhenTheProgramIsKilled) {
  QTemporaryDir temp;
  const QString folder = temp.path();
  QRandomGenerator random(20260301);
  constexpr int kRounds = 100;
  std::set<std::string> acknowledged;
  std::set<std::string> lost;
  int leftAfterKill = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    QProcess editor;
    // One awaited call at a time, or several in flight as quick clicks make them.
    editor.start(DECK_EDITOR, {folder, round % 2 ? "8" : "1"});
    ASSERT_TRUE(editor.waitForStarted(10000));
    QByteArray out;
    while (!out.contains("ready\n")) {
      ASSERT_TRUE(editor.waitForReadyRead(10000))
          << "the editor did not start: " << editor.readAllStandardError().toStdString();
      out += editor.readAllStandardOutput();
    }
    // What a killed run left half-way is gone once the program has started again.
    EXPECT_EQ(temporaryFiles(folder), QStringList());
    out.clear();
    editor.write("go\n");
    if (round % 4 < 2) {
      // Killed right after its n-th answer.
      const int answers = random.bounded(1, 12);
      while (out.count('\n') < answers) {
        ASSERT_TRUE(editor.waitForReadyRead(10000)) << editor.readAllStandardError().toStdString();
        out += editor.readAllStandardOutput();
      }
    } else {
      QThread::msleep(random.bounded(1, 50));
    }
    ::kill(static_cast<pid_t>(editor.processId()), SIGKILL);
    ASSERT_TRUE(editor.waitForFinished(10000));
    out += editor.readAllStandardOutput();

    for (const QByteArray& line : out.split('\n')) {
      if (!line.isEmpty()) acknowledged.insert(line.toStdString());
    }
    // Every edit answered so far, in this run or an earlier one.
    const auto onDisk = cardsOnDisk(folder);
    ASSERT_TRUE(onDisk.has_value()) << onDisk.error();
    for (const std::string& id : acknowledged) {
      if (!onDisk->contains(id)) lost.insert(id);
    }
    leftAfterKill += !temporaryFiles(folder).isEmpty();
  }
  const int answered = static_cast<int>(acknowledged.size());
  RecordProperty("answered", answered);
  RecordProperty("lost", static_cast<int>(lost.size()));
  RecordProperty("temporaryLeftByAKill", leftAfterKill);
  std::printf("%d kills: %d answered edits, %zu lost; %d kills left a temporary file until the next start\n", kRounds,
              answered, lost.size(), leftAfterKill);
  EXPECT_EQ(lost, std::set<std::string>{});
  EXPECT_GT(answered, kRounds) << "the editor hardly edited between kills";
}
