#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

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
