#pragma once

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <expected>
#include <memory>
#include <mutex>

#include "card_data.h"
#include "cards/card_constants.h"
#include "cards/card_record.h"
#include "config.h"

namespace zyrk::app {

// The card database as the program works with it: one record per printing, the constants, and
// both as the JSON the page receives. Immutable once built, so threads may share it.
struct CardLibrary {
  core::CardList cards;
  core::CardConstants constants;
  QByteArray cardsJson;   // the expanded records, an array
  QByteArray constsJson;  // the constants, in key order
};

// Parses the two files, expands the cards and prepares the page's copies. CPU work: run it off
// the GUI thread.
std::expected<std::shared_ptr<const CardLibrary>, core::Error> buildCardLibrary(const QByteArray& dataFile,
                                                                                const QByteArray& constFile);

using LibraryResult = std::expected<std::shared_ptr<const CardLibrary>, core::Error>;

// Parses the two files, expands the cards, in testing mode merges the addons (texts given) and
// prepares the page's copies. A failing addon merge is logged and the start goes on.
LibraryResult buildCardLibrary(const QByteArray& dataFile, const QByteArray& constFile,
                               const std::vector<QByteArray>& addons);

// Reads data.json and const.json through the configuration service and, in testing mode, the
// addons, and builds the library.
LibraryResult loadCardLibrary(const services::Config& config, services::CardData* cardData = nullptr);

// An addon file's name as the menu shows it.
std::string addonDisplayName(const QString& fileName);

// The card library as it stands now: built on a worker thread, built anew when the addons or
// testing mode change.
class CardLibrarySource {
 public:
  explicit CardLibrarySource(std::function<LibraryResult()> load) : load(std::move(load)) {}
  ~CardLibrarySource() { current().waitForFinished(); }
  void reload();
  QFuture<LibraryResult> current() const;
  // The library when its load has finished and worked; null while loading or after a failure.
  std::shared_ptr<const CardLibrary> loaded() const;
  // Runs then with the library once the load in progress has finished, on context's thread and
  // only while context lives; at once when it has. Never blocks.
  void whenLoaded(QObject* context, std::function<void(const LibraryResult&)> then) const;

 private:
  std::function<LibraryResult()> load;
  mutable std::mutex mu;
  QFuture<LibraryResult> future;
};

}  // namespace zyrk::app
