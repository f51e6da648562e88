#pragma once

#include "app_scheme.h"
#include "bridge.h"
#include "card_data.h"
#include "card_views.h"
#include "config.h"
#include "deck_session.h"
#include "dialogs.h"
#include "draft_session.h"
#include "local_storage.h"
#include "net.h"
#include "storage.h"
#include "store_cache.h"
#include "system.h"

namespace zyrk::host {

// What the bridge methods are served by; owned by the caller and alive as long as the bridge.
struct BridgeServices {
  const services::Paths* paths = nullptr;
  services::Config* config = nullptr;
  const app::CardLibrarySource* cardLibrary = nullptr;
  services::Storage* storage = nullptr;
  services::Dialogs* dialogs = nullptr;
  services::System* system = nullptr;
  services::CardData* cardData = nullptr;
  services::Net* net = nullptr;
  app::StoreCache* stores = nullptr;
  app::CardViews* views = nullptr;
  app::DeckSession* decks = nullptr;
  app::DraftSession* draft = nullptr;
  app::LocalStorage* localStorage = nullptr;
};

// Registers every method the page may call: the host services with their own names, and the
// app services that replace page-side logic.
void registerBridgeMethods(Bridge& bridge, const BridgeServices& services);

}  // namespace zyrk::host
