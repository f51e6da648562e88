/*
 * Runs two instances under one key inside a single process to check who becomes primary and what
 * is handed over. The first lives on the test's thread and the later one is built and started on a
 * pool thread, because start there waits for an answer. Meanwhile the test's thread must keep
 * processing events, or the first instance could not serve it. What arrives is read from a spy on
 * argumentsReceived.
 */
#include "single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include "system.h"

using namespace zyrk::host;

namespace {
// Runs the event loop until the future is done.
template <class T>
T waitWhileServing(QFuture<T> future) {
  while (!future.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // The future is finished by now, so this returns at once.
  return future.result();
}
}  // namespace

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningOne) {
  // A random key keeps the test apart from a running program and from other test runs.
  const QString key = "zyrk-test-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
  SingleInstance primary(key);
  ASSERT_EQ(primary.start({"prog"}), SingleInstance::Role::Primary);
  QSignalSpy received(&primary, &SingleInstance::argumentsReceived);

  auto second = QtConcurrent::run([key] {
    SingleInstance instance(key);
    return instance.start({"prog", "drakvelzyrk://deck?x"}, 5000);
  });
  EXPECT_EQ(waitWhileServing(second), SingleInstance::Role::Secondary);
  ASSERT_EQ(received.count(), 1);
  EXPECT_EQ(received.first().at(0).toStringList(), (QStringList{"prog", "drakvelzyrk://deck?x"}));
}

TEST(SingleInstance, ARelaunchedStartWaitsForTheOldOneInsteadOfHandingOver) {
  const QString key = "zyrk-test-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
  // Held by pointer so that it can be destroyed halfway through the test, as if the program had
  // quit.
  auto old = std::make_unique<SingleInstance>(key);
  ASSERT_EQ(old->start({"prog"}), SingleInstance::Role::Primary);
  QSignalSpy received(old.get(), &SingleInstance::argumentsReceived);

  // Set before the second thread starts, so that its start sees it.
  qputenv(zyrk::services::kRelaunchedVariable, "1");
  QElapsedTimer timer;
  timer.start();
  auto relaunched = QtConcurrent::run([key] {
    SingleInstance instance(key);
    return instance.start({"prog"}, 5000);
  });
  // The old program keeps serving for a while, then quits.
  while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // From here the key is free, and the waiting start can become primary.
  old.reset();
  EXPECT_EQ(waitWhileServing(relaunched), SingleInstance::Role::Primary);
  EXPECT_GE(timer.elapsed(), 300);
  EXPECT_EQ(received.count(), 0);
  // The mark is used up by the start that saw it; left set, it would also apply to later starts.
  EXPECT_FALSE(qEnvironmentVariableIsSet(zyrk::services::kRelaunchedVariable));
}

TEST(SingleInstance, LongArgumentListsReachTheRunningOneWithTheirFirstDeepLink) {
  struct Case {
    const char* label;
    int padding;  // arguments of 100,000 characters around the links
    bool whole;   // the list arrives as it was sent, else cut to the program and its first link
  };
  const Case cases[] = {
      {"a list of 3 MB", 20, true},
      {"a list past the bound", 180, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString key = "zyrk-test-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
    SingleInstance primary(key);
    ASSERT_EQ(primary.start({"prog"}), SingleInstance::Role::Primary);
    QSignalSpy received(&primary, &SingleInstance::argumentsReceived);

    QStringList arguments{"prog"};
    // Half the padding goes before the links and half after. In UTF-8 я takes two bytes and x one,
    // so 20 arguments make 10 * 200000 + 10 * 100000 = 3 MB, and 180 make 27 MB.
    for (int i = 0; i < c.padding / 2; ++i) arguments << QString(100000, QChar(u'я'));
    arguments << "drakvelzyrk://deck?first"
              << "drakvelzyrk://deck?second";
    for (int i = 0; i < c.padding / 2; ++i) arguments << QString(100000, 'x');
    auto second = QtConcurrent::run([key, arguments] {
      SingleInstance instance(key);
      return instance.start(arguments, 5000);
    });
    EXPECT_EQ(waitWhileServing(second), SingleInstance::Role::Secondary);
    ASSERT_EQ(received.count(), 1);
    const QStringList got = received.first().at(0).toStringList();
    // In the cut list the first link is still found behind 90 long arguments, while the second
    // link is dropped with the padding.
    EXPECT_EQ(got, c.whole ? arguments : QStringList({"prog", "drakvelzyrk://deck?first"}));
  }
}
