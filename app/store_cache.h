#pragma once

#include <QObject>
#include <QThreadPool>
#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "common/js_json.h"
#include "storage.h"
#include "stores/migrations.h"
#include "stores/store_documents.h"

namespace zyrk::app {

// The four store documents as the program works with them. Every change writes the whole
// document, compact, in call order, on a writer thread of its own. Changes made while a write
// runs go to disk together in the next write (the latest document of each store holds them
// all), so a burst of edits costs a few syncs instead of one each. Writes are counted: a caller
// learns when the writes issued so far are on disk.
class StoreCache : public QObject {
  Q_OBJECT
 public:
  // A store's data changed (the member named like the store).
  using ValueListener = std::function<void(core::Store store, const core::Json& data)>;
  // A store was changed by someone else: the new collection, favourites and decks data, the
  // two that did not change being null.
  using RefreshListener =
      std::function<void(const core::Json& collection, const core::Json& featured, const core::Json& decks)>;
  // One option group of the settings changed.
  using GroupListener = std::function<void(const std::string& group, const core::Json& value)>;
  // A store could not be written: the store, in Russian words, and the error. The store's data
  // is back to what was last written, and the value and refresh listeners were told.
  using FailureListener = std::function<void(const std::string& what, const std::string& error)>;
  struct Listeners {
    ValueListener value;
    RefreshListener refresh;
    GroupListener group;
    FailureListener failed;
  };

  StoreCache(services::Storage* storage, core::MigrationContext context, QObject* parent = nullptr);
  ~StoreCache() override;

  void setListeners(Listeners listeners);

  // Reads every store in order, takes defaults for missing files, migrates, then writes back
  // what was migrated or missing. When any store fails nothing is written and the error names
  // the failure. Returns the four stores' data by name.
  std::expected<core::Json, core::Error> load();

  const core::Json& data(core::Store store) const;
  const core::Json& document(core::Store store) const { return documents[index(store)]; }
  void set(core::Store store, core::Json data);
  // The store's data to change in place; commit() writes it. Listeners are not told: the caller
  // raises the change it made.
  core::Json& edit(core::Store store);
  void commit(core::Store store);
  // Where an edit changed an array of a store's data: `removed` elements from `at` gave way to
  // `inserted` elements, as the document now holds them. Splices apply one after another.
  struct Splice {
    std::size_t at = 0, removed = 0, inserted = 0;
  };
  // commit() for an edit of a store through edit() that changed only these elements of the array
  // `member` of its data, besides any of its other (small) members: the write serialises those
  // elements alone and reuses the text of the rest, so that an edit of one deck among many
  // thousands costs what one deck does.
  void commitSplices(core::Store store, const std::string& member, const std::vector<Splice>& splices);
  // Writes a store changed through edit() and tells the listeners, as set() does.
  void publish(core::Store store);
  // One option group of the settings as stored; an empty object when it is missing or not an
  // object, so a hand-edited file of the wrong shape reads as the defaults.
  core::Json group(const std::string& name) const;
  // One option group of the settings; one write of the settings document, when it changed.
  void setSettingsGroup(const std::string& group, core::Json value);
  // Blocks until every queued write has been performed.
  void waitForWrites();
  // How many writes were issued so far; the number grows with every change.
  std::uint64_t writesIssued() const { return issued.load(); }
  // Runs fn on this object's thread once the first `count` writes have settled (reached the disk
  // or failed, a failure being reported to the failure listener first); at once when they have.
  void whenWritten(std::uint64_t count, std::function<void()> fn);
  // A store file changed on disk: read it anew and pass it on.
  void reload(const QString& storeName);

  static core::MigrationContext systemMigrationContext();

 private:
  static std::size_t index(core::Store store) { return static_cast<std::size_t>(store); }
  // One store's latest document waiting for the writer, and how many changes it holds.
  struct Queued {
    core::Store store;
    QByteArray text;
    int changes = 0;
  };
  struct Outcome {
    Queued write;
    std::string error;
  };
  // Writes the whole document; the element texts of the store are forgotten.
  void write(core::Store store);
  void enqueue(core::Store store, QByteArray text);
  // The text of each element of one array of a store's data as last written, for commitSplices();
  // not valid after any other change of the store.
  struct ElementTexts {
    std::string member;
    std::vector<std::string> items;
    bool valid = false;
  };
  // The document's text with the array `member` of its data joined from the element texts;
  // nothing when the document is not of that shape.
  std::optional<QByteArray> joinedText(core::Store store) const;
  // The writer thread's loop: writes what is queued until nothing is.
  void drain();
  void settled(const std::vector<Outcome>& outcomes, std::uint64_t upTo);
  void tellChanged(core::Store store);

  services::Storage* storage;
  core::MigrationContext context;
  std::array<core::Json, 4> documents;
  // What each store file holds as far as this program knows (empty: nothing was read or
  // written yet), and how many changes of it are not on disk yet; both kept on the GUI thread.
  std::array<QByteArray, 4> stored;
  std::array<int, 4> pending{};
  std::array<ElementTexts, 4> elementTexts;
  Listeners listeners;
  // Shared with the writer thread under queueMutex: the stores to write, in the order of their
  // first waiting change, and whether the writer is running.
  std::mutex queueMutex;
  std::vector<Queued> queue;
  bool draining = false;
  std::atomic<std::uint64_t> issued{0};
  // On this object's thread: how many writes have settled, and who waits for more.
  std::uint64_t settledCount = 0;
  std::multimap<std::uint64_t, std::function<void()>> waiting;
  QThreadPool writer;
};

}  // namespace zyrk::app
