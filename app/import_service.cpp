#include "import_service.h"

#include "decks/deck_formats.h"
#include "log.h"
#include "shell/import_route.h"

namespace zyrk::app {

namespace route_of = core::import_route;

ImportService::ImportService(DeckService& decks, CollectionService& collection, DraftService& draft,
                             const CardLibrarySource& library, services::Net* net, protocol::EventSink& events,
                             QObject* parent)
    : QObject(parent), decks(decks), collection(collection), draft(draft), library(library), net(net), events(events) {}

std::string ImportService::deckSite() {
  return services::deckSite().toStdString();
}

void ImportService::file(const std::string& name, const QByteArray& bytes) {
  switch (route_of::fileKind(name)) {
    case route_of::FileKind::Limited: {
      if (auto read = readLimitedFile(bytes); !read) return events.raise(protocol::kNotice, read.error().message);
      // The limited screen opens first; the file's boosters follow 50 ms later.
      events.raise(protocol::kImportOpen, std::string("/app/draft"));
      draft.deliverFile(bytes);
      return;
    }
    case route_of::FileKind::Collection:
      collection.replaceFromText(bytes.toStdString(), [](std::expected<bool, core::Error>) {});
      return;
    case route_of::FileKind::Deck: return importDeck(name, bytes.toStdString());
    case route_of::FileKind::Picture: {
      const auto cards = library.loaded();
      if (!cards) return;
      QPointer<ImportService> self(this);
      decks.recognizePicture(bytes, cards, [self, name](std::optional<core::DeckLists> lists) {
        if (self && lists && !lists->main.empty()) self->opened(*lists, route_of::nameBeforeDot(name));
      });
      return;
    }
    case route_of::FileKind::Ignored: return;
  }
}

void ImportService::holdForStart(const std::string& name, const QByteArray& bytes) {
  held.emplace_back(name, bytes);
}

void ImportService::startFiles() {
  library.whenLoaded(this, [this, files = std::exchange(held, {})](const LibraryResult&) {
    for (const auto& [name, bytes] : files) file(name, bytes);
  });
}

void ImportService::paste(const std::string& text) {
  route(route_of::pasteRoute(text, deckSite()));
}

void ImportService::link(const std::string& link) {
  if (link.empty()) return;
  const auto found = route_of::linkRoute(link, deckSite());
  if (found.kind == route_of::Route::Kind::Nothing) {
    services::logError("Ошибка чтения файла", QString::fromStdString(link));
    return;
  }
  route(found);
}

void ImportService::route(const route_of::Route& found) {
  if (found.kind == route_of::Route::Kind::Import) return importDeck(found.name, found.text);
  if (found.kind != route_of::Route::Kind::Download || !net) return;
  QPointer<ImportService> self(this);
  net->DownloadDeck(QString::fromStdString(found.url),
                    [self, name = found.name](std::expected<QString, core::Error> text) {
                      if (!self) return;
                      if (!text) {
                        services::logError("Ошибка чтения файла", QString::fromStdString(text.error().message));
                        return;
                      }
                      self->importDeck(name, text->toStdString());
                    });
}

void ImportService::importDeck(const std::string& name, const std::string& text) {
  const auto cards = library.loaded();
  if (!cards) return;
  const core::Result<core::DeckLists> lists =
      name.empty() ? core::readDeckCode(text.starts_with("--") ? core::unwrapScriptCode(text) : text,
                                        cards->constants.setIds())
                   : DeckService::readDeckFile(text, name.ends_with(".json"), *cards);
  if (!lists) return refuse(lists.error());
  if (!lists->main.empty()) opened(*lists, route_of::nameBeforeDot(name));
}

void ImportService::refuse(const core::Error& error) {
  services::logError("Ошибка чтения файла", QString::fromStdString(error.message));
  events.raise(protocol::kNotice, error.message);
}

void ImportService::opened(const core::DeckLists& lists, const std::string& fallbackName) {
  decks.addImported(lists, fallbackName);
  events.raise(protocol::kImportOpen, std::string("/app/deckbuilder"));
}

}  // namespace zyrk::app
