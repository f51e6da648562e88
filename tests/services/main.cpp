#include <gtest/gtest.h>

#include <QCoreApplication>

// The watcher and the bridge need an event loop.
int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
