#include <QtGlobal>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <sodium.h>

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <cstdio>
#include <optional>
#include <string_view>

#include "app_menu.h"
#include "app_scheme.h"
#include "backups.h"
#include "bridge.h"
#include "bridge_methods.h"
#include "card_data.h"
#include "config.h"
#include "deep_links.h"
#include "dialogs.h"
#include "file_drop.h"
#include "log.h"
#include "main_window.h"
#include "net.h"
#include "page_pdf.h"
#include "paths.h"
#include "program.h"
#include "qt_translations.h"
#include "rendering.h"
#include "single_instance.h"
#include "storage.h"
#include "system.h"
#include "url_scheme.h"

using namespace zyrk;

namespace {

constexpr char kVersion[] = ZYRK_VERSION;
// The desktop entry's id, also the name of the program's icon in the icon theme.
constexpr char kAppId[] = ZYRK_APP_ID;

constexpr char kHelp[] = R"(Использование: drakvel-zyrk [ССЫЛКА | ФАЙЛ...]
               drakvel-zyrk --help | --version

Drakvel Zyrk — компаньон карточной игры Drakvel: энциклопедия карт с поиском и
фильтрами, коллекция, конструктор колод со статистикой, тренировка раздачи, драфт
и силед с компьютерными соперниками или с друзьями по сети.

У пользователя работает одна копия программы: повторный запуск передаёт свои
аргументы уже открытой программе, поднимает её окно и завершается.

Аргументы:
  drakvelzyrk://…     ссылка, например на колоду (drakvelzyrk://deck?…):
                      открывается в программе; из нескольких ссылок берётся первая
  ФАЙЛ                файл колоды или коллекции: открывается, как перетащенный
                      в окно; за один запуск открываются первые 20 файлов

Параметры:
  -h, --help          показать эту справку и выйти
  -v, --version       показать версию и выйти

Файлы:
  ~/.config/drakvency-next/
                      данные пользователя ($XDG_CONFIG_HOME/drakvency-next):
                      user_settings.json, user_cards.json, user_decks.json,
                      featured.json, дополнения (addons/) и backups/ с двадцатью
                      последними резервными копиями, сделанными при запуске
  <папка программы>/resources/
                      база карт: данные карт, константы игры, картинки карт
                      и рубашки (из пакета — /usr/lib/drakvel-zyrk/resources/)

Переменные окружения:
  ZYRK_DEV_SERVER     если задана, режим разработки: база карт читается из
                      ../resources относительно рабочей папки, обработчик ссылок
                      drakvelzyrk:// не регистрируется
  XDG_CONFIG_HOME     папка, в которой лежит drakvency-next (по умолчанию ~/.config)
)";

// --help and --version are answered on standard output without a window, so they work with no
// display; nullopt when the program is to start.
std::optional<int> answerCommandLine(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(kHelp, stdout);
    } else if (argument == "--version" || argument == "-v") {
      std::printf("drakvel-zyrk %s\n", kVersion);
    } else {
      continue;
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  return std::nullopt;
}

bool developmentMode() {
  return !qEnvironmentVariable("ZYRK_DEV_SERVER").isEmpty() || QString(kVersion) == "0.0.0-dev";
}

}  // namespace

