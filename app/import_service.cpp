#include "import_service.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "common/go_format.h"
#include "decks/deck_formats.h"
#include "log.h"
#include "room_address.h"
#include "shell/import_route.h"

namespace zyrk::app {

namespace route_of = core::import_route;

std::optional<QByteArray> readDroppedFile(const QString& path, qint64 limit) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || file.size() > limit || !file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.read(limit + 1);
  if (bytes.size() > limit || file.error() != QFile::NoError) return std::nullopt;
  return bytes;
}

ImportService::ImportService(DeckService& decks, CollectionService& collection, DraftService& draft,
                             const CardLibrarySource& library, services::Net* net, protocol::EventSink& events,
                             QObject* parent)
    : QObject(parent), decks(decks), collection(collection), draft(draft), library(library), net(net), events(events) {}

std::string ImportService::deckSite() {
  return services::deckSite().toStdString();
}

void ImportService::file(const std::string& name, const QByteArray& bytes) {
  switch (route_of::fileKind(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    case route_of::FileKind::Limited: {
      auto read = readLimitedFile(bytes);  // read once: a large file costs its parse
      if (!read) return events.raise(protocol::kNotice, read.error().message);
      // The limited screen opens first; the file's boosters follow 50 ms later.
      events.raise(protocol::kImportOpen, std::string("/app/draft"));
      draft.deliverLimited(std::move(*read));
      return;
    }
    case route_of::FileKind::Collection:
      collection.replaceFromText(bytes.toStdString(), [](std::expected<bool, core::Error>) {});
      return;
    case route_of::FileKind::Deck: return importDeck(name, bytes.toStdString());
    case route_of::FileKind::DraftLog: return openDraftLog(name, bytes);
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

void ImportService::handOver(const QStringList& paths) {
  waiting.insert(waiting.end(), paths.begin(), paths.begin() + std::min(paths.size(), kMaxHandedFiles));
  if (paths.size() > kMaxHandedFiles) {
    events.raise(protocol::kNotice,
                 core::textf("Открыты первые %d файлов: за один раз программа открывает не больше %d.",
                             static_cast<std::int64_t>(kMaxHandedFiles), static_cast<std::int64_t>(kMaxHandedFiles)));
  }
  readNext();
}

void ImportService::nextFile() {
  sent = false;
  readNext();
}

void ImportService::startFiles() {
  // A file sent while the page was loading did not reach it: it will not ask for the next.
  sent = false;
  library.whenLoaded(this, [this](const LibraryResult&) {
    ready = true;
    readNext();
  });
}

void ImportService::readNext() {
  if (!ready || reading || sent || waiting.empty()) return;
  const QString path = waiting.front();
  waiting.pop_front();
  reading = true;
  // Reading and encoding up to 64 MiB is left to a worker.
  QPointer<ImportService> self(this);
  (void)QtConcurrent::run([self, path] {
    std::optional<QByteArray> bytes = readDroppedFile(path);
    std::string base64 = bytes ? bytes->toBase64().toStdString() : std::string();
    QMetaObject::invokeMethod(self.data(),
                              [self, path, bytes = std::move(bytes), base64 = std::move(base64)]() mutable {
                                if (self) self->handed(path, std::move(bytes), std::move(base64));
                              });
  });
}

void ImportService::handed(const QString& path, std::optional<QByteArray> bytes, std::string base64) {
  reading = false;
  if (!bytes) return readNext();  // gone, unreadable or too large: the next one
  const std::string name = QFileInfo(path).fileName().toStdString();
  sent = true;
  events.raise(protocol::kFileDrop, protocol::FileDropPayload{name, std::move(base64)});
  file(name, *bytes);
}

void ImportService::openDraftLog(const std::string& name, const QByteArray& bytes) {
  const auto cards = library.loaded();
  if (!cards) return;
  auto review = draft.openLog(name, bytes, *cards);
  if (!review) return refuse(review.error());
  events.raise(protocol::kImportOpen, std::string("/app/draft"));
  events.raise(protocol::kDraftReview, *review);
}

void ImportService::paste(const std::string& text) {
  // A pasted invitation joins its room as a link would.
  if (const std::string trimmed = QString::fromStdString(text).trimmed().toStdString(); isInvitationLink(trimmed))
    return link(trimmed);
  route(route_of::pasteRoute(text, deckSite()));
}

void ImportService::link(const std::string& link) {
  if (link.empty()) return;
  if (isInvitationLink(link)) {
    if (invitations) invitations(link);
    return;
  }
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
      name.empty()
          ? core::readDeckCode(text.starts_with("--") ? core::unwrapScriptCode(text) : text, cards->constants.setIds())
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
