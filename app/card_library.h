#pragma once

#include <QByteArray>
#include <expected>
#include <memory>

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

// Reads data.json and const.json through the configuration service and builds the library.
std::expected<std::shared_ptr<const CardLibrary>, core::Error> loadCardLibrary(const services::Config& config);

}  // namespace zyrk::app