int main(int argc, char* argv[]) {
  if (const std::optional<int> answered = answerCommandLine(argc, argv)) {
    return *answered;
  }
  // The browser engine cannot sandbox itself when run by root.
#ifdef Q_OS_UNIX
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  }
#endif
  if (sodium_init() < 0) return 1;  // the random source of ids and keys
  host::registerAppScheme();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The page's own controls (dates, spin buttons, dialogs) speak Russian whatever the system's
  // language; the browser engine takes its language from the default locale.
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  QApplication application(argc, argv);
  // Before the first window: software OpenGL makes way for Qt's own software painting.
  services::logLine("Отрисовка окна: " + host::chooseSceneRenderer());
  host::installQtTranslations();
  QApplication::setApplicationName("Drakvel Zyrk");
  QApplication::setApplicationVersion(kVersion);
  // The desktop pairs the window with the installed menu entry and its icon.
  QApplication::setDesktopFileName(kAppId);
  QApplication::setWindowIcon(QIcon::fromTheme(kAppId));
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
  const QStringList arguments = host::withAbsoluteFiles(QApplication::arguments());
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

  // 4. Services, all sharing the same folders, and the program's app services on them.
  auto* bridge = new host::Bridge(&application);
  services::Storage storage(&paths);
  services::DeepLinks deepLinks(
      [bridge](const QString& link) { bridge->raise(app::protocol::kDeepLink, link.toStdString()); });
  services::Config config(&paths, kVersion, &deepLinks);
  services::Dialogs dialogs(&paths);
  services::System system(&paths);
  services::CardData cardData(&paths);
  services::Net net(services::allowedDeckHosts(), services::testDeckAuthorities());
  app::Program program({.paths = &paths,
                        .config = &config,
                        .storage = &storage,
                        .dialogs = &dialogs,
                        .system = &system,
                        .cardData = &cardData,
                        .net = &net},
                       *bridge);
  // Printing without a browser: the deck list as a PDF made by the browser engine.
  program.decks.setPdfMaker(host::makePagePdf);

  // 5. A deep link on the command line; files named there wait for the page to ask for them.
  deepLinks.Deliver(services::firstDeepLink(arguments.mid(1)));
  if (const QStringList files = host::namedFiles(arguments); !files.isEmpty()) program.imports.handOver(files);

  // 6. The URL scheme, unless in development mode.
  if (!dev) {
    if (auto claimed = services::ClaimURLScheme(services::kDeepLinkScheme, services::kDeepLinkDescription); !claimed) {
      services::logError("схема drakvelzyrk:// не закреплена:", QString::fromStdString(claimed.error().message));
    }
  }

  // 7. The page, card list and card pictures over app://.
  // Card pictures scaled for the grids are kept in the user's cache folder;
  // ZYRK_WHOLE_CARD_PICTURES=1 serves every picture whole (to compare, or to rule the cache out).
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  const bool whole = cache.isEmpty() || qEnvironmentVariable("ZYRK_WHOLE_CARD_PICTURES") == "1";
  auto* scheme = new host::AppSchemeHandler(&paths, &program.cardLibrary, whole ? QString() : cache + "/card-pictures",
                                            &application);
  QWebEngineProfile::defaultProfile()->installUrlSchemeHandler(host::kSchemeName, scheme);

  // 8. The bridge methods.
  host::registerBridgeMethods(*bridge, program);

  // 9-10. The application menu, rebuilt (and the card library reloaded) whenever addons or the
  // testing mode change; the menu is in place before the windows reload.
  QWebChannel channel;
  channel.registerObject("bridge", bridge);
  host::MainWindow window(&channel);
  host::AppMenu menu(&window, bridge, &cardData, &system, &dialogs, &program.settings);
  menu.Apply();
  cardData.OnChanged = [&program, &menu] {
    program.cardLibrary.reload();
    menu.applyOnGuiThread();
  };

  // 11. Store files changed by someone else reach the page (the program listens).
  if (auto watching = storage.StartWatching(); !watching) {
    services::logError("наблюдение за файлами сторов не запущено:", QString::fromStdString(watching.error().message));
  }
  // 12. On the way out: stop watching, let pending writes finish.
  QObject::connect(&application, &QCoreApplication::aboutToQuit, &storage, [&storage, &program] {
    storage.StopWatching();
    program.stores.waitForWrites();
  });

  // 13. The main window (made with the menu above).
  QObject::connect(&instance, &host::SingleInstance::argumentsReceived, &window,
                   [&deepLinks, &window, bridge, &program](const QStringList& received) {
                     deepLinks.Deliver(services::firstDeepLink(received));
                     if (const QStringList files = host::namedFiles(received); !files.isEmpty()) {
                       host::deliverDroppedFiles(files, &program.imports);
                     }
                     window.bringToFront();
                   });
  // 14. Dropped files go to the importer, which hands them to the page one at a time.
  QObject::connect(window.view(), &host::AppView::filesDropped, bridge,
                   [&program](const QStringList& paths) { host::deliverDroppedFiles(paths, &program.imports); });
  QObject::connect(window.view(), &host::AppView::fileDragChanged, bridge,
                   [bridge](bool active) { bridge->raise(app::protocol::kFileDrag, active); });
  window.show();
  program.updates.start(kVersion, QWebEngineProfile::defaultProfile()->httpUserAgent().toStdString());

  // 15. The event loop.
  const int status = application.exec();
  // 16. On the way out, in order. The browser engine still hands requests to the app:// handler
  // while it shuts down, after the folders and services below are gone: the handler goes first
  // (it waits for the pictures being scaled). The page and its view go while the application is
  // whole, with what they leave for deferred deletion: torn down by the application itself, the
  // engine's GL context crashed in the driver now and then. Work still running on the shared pool
  // reads services that end with this function.
  QWebEngineProfile::defaultProfile()->removeUrlSchemeHandler(scheme);
  delete scheme;
  window.releaseView();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QThreadPool::globalInstance()->waitForDone();
  return status;
}
