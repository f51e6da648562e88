#include "settings_service.h"

#include "stores/migrations.h"

namespace zyrk::app {

using core::Json;
using core::Store;

std::expected<protocol::StoresData, core::Error> SettingsService::load() {
  auto loaded = stores.load();
  if (!loaded) return std::unexpected(loaded.error());
  return protocol::StoresData{(*loaded)["settings"], (*loaded)["cards"], (*loaded)["decks"], (*loaded)["featured"]};
}

std::expected<void, core::Error> SettingsService::set(const std::string& name, Json data) {
  const auto store = core::storeFromName(name);
  if (!store) return std::unexpected(core::errorf("неизвестный стор: %q", name));
  stores.set(*store, std::move(data));
  return {};
}

std::expected<void, core::Error> SettingsService::setGroup(const std::string& group, Json value) {
  if (group.empty()) return std::unexpected(core::errorf("группа настроек не указана"));
  stores.setSettingsGroup(group, std::move(value));
  return {};
}

void SettingsService::reset(protocol::Done<bool> done) {
  dialogs->Confirm("Подтверди сброс настроек",
                   "Уверен, что нужно сбросить настройки? (Колоды и коллекция не пострадает)",
                   {"Отменить", "Да, сбросить"}, [this, done](int choice) {
                     if (choice != 1) return done(false);
                     stores.set(Store::Settings, core::resetSettings(stores.data(Store::Settings)));
                     if (auto relaunched = relaunch(); !relaunched) return done(std::unexpected(relaunched.error()));
                     done(true);
                   });
}

std::expected<void, core::Error> SettingsService::relaunch() {
  stores.waitForWrites();
  return system->Relaunch();
}

void SettingsService::relocate(const QString& startFolder, protocol::Done<bool> done) {
  dialogs->ChooseFolder("Выберите папку", startFolder, [this, done](const QString& folder) {
    if (folder.isEmpty()) return done(false);
    stores.waitForWrites();
    if (auto moved = system->relocateStoresTo(folder); !moved) return done(std::unexpected(moved.error()));
    if (auto relaunched = system->Relaunch(); !relaunched) return done(std::unexpected(relaunched.error()));
    done(true);
  });
}

}  // namespace zyrk::app
