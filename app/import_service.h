#pragma once

#include <QByteArray>
#include <QObject>
#include <string>

#include "card_library.h"
#include "collection_service.h"
#include "deck_service.h"
#include "draft_service.h"
#include "net.h"
#include "protocol.h"
#include "shell/import_route.h"

namespace zyrk::app {

// Input that reaches the program without a dialog: dropped or opened files, pasted text and
// deep links. Each goes to its importer; a new deck is put first, selected and opened, a
// limited file opens the limited screen ("import:open" tells the page where to go).
class ImportService : public QObject {
  Q_OBJECT
 public:
  ImportService(DeckService& decks, CollectionService& collection, DraftService& draft,
                const CardLibrarySource& library, services::Net* net, protocol::EventSink& events,
                QObject* parent = nullptr);

  void file(const std::string& name, const QByteArray& bytes);
  // Text pasted outside the page's fields.
  void paste(const std::string& text);
  void link(const std::string& link);
  // Files named on the command line wait until the page is ready to open what they hold.
  void holdForStart(const std::string& name, const QByteArray& bytes);
  void startFiles();

  // The deck site's secure address, from the first allowed deck host.
  static std::string deckSite();

 private:
  // The common tail: a deck code (no name), a tabletop file (".json") or a deck text.
  void importDeck(const std::string& name, const std::string& text);
  void route(const core::import_route::Route& route);
  void opened(const core::DeckLists& lists, const std::string& fallbackName);
  // An input no importer took, with the reason: logged and shown.
  void refuse(const core::Error& error);

  DeckService& decks;
  CollectionService& collection;
  DraftService& draft;
  const CardLibrarySource& library;
  services::Net* net;
  protocol::EventSink& events;
  std::vector<std::pair<std::string, QByteArray>> held;
};

}  // namespace zyrk::app
