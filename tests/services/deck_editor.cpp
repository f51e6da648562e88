// Adds cards to the first deck through the bridge until killed, the way the page does, and prints
// the id of every card whose call was answered: the kill test's victim.
// Usage: deck_editor USER_DATA_DIR CALLS_IN_FLIGHT
// Prints "ready" once the stores are loaded and waits for a line on standard input before it
// starts; then one line per answered Decks.AddCard, the card id it added.
#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "bridge.h"
#include "program.h"

using namespace zyrk;

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 3) return 2;
  const int inFlight = std::max(1, std::atoi(argv[2]));
  services::Paths paths;
  paths.UserData = paths.StoresDir = QString::fromLocal8Bit(argv[1]);
  paths.Resources = paths.UserData + "/no-resources";
  paths.AddonsDir = paths.UserData + "/addons";
  services::DeepLinks links([](const QString&) {});
  services::Config config(&paths, "8.4.6", &links);
  services::Storage storage(&paths);
  services::Dialogs dialogs(&paths);
  services::System system(&paths);
  services::CardData cardData(&paths);
  services::Net net;
  host::Bridge bridge;
  app::Program program({.paths = &paths,
                        .config = &config,
                        .storage = &storage,
                        .dialogs = &dialogs,
                        .system = &system,
                        .cardData = &cardData,
                        .net = &net},
                       bridge);
  // The one method used, registered as the program registers it (the whole host would cost this
  // short-lived process its start-up time in libraries).
  bridge.answerAfterWrites(program.stores);
  bridge.handle("Decks", "AddCard", [&program](app::DeckService::Position deck, std::string id) {
    return program.decks.addCard(deck, id);
  });
  if (!program.settings.load()) return 1;
  if (program.stores.data(core::Store::Decks)["decks"].empty()) program.decks.createAndSelect();
  program.stores.waitForWrites();
  std::puts("ready");
  std::fflush(stdout);
  std::string go;
  if (!std::getline(std::cin, go)) return 1;

  // Card ids unique to this process, so the test can tell which answered adds reached the file.
  const QByteArray prefix = "p" + QByteArray::number(QCoreApplication::applicationPid()) + "-";
  long long next = 0;
  const auto send = [&] {
    const QString id = QString::fromLatin1(prefix + QByteArray::number(next++));
    bridge.call("Decks", "AddCard", "[0,\"" + id + "\"]", id);
  };
  QObject::connect(&bridge, &host::Bridge::reply, [&](const QString& callId, bool ok, const QString& payload) {
    if (!ok || payload != "true") {
      std::fprintf(stderr, "call %s failed: %s\n", qPrintable(callId), qPrintable(payload));
      QCoreApplication::exit(1);
      return;
    }
    std::printf("%s\n", qPrintable(callId));
    std::fflush(stdout);
    send();
  });
  for (int i = 0; i < inFlight; ++i) send();
  return application.exec();
}
