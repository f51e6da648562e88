#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <deque>
#include <optional>
#include <string>

#include "card_library.h"
#include "collection_service.h"
#include "deck_service.h"
#include "draft_service.h"
#include "net.h"
#include "protocol.h"
#include "shell/import_route.h"

namespace zyrk::app {

// The largest handed-over file whose bytes also go to the page's "file-drop" listeners; a larger
// one is announced by its name alone.
inline constexpr qint64 kMaxPageFileBytes = 1024 * 1024;
// The most files one hand-over (a drop, or a start of the program naming files) opens; the user
// is told that the rest were left.
inline constexpr qsizetype kMaxHandedFiles = 20;

// Input that reaches the program without a dialog: dropped or opened files, pasted text and
// deep links. Each goes to its importer; a new deck is put first, selected and opened, a
// limited file opens the limited screen ("import:open" tells the page where to go). An input
// that makes nothing is logged and the user told why; a deck that lost lines says how many.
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

  // Files handed over (absolute paths, in order). They wait as paths: one at a time is read,
  // sent to the page as "file-drop" and imported, and the next only once the page has taken it
  // (nextFile), so a hand-over of many large files never holds more than one of them.
  void handOver(const QStringList& paths);
  // The page took the file last sent to it.
  void nextFile();
  // The page is up (again): files wait no longer for it, nor for one it may have missed.
  void startFiles();

  // The deck site's secure address, from the first allowed deck host.
  static std::string deckSite();
  // Who takes invitation links to online rooms.
  void setInvitations(std::function<void(const std::string& link)> take) { invitations = std::move(take); }

 private:
  // Where an input came from, for the log: a file (or paste) or a link, named.
  struct Source {
    bool link = false;
    std::string what;
  };
  // The common tail: a deck code (code), a tabletop file (".json") or a deck text.
  void importDeck(const Source& source, const std::string& name, const std::string& text, bool code);
  void route(const Source& source, const core::import_route::Route& route);
  // A draft log opened or dropped: the limited screen shows its review.
  void openDraftLog(const Source& source, const std::string& name, const QByteArray& bytes);
  void opened(const core::DeckLists& lists, const std::string& fallbackName);
  // An input no importer took, with the reason: logged and shown.
  void refuse(const Source& source, const std::string& reason);
  void readNext();
  void handed(const QString& path, core::Result<QByteArray> bytes);

  DeckService& decks;
  CollectionService& collection;
  DraftService& draft;
  const CardLibrarySource& library;
  services::Net* net;
  protocol::EventSink& events;
  std::deque<QString> waiting;
  bool ready = false;    // the page is up and the card library loaded
  bool reading = false;  // a file is being read off the GUI thread
  bool sent = false;     // a file went to the page, which has not asked for the next yet
  std::function<void(const std::string& link)> invitations;
};

}  // namespace zyrk::app
