#include <QtGlobal>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <sodium.h>

#include <QApplication>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QtConcurrent/QtConcurrentRun>

#include "app_menu.h"
#include "app_scheme.h"
#include "backups.h"
#include "bridge.h"
#include "bridge_methods.h"
#include "card_data.h"
#include "card_library.h"
#include "card_views.h"
#include "config.h"
#include "deep_links.h"
#include "dialogs.h"
#include "file_drop.h"
#include "log.h"
#include "main_window.h"
#include "net.h"
#include "paths.h"
#include "single_instance.h"
#include "storage.h"
#include "store_cache.h"
#include "system.h"
#include "url_scheme.h"

using namespace zyrk;

namespace {

constexpr char kVersion[] = ZYRK_VERSION;

bool developmentMode() {
  return !qEnvironmentVariable("ZYRK_DEV_SERVER").isEmpty() || QString(kVersion) == "0.0.0-dev";
}

}  // namespace

int main(int argc, char* argv[]) {
  // The browser engine cannot sandbox itself when run by root.
#ifdef Q_OS_UNIX
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
#endif
  if (sodium_init() < 0) return 1;  // the random source of ids and keys
  host::registerAppScheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication application(argc, argv);
  QApplication::setApplicationName("Drakvel Zyrk");
  QApplication::setApplicationVersion(kVersion);
  QApplication::setQuitOnLastWindowClosed(true);

  // 1. Development mode. 2. Folders: nothing else happens when they cannot be resolved.
  const bool dev = developmentMode();
  auto resolved = services::NewPaths(dev);
  if (!resolved) {
    services::logError("папки не определены:", QString::fromStdString(resolved.error().message));
    return 1;
  }
  const services::Paths paths = *resolved;

  // One program per user: a second start hands its arguments over and ends.
  host::SingleInstance instance(host::SingleInstance::keyFor(paths.UserData));
  const QStringList arguments = QApplication::arguments();
  switch (instance.start(arguments)) {
    case host::SingleInstance::Role::Secondary: return 0;
    case host::SingleInstance::Role::Failed:
      services::logError("запуск второго экземпляра не удался:", instance.error());
      return 1;
    case host::SingleInstance::Role::Primary: break;
  }

  // 3. A backup of the stores before anything can change them.
  if (auto backedUp = services::CreateBackup(paths.StoresDir); !backedUp) {
    services::logError("бэкап не создан:", QString::fromStdString(backedUp.error().message));
  }

  // 4. Services, all sharing the same folders. The card database is read and expanded on a
  // worker thread while the window opens.
  auto* bridge = new host::Bridge(&application);
  services::Storage storage(&paths);
  services::DeepLinks deepLinks([bridge](const QString& link) { bridge->emitEvent("deeplink", link.toStdString()); });
  services::Config config(&paths, kVersion, &deepLinks);
  services::Dialogs dialogs(&paths);
  services::System system(&paths);
  services::CardData cardData(&paths);
  services::Net net;
  app::StoreCache stores(&storage, app::StoreCache::systemMigrationContext());
  app::DeckSession deckSession;
  app::DraftSession draftSession;
  app::LocalStorage localStorage(services::joinPath({paths.UserData, "local_storage.json"}));
  app::CardLibrarySource library([&config, &cardData] { return app::loadCardLibrary(config, &cardData); });
  library.reload();
  // The filter panels' shown cards follow the settings, the collection and the favourites.
  app::CardViews views(&library, &stores, [bridge](const std::string& group, const core::Json& shown) {
    bridge->emitEvent("cards:shown", core::Json{{"group", group}, {"shown", shown}});
  });
  stores.setListeners(
      [bridge, &views](core::Store store, const core::Json& data) {
        core::Json change = core::Json::object();
        change["store"] = core::storeName(store);
        change["data"] = data;
        bridge->emitEvent("store:value", change);
        if (store != core::Store::Decks) views.refresh();
      },
      [bridge](const core::Json& collection, const core::Json& featured, const core::Json& decks) {
        bridge->emitEvent("refresh", core::Json::array({collection, featured, decks}));
      });

  // 5. A deep link on the command line.
  deepLinks.Deliver(services::firstDeepLink(arguments.mid(1)));

  // 6. The URL scheme, unless in development mode.
  if (!dev) {
    if (auto claimed = services::ClaimURLScheme(services::kDeepLinkScheme, services::kDeepLinkDescription); !claimed) {
      services::logError("схема drakvelzyrk:// не закреплена:", QString::fromStdString(claimed.error().message));
    }
  }

  // 7. The page, card list and card pictures over app://.
  auto* scheme = new host::AppSchemeHandler(&paths, &library, &application);
  QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(host::kSchemeName, scheme);

  // 8. The bridge methods.
  host::registerBridgeMethods(*bridge, {.paths = &paths,
                                        .config = &config,
                                        .cardLibrary = &library,
                                        .storage = &storage,
                                        .dialogs = &dialogs,
                                        .system = &system,
                                        .cardData = &cardData,
                                        .net = &net,
                                        .stores = &stores,
                                        .views = &views,
                                        .decks = &deckSession,
                                        .draft = &draftSession,
                                        .localStorage = &localStorage});

  // 9-10. The application menu, rebuilt (and the card library reloaded) whenever addons or the
  // testing mode change; the menu is in place before the windows reload.
  QWebChannel channel;
  channel.registerObject("bridge", bridge);
  host::MainWindow window(&channel);
  host::AppMenu menu(&window, bridge, &cardData, &system, &dialogs, &stores);
  menu.Apply();
  cardData.OnChanged = [&library, &menu] {
    library.reload();
    menu.applyOnGuiThread();
  };

  // 11. Store files changed by someone else reach the page as "store:changed" and refresh it.
  QObject::connect(&storage, &services::Storage::storeChanged, &stores, [bridge, &stores](const QString& store) {
    bridge->emitEvent("store:changed", store.toStdString());
    stores.reload(store);
  });
  if (auto watching = storage.StartWatching(); !watching) {
    services::logError("наблюдение за файлами сторов не запущено:", QString::fromStdString(watching.error().message));
  }
  // 12. On the way out: stop watching, let pending writes finish.
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &storage, [&storage, &stores] {
    storage.StopWatching();
    stores.waitForWrites();
  });

  // 13. The main window (made with the menu above).
  QObject::connect(&instance, &host::SingleInstance::argumentsReceived, &window,
                   [&deepLinks, &window](const QStringList& received) {
                     deepLinks.Deliver(services::firstDeepLink(received));
                     window.bringToFront();
                   });
  // 14. Dropped files go to the page, one event a file.
  QObject::connect(window.view(), &host::AppView::filesDropped, bridge,
                   [bridge](const QStringList& paths) { host::deliverDroppedFiles(paths, bridge); });
  QObject::connect(window.view(), &host::AppView::fileDragChanged, bridge,
                   [bridge](bool active) { bridge->emitEvent("file-drag", active); });
  window.show();

  // 15. The event loop.
  const int status = application.exec();
  return status;
}
