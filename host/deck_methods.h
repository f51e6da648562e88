#pragma once

#include <QByteArray>
#include <functional>
#include <optional>

#include "bridge_methods.h"
#include "decks/deck_formats.h"

namespace zyrk::host {

// Statistics, the tabletop export, the print page, deck images and the deal table.
void registerDeckToolMethods(Bridge& bridge, const BridgeServices& services);

// A deck picture read back: its cards by their pictures, else its QR code. Runs on the thread
// pool; done is called on the GUI thread, with nothing when neither way gave a deck.
void recognizeDeckPicture(const QByteArray& bytes, const BridgeServices& services,
                          std::function<void(std::optional<core::DeckLists>)> done);

// An imported deck ("Импорт") at the front of the deck list, selected.
void addImportedDeck(app::StoreCache* stores, app::DeckSession* session, const core::DeckLists& lists,
                     const std::string& fallbackName);

}  // namespace zyrk::host
