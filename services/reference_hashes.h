#pragma once

#include <QString>
#include <vector>

#include "cards/card_constants.h"
#include "cards/card_record.h"
#include "decks/reference_table.h"

namespace zyrk::services {

// The base prints' picture files below the resources folder, with their size and time.
std::vector<core::PictureFile> cardPictureFiles(const QString& resources, const core::CardList& cards,
                                                const core::CardConstants& constants);

// Hashes every picture (its art region) into the reference table, sorted by card id.
std::vector<core::ReferenceHash> computeReferenceTable(const QString& resources,
                                                       const std::vector<core::PictureFile>& files);

// The table for the installed pictures: the one the build made ("picture_hashes.json" in the
// resources), else the user's cache, else computed anew and cached. CPU work: off the GUI thread.
std::vector<core::ReferenceHash> referenceHashes(const QString& resources, const QString& cacheFile,
                                                 const core::CardList& cards, const core::CardConstants& constants);

}  // namespace zyrk::services
