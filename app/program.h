#pragma once

#include "card_data.h"
#include "card_library.h"
#include "collection_service.h"
#include "config.h"
#include "deal_service.h"
#include "deck_service.h"
#include "dialogs.h"
#include "draft_service.h"
#include "filters_service.h"
#include "import_service.h"
#include "local_storage.h"
#include "net.h"
#include "online_service.h"
#include "paths.h"
#include "protocol.h"
#include "scanner_service.h"
#include "update_service.h"
#include "settings_service.h"
#include "storage.h"
#include "store_cache.h"
#include "system.h"

namespace zyrk::app {

// The host services the program is built on; owned by the caller and alive as long as it.
struct HostServices {
  const services::Paths* paths = nullptr;
  services::Config* config = nullptr;
  services::Storage* storage = nullptr;
  services::Dialogs* dialogs = nullptr;
  services::System* system = nullptr;
  services::CardData* cardData = nullptr;
  services::Net* net = nullptr;
};

// The composition root: every app service, built once from the host services and wired to
// each other and to the page's events. main() and the tests build it the same way.
class Program {
 public:
  Program(HostServices host, protocol::EventSink& events,
          core::MigrationContext migrations = StoreCache::systemMigrationContext());
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  HostServices host;
  protocol::EventSink& events;
  StoreCache stores;
  CardLibrarySource cardLibrary;
  LocalStorage local;
  FiltersService filters;
  CollectionService collection;
  DeckService decks;
  DealService deal;
  DraftService draft;
  OnlineService online;
  SettingsService settings;
  ImportService imports;
  ScannerService scanner;
  UpdateService updates;
};

}  // namespace zyrk::app
