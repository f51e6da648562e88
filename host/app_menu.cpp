/*
 * Builds the application menu of the main window and carries out what its entries ask for. Most
 * actions work directly on the services, while opening and resetting the settings are only raised
 * as menu events through the bridge. A built menu is a snapshot of the testing mode and the addon
 * list at that moment, so it holds until the next Apply. Actions that change the card data end by
 * reloading the page, and a failed service call is printed instead.
 */
#include "app_menu.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QWebEngineView>
#include <cstdio>

#include "card_library.h"
#include "main_window.h"
#include "settings_service.h"

namespace zyrk::host {

// The length passed on is that of the UTF-8 bytes, since a Cyrillic letter takes two of them.
// Flushing at once lets a program reading the output through a pipe see the line without delay.
void printFailure(const QString& message, const core::Error& error) {
  const QByteArray line = (message + ' ' + QString::fromStdString(error.message) + '\n').toUtf8();
  std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout);
  std::fflush(stdout);
}

AppMenu::AppMenu(MainWindow* window, Bridge* bridge, services::CardData* cardData, services::System* system,
                 services::Dialogs* dialogs, app::SettingsService* settings)
    : QObject(window),
      window(window),
      bridge(bridge),
      cardData(cardData),
      system(system),
      dialogs(dialogs),
      settings(settings) {}

// A blocking queued call to one's own thread would deadlock, hence the direct call there. From
// another thread the caller sleeps until Apply has returned, so the GUI thread must not be waiting
// for that caller meanwhile.
void AppMenu::applyOnGuiThread() {
  if (QThread::currentThread() == thread()) {
    Apply();
  } else {
    QMetaObject::invokeMethod(this, &AppMenu::Apply, Qt::BlockingQueuedConnection);
  }
}

void AppMenu::reloadAllWindows() {
  window->view()->reload();
}

void AppMenu::openDevTools() {
  // The window has no parent and nobody keeps the pointer; WA_DeleteOnClose is what frees it.
  auto* tools = new QWebEngineView;
  tools->setAttribute(Qt::WA_DeleteOnClose);
  tools->setWindowTitle("DevTools");
  tools->page()->setInspectedPage(window->view()->page());
  tools->resize(1000, 700);
  tools->show();
}

void AppMenu::removeAddon(const QString& fileName) {
  const QString display = QString::fromStdString(app::addonDisplayName(fileName));
  // The question shows the display name, but the removal needs the file name, which is captured by
  // value because the answer may come after the caller's string is gone.
  dialogs->Confirm("Подтверди удаление", QString("Уверен, что нужно удалить дополнение: «%1»?").arg(display),
                   {"Отменить", "Да, удалить"}, [this, fileName](int answer) {
                     // Answers count the buttons from 0, so 1 is "Да, удалить"; this check must
                     // follow the order of the list above.
                     if (answer != 1) return;
                     if (auto removed = cardData->RemoveAddon(fileName); !removed) {
                       printFailure("удаление аддона не удалось:", removed.error());
                       return;
                     }
                     reloadAllWindows();
                   });
}

void AppMenu::Apply() {
  auto* bar = new QMenuBar;
  bar->setStyleSheet("QMenuBar { background: #2a3140; color: #E0E3E7; }");
  QMenu* menu = bar->addMenu("Приложение");
  QAction* settings = menu->addAction("Настройки…", this,
                                      [this] { bridge->raise(app::protocol::kMenu, std::string("open-settings")); });
  settings->setShortcut(QKeySequence("Ctrl+,"));
  menu->addAction("Перезагрузить приложение", this, [this] { reloadAllWindows(); });
  menu->addAction("Открыть DevTools", this, [this] { openDevTools(); });
  menu->addSeparator();
  menu->addAction("Указать путь к настройкам", this, [this] {
    // The local QAction named settings hides the field, hence "this->". The callback captures
    // nothing, so it stays valid whenever the move ends.
    this->settings->relocate(QString(), [](std::expected<bool, core::Error> moved) {
      if (!moved) printFailure("перенос настроек не удался:", moved.error());
    });
  });
  menu->addAction("Посмотреть резервные копии", this, [this] {
    if (auto opened = system->OpenBackupsFolder(); !opened)
      printFailure("открытие бэкапов не удалось:", opened.error());
  });
  menu->addAction("Сбросить настройки", this,
                  [this] { bridge->raise(app::protocol::kMenu, std::string("reset-settings")); });
  menu->addSeparator();
  // Read once for both the check mark and the action, which sets the opposite of this value. The
  // menu therefore has to be rebuilt after a change, or a second click would set the same mode
  // again.
  const bool testing = cardData->GetTestingMode();
  QAction* testingMode = menu->addAction("Режим тестирования", this, [this, testing] {
    cardData->SetTestingMode(!testing);
    reloadAllWindows();
  });
  testingMode->setCheckable(true);
  testingMode->setChecked(testing);
  menu->addAction("Добавить тестовые данные…", this, [this] {
    core::Json request = core::Json::object();
    request["title"] = "Загрузить тестовое дополнение";
    request["filters"] =
        core::Json::array({core::Json{{"name", "Архив ZIP"}, {"extensions", core::Json::array({"zip"})}}});
    dialogs->choosePath(request, [this](const QString& path) {
      // An empty path means that no file was chosen, which is not reported as a failure.
      if (path.isEmpty()) return;
      if (auto installed = cardData->installAddon(path); !installed) {
        printFailure("установка аддона не удалась:", installed.error());
        return;
      }
      reloadAllWindows();
    });
  });
  // When the addons cannot be listed, only the removal entries are left out and the rest of the
  // menu is still built.
  if (auto addons = cardData->ListAddons()) {
    for (const QString& name : *addons) {
      const QString display = QString::fromStdString(app::addonDisplayName(name));
      menu->addAction("Удалить: " + display, this, [this, name] { removeAddon(name); });
    }
  }
  menu->addSeparator();
  menu->addAction("Выход", this, [] { QApplication::quit(); });
  window->setMenuBar(bar);  // the old bar is deleted later, so a running action finishes

  // Tests read the menu as built.
#ifdef ZYRK_TEST_HOOKS
  if (const QString dump = qEnvironmentVariable("ZYRK_TEST_MENU_DUMP"); !dump.isEmpty()) {
    core::Json entries = core::Json::array();
    for (QAction* action : menu->actions()) {
      core::Json entry = core::Json::object();
      entry["text"] = action->isSeparator() ? "-" : action->text().toStdString();
      entry["shortcut"] = action->shortcut().toString(QKeySequence::PortableText).toStdString();
      if (action->isCheckable()) entry["checked"] = action->isChecked();
      entries.push_back(entry);
    }
    // Truncate replaces the dump on each Apply, so the file describes the latest menu only.
    QFile file(dump);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::fromStdString(entries.dump()));
  }
#endif
}

}  // namespace zyrk::host
