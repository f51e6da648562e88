/*
 * Changes the user's collection and favourites, and moves collections between the store and files.
 * Single edits go through editEntry, which saves, tells the page and then the filters; whole
 * collections go through replace. Both raise the generation, by which a file read in the
 * background learns that its starting point is out of date. Files are read and counted on the
 * thread pool, while the stores are touched only in the callbacks outside it. Questions are
 * answered through callbacks, so an operation is over when done is called, not when its method
 * returns.
 */
#include "collection_service.h"

#include <QFile>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "collection/collection_files.h"
#include "collection/collection_ops.h"
#include "file_dialogs.h"
#include "log.h"
#include "measured_file.h"

namespace zyrk::app {

namespace ops = core::collection;
using core::Json;
using core::Store;

namespace {

std::vector<protocol::FileFilter> filter(const char* name, std::vector<std::string> extensions) {
  return {{name, std::move(extensions)}};
}

}  // namespace

std::int64_t wholeNumber(const std::string& typed) {
  return core::parseWhole(typed);
}

CollectionService::CollectionService(StoreCache& stores, FiltersService& filters, protocol::EventSink& events,
                                     const CardLibrarySource& library, services::Dialogs* dialogs, QObject* parent)
    : QObject(parent), stores(stores), filters(filters), events(events), library(library), dialogs(dialogs) {}

// The shared path of the count and price edits. The edit changes the stored collection in place
// and returns whether it changed anything; on false the commit, the event and the filter update
// are all skipped. An edit must therefore return true for every change it makes, or the change
// stays in memory unsaved and unannounced.
template <class Edit>
bool CollectionService::editEntry(const std::string& id, Edit edit) {
  Json& cards = stores.edit(Store::Cards);
  if (!cards.is_object()) cards = Json::object();
  if (!edit(cards)) return false;
  ++generation;
  stores.commit(Store::Cards);
  const auto entry = cards.find(id);
  // Looked up after the edit, which may have added or removed the entry; a removed one is sent as
  // null, so that the page can tell it is gone.
  events.raise(protocol::kCollectionChanged, {{{id, entry != cards.end() ? *entry : Json()}}});
  filters.collectionChanged(id);
  return true;
}

bool CollectionService::addCopy(const std::string& id) {
  return editEntry(id, [&](Json& c) { return ops::addCopy(c, id); });
}
bool CollectionService::removeCopy(const std::string& id) {
  return editEntry(id, [&](Json& c) { return ops::removeCopy(c, id); });
}
bool CollectionService::setTotal(const std::string& id, std::int64_t total) {
  return editEntry(id, [&](Json& c) { return ops::setTotal(c, id, total); });
}
bool CollectionService::tickVariant(const std::string& id, const std::string& key) {
  return editEntry(id, [&](Json& c) { return ops::tickVariant(c, id, key); });
}
bool CollectionService::untickVariant(const std::string& id, const std::string& key) {
  return editEntry(id, [&](Json& c) { return ops::untickVariant(c, id, key); });
}
bool CollectionService::setVariantCount(const std::string& id, const std::string& key, std::int64_t count) {
  return editEntry(id, [&](Json& c) { return ops::setVariantCount(c, id, key, count); });
}
bool CollectionService::setPrice(const std::string& id, std::int64_t price) {
  return editEntry(id, [&](Json& c) { return ops::setPrice(c, id, price); });
}
bool CollectionService::setVariantPrice(const std::string& id, const std::string& key, std::int64_t price) {
  return editEntry(id, [&](Json& c) { return ops::setVariantPrice(c, id, key, price); });
}

// Works on a copy and stores it whole. The generation stays as it is, because it guards the card
// counts and a file being read does not touch favourites.
bool CollectionService::toggleFavourite(const std::string& id) {
  Json featured = stores.data(Store::Featured);
  core::toggleFavourite(featured, id);
  stores.set(Store::Featured, std::move(featured));
  return true;
}

Json CollectionService::favourites() const {
  const Json& featured = stores.data(Store::Featured);
  const auto it = featured.is_object() ? featured.find("") : featured.end();
  return it != featured.end() && it->is_array() ? *it : Json::array();
}

void CollectionService::refuse(const core::Error& error) {
  services::logError("Ошибка чтения коллекции:", QString::fromStdString(error.message));
  events.raise(protocol::kNotice, error.message);
}

// Raising the generation here matters to an add still in progress: it then counts its file into
// this collection and does not bring back the one it started from.
void CollectionService::replace(Json collection) {
  ++generation;
  stores.set(Store::Cards, std::move(collection));
}

void CollectionService::clear(protocol::Done<bool> done) {
  dialogs->Confirm("Новая коллекция",
                   "Вы уверены, что хотите удалить текущую коллекцию?\nДанное действие очистит наличие карт для "
                   "всей коллекции, это действие необратимо. Не забудьте сохранить текущую коллекцию, если ещё "
                   "не сделали этого.",
                   {"Нет", "Да"}, [this, done](int choice) {
                     // The choice is the button's index: 1 is the second, the confirming one. Any
                     // other value leaves the collection alone and reports false.
                     if (choice == 1) replace(Json::object());
                     done(choice == 1);
                   });
}

void CollectionService::clearFavourites(protocol::Done<bool> done) {
  dialogs->Confirm("Очистить избранное",
                   "Вы уверены, что хотите очистить избранное коллекцию?\nДанное действие очистит выбор "
                   "избранных коллекции, это действие необратимо.",
                   {"Нет", "Да"}, [this, done](int choice) {
                     if (choice == 1) {
                       Json featured = stores.data(Store::Featured);
                       if (!featured.is_object()) featured = Json::object();
                       // Writes the list that favourites() reads; other members of the stored
                       // object are kept.
                       featured[""] = Json::array();
                       stores.set(Store::Featured, std::move(featured));
                     }
                     done(choice == 1);
                   });
}

void CollectionService::readFile(bool fresh, int sign, protocol::Done<bool> done) {
  const protocol::OpenFileRequest request{.title = "Открыть коллекцию",
                                          .filters = filter("Drakvel файлы", {"vlkc", "vlkd"})};
  dialogs->choosePath(protocol::write(request), [this, fresh, sign, done](const QString& path) {
    if (path.isEmpty()) return done(false);
    QPointer<CollectionService> self(this);
    // Remembered together with the base below, before the work leaves this thread; the two must
    // describe the same moment for the later comparison to mean anything.
    const std::uint64_t started = generation;
    // A copy, so the worker never reads the store while the user goes on editing. Loading starts
    // from nothing, adding or taking away from the present collection.
    Json base = fresh ? Json::object() : stores.data(Store::Cards);
    // Large files are read and counted on the thread pool; the GUI thread only takes the result.
    (void)QtConcurrent::run([self, path, base = std::move(base), sign, started, fresh, done]() mutable {
      // Measured against the limit of its kind before it is read.
      const core::Result<QByteArray> bytes = services::readMeasuredFile(path);
      if (!bytes) {
        QMetaObject::invokeMethod(self.data(), [self, error = bytes.error(), done] {
          if (self) self->refuse(core::Error{"Коллекция не загружена: " + error.message + "."});
          done(false);
        });
        return;
      }
      const std::string text = bytes->toStdString();
      Json collection = std::move(base);
      if (auto read = core::readCollectionFile(text, collection, sign); !read) {
        QMetaObject::invokeMethod(self.data(), [self, error = read.error(), done] {
          if (self) self->refuse(error);
          done(false);
        });
        return;
      }
      core::dropEmptyEntries(collection);
      if (!self) return;
      // Back to the service's thread, where the store may be read and replaced. The text travels
      // along in case it has to be counted again.
      QMetaObject::invokeMethod(self.data(),
                                [self, text, collection = std::move(collection), sign, started, fresh, done]() mutable {
                                  if (!self) return;
                                  // The collection changed while the file was read: count the file into the new one.
                                  if (!fresh && self->generation != started) {
                                    // Say a card had 2 copies and the file adds 1, so the worker
                                    // arrived at 3. If the user added a copy meanwhile, the store
                                    // holds 3 as well, and writing the worker's result would lose
                                    // that edit; counting the file into the present collection
                                    // gives 4. A load skips this, as it replaces whatever is
                                    // there.
                                    collection = self->stores.data(Store::Cards);
                                    (void)core::readCollectionText(text, collection, sign);  // read once already
                                    core::dropEmptyEntries(collection);
                                  }
                                  self->replaceAsking(std::move(collection), std::move(done));
                                });
    });
  });
}

void CollectionService::replaceAsking(Json collection, protocol::Done<bool> done) {
  const Json& now = stores.data(Store::Cards);
  // Asks only if the new collection is empty, the present one has entries and there is a dialog to
  // ask with; otherwise it replaces at once. Taking a file away can also leave nothing, and then
  // the same question comes up.
  if (!collection.empty() || !now.is_object() || now.empty() || !dialogs) {
    replace(std::move(collection));
    return done(true);
  }
  // A file whose lines add up to nothing would empty a collection that has cards.
  dialogs->Confirm("", "В файле коллекция без единой карты. Заменить ею текущую коллекцию?", {"Отмена", "Да, заменить"},
                   [this, collection = std::move(collection), done](int choice) mutable {
                     if (choice != 1) return done(false);
                     replace(std::move(collection));
                     done(true);
                   });
}

void CollectionService::load(protocol::Done<bool> done) {
  readFile(true, 1, std::move(done));
}

void CollectionService::add(int sign, protocol::Done<bool> done) {
  // Any negative sign takes away; zero and positive numbers add.
  readFile(false, sign < 0 ? -1 : 1, std::move(done));
}

void CollectionService::replaceFromText(const std::string& text, protocol::Done<bool> done) {
  // The text is parsed only after the user agrees, and into a separate object. If the reader
  // refuses it, the present collection has not been touched and the user sees the reason.
  dialogs->Confirm("", "Вы уверены, что хотите удалить текущую коллекцию и загрузить вместо неё новую?",
                   {"Отмена", "Да, заменить"}, [this, text, done](int choice) {
                     if (choice != 1) return done(false);
                     Json collection = Json::object();
                     if (auto read = core::readCollectionFile(text, collection, 1); !read) {
                       refuse(read.error());
                       return done(false);
                     }
                     replace(std::move(collection));
                     done(true);
                   });
}

void CollectionService::save(protocol::Done<bool> done) {
  // The content is written out before saveFile is called, so it is the collection as it stood at
  // the command; edits made while the dialog is open are not in the file. The exports below work
  // the same way.
  saveFile(dialogs,
           {.title = "Сохранить коллекцию",
            .suggestedName = "my-collection.vlkc",
            .content = core::writeCollectionText(stores.data(Store::Cards)),
            .filters = filter("Drakvel файлы", {"vlkc"})},
           std::move(done));
}

void CollectionService::exportCsv(const CardLibrary& cards, protocol::Done<bool> done) {
  saveFile(dialogs,
           {.title = "Сохранить коллекцию",
            .suggestedName = "my-collection.csv",
            .content = core::writeCollectionCsv(stores.data(Store::Cards), cards.cards, cards.constants),
            .filters = filter("Файлы CSV", {"csv"})},
           std::move(done));
}

void CollectionService::exportFavourites(const CardLibrary& cards, protocol::Done<bool> done) {
  // Checked before any dialog, so an empty list ends with false and no file is offered.
  const Json list = favourites();
  if (list.empty()) return done(false);  // nothing at all happens
  saveFile(dialogs,
           {.title = "Экспортировать коллекцию",
            .suggestedName = "my-collection.txt",
            .content = core::writeFavouritesList(stores.data(Store::Cards), list, cards.cards),
            .filters = filter("Файл коллекции", {"txt"}),
            .buttonLabel = "Экспортировать"},
           std::move(done));
}

}  // namespace zyrk::app
