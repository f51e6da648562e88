// The host services under their own names, the card library's summary and the stores.
#include <QtConcurrent/QtConcurrentRun>

#include "bridge_methods.h"

namespace zyrk::host {

namespace {

using core::Error;
using core::Json;
template <class T>
using Result = std::expected<T, Error>;

QString q(const std::string& text) {
  return QString::fromStdString(text);
}

Result<std::string> text(Result<QByteArray> bytes) {
  if (!bytes) return std::unexpected(bytes.error());
  return bytes->toStdString();
}

// A service's answer of a request in JSON as the record the page expects.
template <class T>
protocol::Done<Json> reading(protocol::Done<T> done) {
  return [done](Result<Json> answer) {
    if (!answer) return done(std::unexpected(answer.error()));
    auto value = protocol::read<T>(*answer);
    if (!value) return done(std::unexpected(core::errorf("ответ %s", value.error().message)));
    done(std::move(*value));
  };
}

}  // namespace

void registerHostServiceMethods(Bridge& bridge, app::Program& program) {
  const app::HostServices& host = program.host;
  services::Config* config = host.config;
  bridge.handle("Config", "GetBootstrap", [config]() -> Result<protocol::Bootstrap> {
    return protocol::read<protocol::Bootstrap>(config->GetBootstrap());
  });
  // The card files are read on the thread pool.
  bridge.handle("Config", "GetCardData", [config](protocol::Done<std::string> done) {
    (void)QtConcurrent::run([config, done] { done(text(config->GetCardData())); });
  });
  bridge.handle("Config", "GetCardConst", [config](protocol::Done<std::string> done) {
    (void)QtConcurrent::run([config, done] { done(text(config->GetCardConst())); });
  });
  // Resolves once the card library is built: its counts, or the loading error.
  bridge.handle("Cards", "Load", [&program](protocol::Done<protocol::CardsSummary> done) {
    program.cardLibrary.whenLoaded(&program.collection, [done](const app::LibraryResult& loaded) {
      if (!loaded) return done(std::unexpected(loaded.error()));
      done(protocol::CardsSummary{static_cast<std::int64_t>((*loaded)->cards.size()),
                                  static_cast<std::int64_t>((*loaded)->constants.sets().size())});
    });
  });

  // Store files as the host offers them: raw text, whole.
  services::Storage* storage = host.storage;
  bridge.handle("Storage", "GetStoreRaw",
                [storage](std::string store) { return text(storage->GetStoreRaw(q(store))); });
  bridge.handle("Storage", "SetStoreRaw", [storage](std::string store, std::string content) {
    return storage->SetStoreRaw(q(store), QByteArray::fromStdString(content));
  });
  bridge.handle("Storage", "StartWatching", [storage] { return storage->StartWatching(); });
  bridge.handle("Storage", "StopWatching", [storage] { storage->StopWatching(); });

  app::SettingsService& settings = program.settings;
  bridge.handle("Stores", "Load", [&settings] { return settings.load(); });
  bridge.handle("Stores", "Set",
                [&settings](std::string store, Json data) { return settings.set(store, std::move(data)); });
  bridge.handle("Settings", "SetGroup",
                [&settings](std::string group, Json value) { return settings.setGroup(group, std::move(value)); });
  bridge.handle("Settings", "Reset", [&settings](protocol::Done<bool> done) { settings.reset(done); });
  // The settings popup: every call answers with what it shows now.
  bridge.handle("Settings", "View", [&settings] { return settings.view(); });
  bridge.handle("Settings", "SetOption", [&settings](protocol::OtherOption option, bool on) {
    settings.setOption(option, on);
    return settings.view();
  });
  bridge.handle("Settings", "SetTesting", [&settings](bool on) { settings.setTesting(on); });
  bridge.handle("Settings", "InstallAddon",
                [&settings](protocol::Done<protocol::AddonChange> done) { settings.installAddon(std::move(done)); });
  bridge.handle("Settings", "RemoveAddon", [&settings](std::string file, protocol::Done<protocol::AddonChange> done) {
    settings.removeAddon(file, std::move(done));
  });
  bridge.handle("System", "Relaunch", [&settings] { return settings.relaunch(); });
  bridge.handle("System", "RelocateStores", [&settings](protocol::Done<bool> done) { settings.relocate(done); });

  services::Dialogs* dialogs = host.dialogs;
  bridge.handle("Dialogs", "Confirm",
                [dialogs](std::string title, std::string message, std::optional<std::vector<std::string>> labels,
                          protocol::Done<std::int64_t> done) {
                  QStringList names;
                  for (const std::string& label : labels.value_or(std::vector<std::string>{})) names << q(label);
                  dialogs->Confirm(q(title), q(message), names, [done](int choice) { done(choice); });
                });
  bridge.handle("Dialogs", "OpenFile",
                [dialogs](protocol::OpenFileRequest request, protocol::Done<std::optional<protocol::OpenedFile>> done) {
                  dialogs->OpenFile(protocol::write(request), reading(done));
                });
  bridge.handle("Dialogs", "SaveFile", [dialogs](protocol::SaveFileRequest request, protocol::Done<bool> done) {
    dialogs->SaveFile(protocol::write(request), reading(done));
  });

  services::System* system = host.system;
  bridge.handle("System", "CopyImagePNG", [system](std::string base64) { return system->CopyImagePNG(q(base64)); });
  bridge.handle("System", "PrintHTML", [system](std::string html) { return system->PrintHTML(q(html)); });
  bridge.handle("System", "OpenExternal", [system](std::string url) { return system->OpenExternal(q(url)); });
  bridge.handle("System", "OpenBackupsFolder", [system] { return system->OpenBackupsFolder(); });

  services::Net* net = host.net;
  bridge.handle("Net", "DownloadDeck", [net](std::string url, protocol::Done<std::string> done) {
    net->DownloadDeck(q(url), [done](Result<QString> text) {
      if (!text) return done(std::unexpected(text.error()));
      done(text->toStdString());
    });
  });

  services::CardData* cardData = host.cardData;
  bridge.handle("CardData", "GetTestingMode", [cardData] { return cardData->GetTestingMode(); });
  bridge.handle("CardData", "SetTestingMode", [cardData](bool on) { cardData->SetTestingMode(on); });
  bridge.handle("CardData", "ListAddons", [cardData]() -> Result<std::vector<std::string>> {
    auto names = cardData->ListAddons();
    if (!names) return std::unexpected(names.error());
    std::vector<std::string> list;
    for (const QString& name : *names) list.push_back(name.toStdString());
    return list;
  });
  bridge.handle("CardData", "GetAddonRaw",
                [cardData](std::string name) { return text(cardData->GetAddonRaw(q(name))); });
  bridge.handle("CardData", "RemoveAddon", [cardData](std::string name) { return cardData->RemoveAddon(q(name)); });
  bridge.handle("CardData", "InstallAddonFromZip", [cardData, dialogs](protocol::Done<bool> done) {
    const protocol::OpenFileRequest request{.title = "Загрузить тестовое дополнение",
                                            .filters = {{"Архив ZIP", {"zip"}}}};
    dialogs->choosePath(protocol::write(request), [cardData, done](const QString& path) {
      if (path.isEmpty()) return done(false);
      auto installed = cardData->installAddon(path);
      if (!installed) return done(std::unexpected(installed.error()));
      done(true);
    });
  });
}

}  // namespace zyrk::host
