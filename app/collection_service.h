#pragma once

#include <QObject>
#include <string>

#include "card_library.h"
#include "dialogs.h"
#include "filters_service.h"
#include "protocol.h"
#include "store_cache.h"

namespace zyrk::app {

// A whole number typed into a count or price field: leading blanks, a sign and digits; 0 when
// there are no digits.
std::int64_t wholeNumber(const std::string& typed);

// The collection counts and prices, the favourites and the collection files. An edit that
// changes nothing writes nothing and tells nobody; one that does sends the page the touched
// entry, not the collection.
class CollectionService : public QObject {
  Q_OBJECT
 public:
  CollectionService(StoreCache& stores, FiltersService& filters, protocol::EventSink& events,
                    const CardLibrarySource& library, services::Dialogs* dialogs, QObject* parent = nullptr);

  bool addCopy(const std::string& id);
  bool removeCopy(const std::string& id);
  bool setTotal(const std::string& id, std::int64_t total);
  bool tickVariant(const std::string& id, const std::string& key);
  bool untickVariant(const std::string& id, const std::string& key);
  bool setVariantCount(const std::string& id, const std::string& key, std::int64_t count);
  bool setPrice(const std::string& id, std::int64_t price);
  bool setVariantPrice(const std::string& id, const std::string& key, std::int64_t price);
  bool toggleFavourite(const std::string& id);

  // Asked first; true when done.
  void clear(protocol::Done<bool> done);
  void clearFavourites(protocol::Done<bool> done);
  // A collection file chosen in the open dialog: replaces the collection (load), or adds to it
  // or takes away from it (sign +1 / -1). Read off the GUI thread.
  void load(protocol::Done<bool> done);
  void add(int sign, protocol::Done<bool> done);
  // A collection file's text dropped on the window replaces the collection after a question.
  void replaceFromText(const std::string& text, protocol::Done<bool> done);
  void save(protocol::Done<bool> done);
  void exportCsv(const CardLibrary& cards, protocol::Done<bool> done);
  void exportFavourites(const CardLibrary& cards, protocol::Done<bool> done);

 private:
  template <class Edit>
  bool editEntry(const std::string& id, Edit edit);
  void replace(core::Json collection);
  // The same, asking first when an empty collection would replace one that has cards.
  void replaceAsking(core::Json collection, protocol::Done<bool> done);
  void readFile(bool fresh, int sign, protocol::Done<bool> done);
  // A file the reader refused: logged, and the user is told why the collection stayed.
  void refuse(const core::Error& error);
  core::Json favourites() const;

  StoreCache& stores;
  FiltersService& filters;
  protocol::EventSink& events;
  const CardLibrarySource& library;
  services::Dialogs* dialogs;
  std::uint64_t generation = 0;  // counts the changes of the collection
};

}  // namespace zyrk::app
