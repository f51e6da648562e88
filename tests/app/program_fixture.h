#pragma once

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "program.h"

namespace zyrk::fixtures {

// The host services in a fresh temporary user folder, with the program built on them the way
// main() builds it. resources: the card database folder; deep links are recorded in links.
struct ProgramFixture {
  QTemporaryDir temp;
  services::Paths paths;
  QStringList links;
  services::DeepLinks deepLinks{[this](const QString& link) { links << link; }};
  std::unique_ptr<services::Config> config;
  std::unique_ptr<services::Storage> storage;
  std::unique_ptr<services::Dialogs> dialogs;
  std::unique_ptr<services::System> system;
  std::unique_ptr<services::CardData> cardData;
  services::Net net;
  std::unique_ptr<app::Program> program;

  ProgramFixture(app::protocol::EventSink& events, const QString& resources = {}) {
    paths.UserData = paths.StoresDir = temp.filePath("user");
    paths.Resources = resources.isEmpty() ? temp.filePath("resources") : resources;
    paths.ShippedCards = paths.Resources + "/cards";
    config = std::make_unique<services::Config>(&paths, "8.4.6", &deepLinks);
    storage = std::make_unique<services::Storage>(&paths);
    dialogs = std::make_unique<services::Dialogs>(&paths);
    system = std::make_unique<services::System>(&paths);
    cardData = std::make_unique<services::CardData>(&paths);
    program = std::make_unique<app::Program>(app::HostServices{.paths = &paths,
                                                               .config = config.get(),
                                                               .storage = storage.get(),
                                                               .dialogs = dialogs.get(),
                                                               .system = system.get(),
                                                               .cardData = cardData.get(),
                                                               .net = &net},
                                             events);
  }
};

}  // namespace zyrk::fixtures
