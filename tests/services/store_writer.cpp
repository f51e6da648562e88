// Writes the cards store over and over until killed: the crash-safety test's victim.
// Usage: store_writer USER_DATA_DIR
#include <QCoreApplication>
#include <cstdio>

#include "storage.h"

// The document of round n: its padding length depends on n, so a reader can tell a whole
// document from a torn one.
static QByteArray documentFor(long long n) {
  const qsizetype pad = 1000 + (n * 7919) % 100000;
  return "{\"cards\":{\"n\":" + QByteArray::number(n) + ",\"pad\":\"" + QByteArray(pad, 'x') + "\"}}";
}

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 2) return 2;
  zyrk::services::Paths paths;
  paths.UserData = paths.StoresDir = QString::fromLocal8Bit(argv[1]);
  zyrk::services::Storage storage(&paths);
  for (long long n = 0;; ++n) {
    if (!storage.SetStoreRaw("cards", documentFor(n))) return 1;
    if (n == 0) {
      std::puts("ready");
      std::fflush(stdout);
    }
  }
}
