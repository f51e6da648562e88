#include "import_service.h"

#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "common/go_format.h"
#include "decks/deck_formats.h"
#include "log.h"
#include "measured_file.h"
#include "room_address.h"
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
  const Source source{.link = false, .what = name};
  switch (route_of::fileKind(name, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    case route_of::FileKind::Limited: {
      auto read = readLimitedFile(bytes);  // read once: a large file costs its parse
      if (!read) return refuse(source, read.error().message);
      // The limited screen opens first; the file's boosters follow 50 ms later.
      events.raise(protocol::kImportOpen, std::string("/app/draft"));
      draft.deliverLimited(std::move(*read));
      return;
    }
    case route_of::FileKind::Collection:
      collection.replaceFromText(bytes.toStdString(), [](std::expected<bool, core::Error>) {});
      return;
    case route_of::FileKind::Deck: return importDeck(source, name, bytes.toStdString(), false);
    case route_of::FileKind::DraftLog: return openDraftLog(source, name, bytes);
    case route_of::FileKind::Picture: {
      const auto cards = library.loaded();
      if (!cards) return;
      QPointer<ImportService> self(this);
      decks.recognizePicture(bytes, cards, [self, name, source](std::optional<core::DeckLists> lists) {
        if (!self) return;
        if (!lists || lists->main.empty())
          return self->refuse(source, "на картинке «" + name + "» не найдено ни колоды, ни QR-кода колоды");
        self->opened(*lists, route_of::nameBeforeDot(name));
      });
      return;
    }
    case route_of::FileKind::Ignored: return refuse(source, "файлы вида «" + name + "» программа не открывает");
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
  const std::string name = QFileInfo(path).fileName().toStdString();
  // A kind the program does not open is not read at all.
  if (route_of::fileKind(name) == route_of::FileKind::Ignored) {
    if (QFileInfo(path).exists()) {
      refuse({.link = false, .what = name}, "файлы вида «" + name + "» программа не открывает");
    } else {
      refuse({.link = false, .what = name}, core::textf("файл «%s» не найден", name));
    }
    return readNext();
  }
  reading = true;
  // Reading up to the kind's limit is left to a worker.
  QPointer<ImportService> self(this);
  (void)QtConcurrent::run([self, path] {
    core::Result<QByteArray> bytes = services::readMeasuredFile(path);
    QMetaObject::invokeMethod(self.data(), [self, path, bytes = std::move(bytes)]() mutable {
      if (self) self->handed(path, std::move(bytes));
    });
  });
}

void ImportService::handed(const QString& path, core::Result<QByteArray> bytes) {
  reading = false;
  const std::string name = QFileInfo(path).fileName().toStdString();
  if (!bytes) {
    // Gone, unreadable or too large: said, and the next one.
    refuse({.link = false, .what = name}, bytes.error().message);
    return readNext();
  }
  // The page is told of the file and takes it before the next is read. The import happens here;
  // the page's own listeners get the bytes of a small file only, so that a large one never
  // travels to the page as text.
  sent = true;
  events.raise(protocol::kFileDrop,
               protocol::FileDropPayload{
                   name, bytes->size() <= kMaxPageFileBytes ? bytes->toBase64().toStdString() : std::string()});
  file(name, *bytes);
}

void ImportService::openDraftLog(const Source& source, const std::string& name, const QByteArray& bytes) {
  const auto cards = library.loaded();
  if (!cards) return;
  auto review = draft.openLog(name, bytes, *cards);
  if (!review) return refuse(source, review.error().message);
  events.raise(protocol::kImportOpen, std::string("/app/draft"));
  events.raise(protocol::kDraftReview, *review);
}

void ImportService::paste(const std::string& text) {
  // A pasted invitation joins its room as a link would.
  if (const std::string trimmed = QString::fromStdString(text).trimmed().toStdString(); isInvitationLink(trimmed))
    return link(trimmed);
  if (QString::fromStdString(text).trimmed().isEmpty()) return;
  route({.link = false, .what = "вставленный текст"}, route_of::pasteRoute(text, deckSite()));
}

void ImportService::link(const std::string& link) {
  if (link.empty()) return;
  if (isInvitationLink(link)) {
    if (invitations) invitations(link);
    return;
  }
  route({.link = true, .what = route_of::shortened(link)}, route_of::linkRoute(link, deckSite()));
}

void ImportService::route(const Source& source, const route_of::Route& found) {
  using Kind = route_of::Route::Kind;
  switch (found.kind) {
    case Kind::Nothing: return refuse(source, found.problem);
    case Kind::Import: return importDeck(source, found.name, found.text, false);
    case Kind::Code: return importDeck(source, found.name, found.text, true);
    case Kind::Download: break;
  }
  if (!net) return refuse(source, "колоды с сайта не скачиваются");
  QPointer<ImportService> self(this);
  net->DownloadDeck(QString::fromStdString(found.url),
                    [self, source, name = found.name](std::expected<QString, core::Error> text) {
                      if (!self) return;
                      if (!text) return self->refuse(source, "колода не скачалась: " + text.error().message);
                      self->importDeck(source, name, text->toStdString(), false);
                    });
}

void ImportService::importDeck(const Source& source, const std::string& name, const std::string& text, bool code) {
  const auto cards = library.loaded();
  if (!cards) return;
  core::Result<core::DeckLists> lists =
      code ? core::readDeckCode(text.starts_with("--") ? core::unwrapScriptCode(text) : text, cards->constants.setIds())
           : DeckService::readDeckFile(text, name.ends_with(".json"), *cards);
  if (!lists) return refuse(source, lists.error().message);
  if (lists->main.empty()) return refuse(source, core::import_route::emptyDeckReason(lists->unread, code));
  // A code's deck is named by its link; a file's by its title, else the name up to its dot.
  if (code) lists->name = name;
  opened(*lists, code ? std::string() : route_of::nameBeforeDot(name));
}

void ImportService::refuse(const Source& source, const std::string& reason) {
  // The log names what was read: a link as a link, anything else as a file.
  services::logError(source.link ? "Ошибка чтения ссылки" : "Ошибка чтения файла",
                     QString::fromStdString(source.what + ": " + reason));
  events.raise(protocol::kNotice, route_of::refusal(reason));
}

void ImportService::opened(const core::DeckLists& lists, const std::string& fallbackName) {
  decks.addImported(lists, fallbackName);
  events.raise(protocol::kImportOpen, std::string("/app/deckbuilder"));
  if (const auto notice = route_of::unreadNotice(lists.unread)) events.raise(protocol::kNotice, *notice);
}

}  // namespace zyrk::app
