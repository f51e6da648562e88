#include "settings_service.h"

#include "cards/addons.h"
#include "common/js_json.h"
#include "stores/migrations.h"
#include "stores/settings_path.h"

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
                     resetStored();
                     if (auto relaunched = relaunch(); !relaunched) return done(std::unexpected(relaunched.error()));
                     done(true);
                   });
}

void SettingsService::resetStored() {
  stores.set(Store::Settings, core::resetSettingsKeepingStores(stores.data(Store::Settings)));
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
    // The file now names the folder; so does the cached document, which later settings writes
    // send whole, should the restart not happen.
    if (Json& settings = stores.edit(Store::Settings); settings.is_object())
      settings["settings_path"] = folder.toStdString();
    if (auto relaunched = system->Relaunch(); !relaunched) return done(std::unexpected(relaunched.error()));
    done(true);
  });
}

}  // namespace zyrk::app

namespace zyrk::app {

namespace {
constexpr char kOtherOptions[] = "other_options";

double numberOr(const core::Json& group, const char* key, double fallback) {
  const auto it = group.find(key);
  return it != group.end() && it->is_number() ? it->get<double>() : fallback;
}
}  // namespace

protocol::SettingsView SettingsService::view() const {
  const core::Json other = stores.group(kOtherOptions);
  protocol::SettingsView out;
  out.largeScreenshot = numberOr(other, "screenshot_size", 1) > 1;
  out.betterQuality = numberOr(other, "screenshot_quality", 98) > 98;
  out.allFilters = core::truthy(other.value("collection_all_filters", core::Json(false)));
  out.storesDir = paths.StoresDir.toStdString();
  if (cardData) {
    out.testing = cardData->GetTestingMode();
    for (const QString& file : cardData->ListAddons().value_or(QStringList())) {
      out.addons.push_back({file.toStdString(), core::addonDisplayName(file.toStdString())});
    }
  }
  return out;
}

bool SettingsService::setOption(const protocol::OtherOption& option, bool on) {
  core::Json other = stores.group(kOtherOptions);
  if (!other.is_object()) other = core::Json::object();
  const std::string& key = option.value;
  const core::Json value = key == "screenshot_size"      ? core::Json(on ? 2 : 1)
                           : key == "screenshot_quality" ? core::Json(on ? 100 : 95)
                                                         : core::Json(on);
  if (other.value(key, core::Json()) == value) return false;
  other[key] = value;
  stores.setSettingsGroup(kOtherOptions, other);
  return true;
}

void SettingsService::setTesting(bool on) {
  if (cardData) cardData->SetTestingMode(on);
}

void SettingsService::installAddon(protocol::Done<protocol::AddonChange> done) {
  if (!cardData || !dialogs) return done(protocol::AddonChange{});
  const protocol::OpenFileRequest request{.title = "Загрузить тестовое дополнение",
                                          .filters = {{"Архив ZIP", {"zip"}}}};
  services::CardData* data = cardData;
  dialogs->choosePath(protocol::write(request), [data, done](const QString& path) {
    if (path.isEmpty()) return done(protocol::AddonChange{});
    if (auto installed = data->installAddon(path); !installed) return done(std::unexpected(installed.error()));
    done(protocol::AddonChange{true, data->GetTestingMode()});
  });
}

void SettingsService::removeAddon(const std::string& file, protocol::Done<protocol::AddonChange> done) {
  if (!cardData || !dialogs) return done(protocol::AddonChange{});
  const QString name = QString::fromStdString(file);
  const QString message =
      "Уверен, что нужно удалить дополнение: «" + QString::fromStdString(core::addonDisplayName(file)) + "»?";
  services::CardData* data = cardData;
  dialogs->Confirm("Подтверди удаление", message, {"Отменить", "Да, удалить"}, [data, name, done](int choice) {
    if (choice != 1) return done(protocol::AddonChange{});
    const auto removed = data->RemoveAddon(name);
    if (!removed) return done(std::unexpected(removed.error()));
    done(protocol::AddonChange{*removed, *removed && data->GetTestingMode()});
  });
}

}  // namespace zyrk::app
