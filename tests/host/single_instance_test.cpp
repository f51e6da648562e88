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
  return future.result();
}
}  // namespace

TEST(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningOne) {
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
  auto old = std::make_unique<SingleInstance>(key);
  ASSERT_EQ(old->start({"prog"}), SingleInstance::Role::Primary);
  QSignalSpy received(old.get(), &SingleInstance::argumentsReceived);

  qputenv(zyrk::services::kRelaunchedVariable, "1");
  QElapsedTimer timer;
  timer.start();
  auto relaunched = QtConcurrent::run([key] {
    SingleInstance instance(key);
    return instance.start({"prog"}, 5000);
  });
  // The old program keeps serving for a while, then quits.
  while (timer.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  old.reset();
  EXPECT_EQ(waitWhileServing(relaunched), SingleInstance::Role::Primary);
  EXPECT_GE(timer.elapsed(), 300);
  EXPECT_EQ(received.count(), 0);
  EXPECT_FALSE(qEnvironmentVariableIsSet(zyrk::services::kRelaunchedVariable));
}
