#include "bridge_methods.h"

#include <QtConcurrent/QtConcurrentRun>

#include "app_menu.h"
#include "common/go_format.h"

namespace zyrk::host {

namespace {

using Reply = Bridge::Reply;

// Runs fn on the thread pool and answers with its value, or its error's message.
template <class Fn>
void replyFromPool(Fn fn, Reply reply) {
  (void)QtConcurrent::run([fn = std::move(fn), reply = std::move(reply)] {
    auto result = fn();
    if (!result) {
      reply(false, result.error().message);
      return;
    }
    reply(true, *result);
  });
}

std::expected<core::Json, core::Error> asText(std::expected<QByteArray, core::Error> bytes) {
  if (!bytes) return std::unexpected(bytes.error());
  return core::Json(bytes->toStdString());
}

std::expected<core::Json, core::Error> nothing(std::expected<void, core::Error> done) {
  if (!done) return std::unexpected(done.error());
  return core::Json();
}

// The argument at index as text; JSON null or a missing argument reads as "".
QString textArg(const core::Json& args, std::size_t index) {
  if (index >= args.size() || !args[index].is_string()) return {};
  return QString::fromStdString(args[index].get<std::string>());
}

void answer(const Reply& reply, std::expected<core::Json, core::Error> result) {
  if (result) {
    reply(true, *result);
  } else {
    reply(false, result.error().message);
  }
}

std::expected<core::Store, core::Error> storeArg(const core::Json& args) {
  const std::string name = textArg(args, 0).toStdString();
  const auto store = core::storeFromName(name);
  if (!store) return std::unexpected(core::errorf("неизвестный стор: %q", name));
  return *store;
}

}  // namespace

void registerBridgeMethods(Bridge& bridge, const BridgeServices& services) {
  services::Config* config = services.config;
  bridge.add("Config", "GetBootstrap",
             [config](const core::Json&, Reply reply) { reply(true, config->GetBootstrap()); });
  bridge.add("Config", "GetCardData", [config](const core::Json&, Reply reply) {
    replyFromPool([config] { return asText(config->GetCardData()); }, std::move(reply));
  });
  bridge.add("Config", "GetCardConst", [config](const core::Json&, Reply reply) {
    replyFromPool([config] { return asText(config->GetCardConst()); }, std::move(reply));
  });
  // Resolves once the card library is built: its counts, or the loading error.
  bridge.add("Cards", "Load", [source = services.library](const core::Json&, Reply reply) {
    replyFromPool(
        [library = source->current()]() -> std::expected<core::Json, core::Error> {
          const auto& result = library.result();
          if (!result) return std::unexpected(result.error());
          core::Json summary = core::Json::object();
          summary["records"] = (*result)->cards.size();
          summary["sets"] = (*result)->constants.sets().size();
          return summary;
        },
        std::move(reply));
  });

  // Store files as the host offers them: raw text, whole.
  services::Storage* storage = services.storage;
  if (storage) {
    bridge.add("Storage", "GetStoreRaw", [storage](const core::Json& args, Reply reply) {
      auto text = storage->GetStoreRaw(textArg(args, 0));
      answer(reply, text ? std::expected<core::Json, core::Error>(text->toStdString()) : std::unexpected(text.error()));
    });
    bridge.add("Storage", "SetStoreRaw", [storage](const core::Json& args, Reply reply) {
      answer(reply, nothing(storage->SetStoreRaw(textArg(args, 0), textArg(args, 1).toUtf8())));
    });
    bridge.add("Storage", "StartWatching",
               [storage](const core::Json&, Reply reply) { answer(reply, nothing(storage->StartWatching())); });
    bridge.add("Storage", "StopWatching", [storage](const core::Json&, Reply reply) {
      storage->StopWatching();
      reply(true, nullptr);
    });
  }

  // The store cache: the page's start-up load, whole-store writes and option groups.
  app::StoreCache* stores = services.stores;
  if (stores) {
    bridge.add("Stores", "Load", [stores](const core::Json&, Reply reply) { answer(reply, stores->load()); });
    bridge.add("Stores", "Set", [stores](const core::Json& args, Reply reply) {
      auto store = storeArg(args);
      if (!store) return answer(reply, std::unexpected(store.error()));
      stores->set(*store, args.size() > 1 ? args[1] : core::Json());
      reply(true, nullptr);
    });
    bridge.add("Settings", "SetGroup", [stores](const core::Json& args, Reply reply) {
      const std::string group = textArg(args, 0).toStdString();
      if (group.empty()) return answer(reply, std::unexpected(core::errorf("группа настроек не указана")));
      stores->setSettingsGroup(group, args.size() > 1 ? args[1] : core::Json());
      reply(true, nullptr);
    });
  }

  services::Dialogs* dialogs = services.dialogs;
  if (dialogs) {
    bridge.add("Dialogs", "Confirm", [dialogs](const core::Json& args, Reply reply) {
      QStringList labels;
      if (args.size() > 2 && args[2].is_array()) {
        for (const core::Json& label : args[2])
          labels << QString::fromStdString(label.is_string() ? label.get<std::string>() : label.dump());
      }
      dialogs->Confirm(textArg(args, 0), textArg(args, 1), labels, [reply](int choice) { reply(true, choice); });
    });
    bridge.add("Dialogs", "OpenFile", [dialogs](const core::Json& args, Reply reply) {
      dialogs->OpenFile(args.empty() ? core::Json::object() : args[0],
                        [reply](auto result) { answer(reply, std::move(result)); });
    });
    bridge.add("Dialogs", "SaveFile", [dialogs](const core::Json& args, Reply reply) {
      dialogs->SaveFile(args.empty() ? core::Json::object() : args[0],
                        [reply](auto result) { answer(reply, std::move(result)); });
    });
  }

  services::System* system = services.system;
  if (system && stores) {
    // Pending store writes settle before the new process starts.
    bridge.add("System", "Relaunch", [system, stores](const core::Json&, Reply reply) {
      stores->waitForWrites();
      answer(reply, nothing(system->Relaunch()));
    });
    const services::Paths* paths = services.paths;
    bridge.add("System", "RelocateStores", [system, stores, dialogs, paths](const core::Json&, Reply reply) {
      relocateStores(dialogs, system, stores, paths->StoresDir, [reply](std::expected<bool, core::Error> moved) {
        answer(reply, moved ? std::expected<core::Json, core::Error>(*moved) : std::unexpected(moved.error()));
      });
    });
    // Reset of the settings: ask, write the defaults (keeping the player's id), restart.
    bridge.add("Settings", "Reset", [system, stores, dialogs](const core::Json&, Reply reply) {
      dialogs->Confirm("Подтверди сброс настроек",
                       "Уверен, что нужно сбросить настройки? (Колоды и коллекция не пострадает)",
                       {"Отменить", "Да, сбросить"}, [system, stores, reply](int choice) {
                         if (choice != 1) return reply(true, false);
                         stores->set(core::Store::Settings, core::resetSettings(stores->data(core::Store::Settings)));
                         stores->waitForWrites();
                         auto relaunched = system->Relaunch();
                         if (!relaunched) return reply(false, relaunched.error().message);
                         reply(true, true);
                       });
    });
  }

  if (system) {
    bridge.add("System", "CopyImagePNG", [system](const core::Json& args, Reply reply) {
      auto copied = system->CopyImagePNG(textArg(args, 0));
      answer(reply, copied ? std::expected<core::Json, core::Error>(*copied) : std::unexpected(copied.error()));
    });
    bridge.add("System", "PrintHTML", [system](const core::Json& args, Reply reply) {
      answer(reply, nothing(system->PrintHTML(textArg(args, 0))));
    });
    bridge.add("System", "OpenExternal", [system](const core::Json& args, Reply reply) {
      answer(reply, nothing(system->OpenExternal(textArg(args, 0))));
    });
    bridge.add("System", "OpenBackupsFolder",
               [system](const core::Json&, Reply reply) { answer(reply, nothing(system->OpenBackupsFolder())); });
  }

  if (services::Net* net = services.net) {
    bridge.add("Net", "DownloadDeck", [net](const core::Json& args, Reply reply) {
      net->DownloadDeck(textArg(args, 0), [reply](std::expected<QString, core::Error> text) {
        answer(reply,
               text ? std::expected<core::Json, core::Error>(text->toStdString()) : std::unexpected(text.error()));
      });
    });
  }

  if (services::CardData* cardData = services.cardData) {
    bridge.add("CardData", "GetTestingMode",
               [cardData](const core::Json&, Reply reply) { reply(true, cardData->GetTestingMode()); });
    bridge.add("CardData", "SetTestingMode", [cardData](const core::Json& args, Reply reply) {
      cardData->SetTestingMode(!args.empty() && core::truthy(args[0]));
      reply(true, nullptr);
    });
    bridge.add("CardData", "ListAddons", [cardData](const core::Json&, Reply reply) {
      auto names = cardData->ListAddons();
      if (!names) return answer(reply, std::unexpected(names.error()));
      core::Json list = core::Json::array();
      for (const QString& name : *names) list.push_back(name.toStdString());
      reply(true, list);
    });
    bridge.add("CardData", "GetAddonRaw", [cardData](const core::Json& args, Reply reply) {
      auto text = cardData->GetAddonRaw(textArg(args, 0));
      answer(reply, text ? std::expected<core::Json, core::Error>(text->toStdString()) : std::unexpected(text.error()));
    });
    bridge.add("CardData", "RemoveAddon", [cardData](const core::Json& args, Reply reply) {
      auto removed = cardData->RemoveAddon(textArg(args, 0));
      answer(reply, removed ? std::expected<core::Json, core::Error>(*removed) : std::unexpected(removed.error()));
    });
    if (dialogs) {
      bridge.add("CardData", "InstallAddonFromZip", [cardData, dialogs](const core::Json&, Reply reply) {
        core::Json request = core::Json::object();
        request["title"] = "Загрузить тестовое дополнение";
        request["filters"] =
            core::Json::array({core::Json{{"name", "Архив ZIP"}, {"extensions", core::Json::array({"zip"})}}});
        dialogs->choosePath(request, [cardData, reply](const QString& path) {
          if (path.isEmpty()) return reply(true, false);
          auto installed = cardData->installAddon(path);
          answer(reply, installed ? std::expected<core::Json, core::Error>(true) : std::unexpected(installed.error()));
        });
      });
    }
  }
}

}  // namespace zyrk::host
