#pragma once

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "program.h"

namespace zyrk::fixtures {

// The host services in a fresh temporary user folder, with the program built on them the way
// main() builds it (the tests and the benchmarks use it). resources: the card database folder; deep links are recorded in links.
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
    paths.AddonsDir = paths.UserData + "/addons";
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

// Twenty cards of set 10 and the constants the deck tools read; false when a file could not be
// written.
[[nodiscard]] inline bool writeSmallCardDatabase(const QString& resources) {
  QDir().mkpath(resources);
  core::Json cards = core::Json::array();
  for (int n = 1; n <= 20; ++n) {
    cards.push_back({{"id", std::to_string(10000 + n)},
                     {"name", "Карта " + std::to_string(n)},
                     {"set_id", 10},
                     {"number", n},
                     {"cost", n % 5 + 1},
                     {"color", n % 2 ? 1 : 2},
                     {"rarity", n % 4 + 1},
                     {"type", 0},
                     {"alts", core::Json::array()}});
  }
  QFile data(resources + "/data.json");
  if (!data.open(QIODevice::WriteOnly) || data.write(QByteArray::fromStdString(cards.dump())) < 0) return false;
  data.close();
  QFile consts(resources + "/const.json");
  if (!consts.open(QIODevice::WriteOnly)) return false;
  const auto written = consts.write(R"({"sets":{"10":"А"},"sets_rotated":[],"rarities":{},"colors":{},"eliteness":{},"alternatives":{},
    "user_alternatives":[],"creature_types":{},"collection_counts":{},"orders":{},"art_suffix":{},"icons":{},
    "tag_colors":{},"tts_options":{"path":"https://t.example/","sets":{"10":"А"},
    "root_base":{"ObjectStates":[]},"deck_base":{},"card_base":{},"custom_view":{}}})");
  return written > 0;
}

}  // namespace zyrk::fixtures
