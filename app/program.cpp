#include "program.h"

#include "log.h"
#include "stores/migrations.h"

namespace zyrk::app {

using core::Json;
using core::Store;

Program::Program(HostServices host, protocol::EventSink& events, core::MigrationContext migrations)
    : host(host),
      events(events),
      stores(host.storage, std::move(migrations)),
      cardLibrary([config = host.config, cardData = host.cardData] { return loadCardLibrary(*config, cardData); }),
      local(services::joinPath({host.paths->UserData, "local_storage.json"})),
      filters(cardLibrary, stores, events),
      collection(stores, filters, events, cardLibrary, host.dialogs),
      decks(stores, events, cardLibrary, *host.paths, host.dialogs, host.system),
      deal(stores, decks),
      draft(stores, decks, events, host.dialogs, host.cardData),
      online(stores, local, draft, cardLibrary, events, host.dialogs),
      settings(stores, *host.paths, host.dialogs, host.system, host.cardData),
      imports(decks, collection, draft, cardLibrary, host.net, events),
      scanner(local, decks, cardLibrary),
      updates(local, events) {
  draft.setRoom(&online);
  imports.setInvitations([this](const std::string& link) { online.acceptInvitation(link); });
  // The card database is read and expanded on a worker thread while the window opens.
  cardLibrary.reload();
  stores.setListeners({.value =
                           [this](Store store, const Json& data) {
                             this->events.raiseStoreValue(std::string(core::storeName(store)), data);
                             if (store != Store::Decks) filters.refresh(store == Store::Cards);
                           },
                       .refresh =
                           [this](const Json& collection, const Json& featured, const Json& decks) {
                             this->events.raise(protocol::kRefresh, {collection, featured, decks});
                           },
                       .group =
                           [this](const std::string& group, const Json& value) {
                             this->events.raise(protocol::kSettingsGroup, {group, value});
                             filters.groupChanged(group);
                           },
                       .failed =
                           [this](const std::string& what, const std::string& error) {
                             this->events.raise(protocol::kNotice, "Не удалось сохранить " + what + ": " + error +
                                                                       ". Показано то, что записано на диске.");
                           }});
  decks.setNotifier([this](const std::string& message) { this->events.raise(protocol::kNotice, message); });
  // Store files changed by someone else reach the page as "store:changed" and refresh it.
  QObject::connect(host.storage, &services::Storage::storeChanged, &collection, [this](const QString& store) {
    this->events.raise(protocol::kStoreChanged, store.toStdString());
    stores.reload(store);
  });
}

Program::~Program() {
  cardLibrary.current().waitForFinished();
  stores.waitForWrites();
}

}  // namespace zyrk::app
