#include "bridge_methods.h"

#include <sodium.h>

#include <QDateTime>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <array>

#include "app_menu.h"
#include "bridge_args.h"
#include "collection/collection_files.h"
#include "collection/collection_ops.h"
#include "collection/filter_cards.h"
#include "collection/filter_options.h"
#include "common/go_format.h"
#include "deck_methods.h"
#include "decks/deck_formats.h"
#include "decks/deck_store.h"
#include "decks/grouping.h"
#include "draft_methods.h"
#include "log.h"
#include "room_methods.h"
#include "stores/migrations.h"

namespace zyrk::host {

namespace {

// The collection, the favourites and the filter panels' option groups.
void registerCollectionMethods(Bridge& bridge, app::StoreCache* stores, services::Dialogs* dialogs,
                               app::CardViews* views, const app::CardLibrarySource* library) {
  const auto collectionMethod = [&bridge, stores](const char* name, StoreEdit edit) {
    addStoreEdit(bridge, stores, "Collection", name, core::Store::Cards, std::move(edit));
  };
  const auto text = [](const core::Json& args, std::size_t i) { return textArg(args, i).toStdString(); };
  collectionMethod("AddCopy", [text](core::Json& c, const core::Json& a) { core::collection::addCopy(c, text(a, 0)); });
  collectionMethod("RemoveCopy",
                   [text](core::Json& c, const core::Json& a) { core::collection::removeCopy(c, text(a, 0)); });
  collectionMethod("SetTotal", [text](core::Json& c, const core::Json& a) {
    const std::int64_t total =
        a.size() > 1 && a[1].is_number() ? a[1].get<std::int64_t>() : core::parseWhole(text(a, 1));
    core::collection::setTotal(c, text(a, 0), total);
  });
  collectionMethod("TickVariant", [text](core::Json& c, const core::Json& a) {
    core::collection::tickVariant(c, text(a, 0), text(a, 1));
  });
  collectionMethod("UntickVariant", [text](core::Json& c, const core::Json& a) {
    core::collection::untickVariant(c, text(a, 0), text(a, 1));
  });
  collectionMethod("SetVariantCount", [text](core::Json& c, const core::Json& a) {
    core::collection::setVariantCount(c, text(a, 0), text(a, 1), core::parseWhole(text(a, 2)));
  });
  collectionMethod("SetPrice", [text](core::Json& c, const core::Json& a) {
    core::collection::setPrice(c, text(a, 0), core::parseWhole(text(a, 1)));
  });
  collectionMethod("SetVariantPrice", [text](core::Json& c, const core::Json& a) {
    core::collection::setVariantPrice(c, text(a, 0), text(a, 1), core::parseWhole(text(a, 2)));
  });
  bridge.add("Collection", "ToggleFavourite", [stores, text](const core::Json& args, Reply reply) {
    core::Json featured = stores->data(core::Store::Featured);
    core::toggleFavourite(featured, text(args, 0));
    stores->set(core::Store::Featured, std::move(featured));
    reply(true, nullptr);
  });
  if (dialogs) {
    bridge.add("Collection", "Clear", [stores, dialogs](const core::Json&, Reply reply) {
      dialogs->Confirm("Новая коллекция",
                       "Вы уверены, что хотите удалить текущую коллекцию?\nДанное действие очистит наличие карт для "
                       "всей коллекции, это действие необратимо. Не забудьте сохранить текущую коллекцию, если ещё "
                       "не сделали этого.",
                       {"Нет", "Да"}, [stores, reply](int choice) {
                         if (choice == 1) stores->set(core::Store::Cards, core::Json::object());
                         reply(true, choice == 1);
                       });
    });
    bridge.add("Collection", "ClearFavourites", [stores, dialogs](const core::Json&, Reply reply) {
      dialogs->Confirm("Очистить избранное",
                       "Вы уверены, что хотите очистить избранное коллекцию?\nДанное действие очистит выбор "
                       "избранных коллекции, это действие необратимо.",
                       {"Нет", "Да"}, [stores, reply](int choice) {
                         if (choice == 1) {
                           core::Json featured = stores->data(core::Store::Featured);
                           if (!featured.is_object()) featured = core::Json::object();
                           featured[""] = core::Json::array();
                           stores->set(core::Store::Featured, std::move(featured));
                         }
                         reply(true, choice == 1);
                       });
    });
  }

  // Collection files: open and save through the dialogs, read and written in core.
  if (dialogs) {
    const auto filter = [](const char* name, std::initializer_list<const char*> extensions) {
      core::Json list = core::Json::array();
      for (const char* extension : extensions) list.push_back(extension);
      return core::Json::array({core::Json{{"name", name}, {"extensions", list}}});
    };
    const core::Json openRequest = {{"title", "Открыть коллекцию"},
                                    {"filters", filter("Drakvel файлы", {"vlkc", "vlkd"})}};
    const auto readInto = [stores, dialogs, openRequest](int sign, bool fresh, Reply reply) {
      dialogs->choosePath(openRequest, [stores, sign, fresh, reply](const QString& path) {
        if (path.isEmpty()) return reply(true, false);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
          services::logError("Ошибка чтения коллекции:", file.errorString());
          return reply(true, false);
        }
        core::Json collection = fresh ? core::Json::object() : stores->data(core::Store::Cards);
        core::readCollectionText(file.readAll().toStdString(), collection, sign);
        core::dropEmptyEntries(collection);
        stores->set(core::Store::Cards, std::move(collection));
        reply(true, true);
      });
    };
    bridge.add("Collection", "Load", [readInto](const core::Json&, Reply reply) { readInto(1, true, reply); });
    bridge.add("Collection", "Add", [readInto](const core::Json&, Reply reply) { readInto(1, false, reply); });
    bridge.add("Collection", "Subtract", [readInto](const core::Json&, Reply reply) { readInto(-1, false, reply); });
    const auto save = [dialogs](core::Json request, std::string content, Reply reply) {
      request["content"] = std::move(content);
      request["binary"] = false;
      dialogs->SaveFile(request, [reply](auto result) { answer(reply, std::move(result)); });
    };
    bridge.add("Collection", "Save", [stores, save, filter](const core::Json&, Reply reply) {
      save({{"title", "Сохранить коллекцию"},
            {"suggestedName", "my-collection.vlkc"},
            {"filters", filter("Drakvel файлы", {"vlkc"})}},
           core::writeCollectionText(stores->data(core::Store::Cards)), reply);
    });
    bridge.add("Collection", "ExportCsv", [stores, save, filter, library](const core::Json&, Reply reply) {
      const auto cards = library->current();
      if (!cards.isFinished() || !cards.result())
        return answer(reply, std::unexpected(core::errorf("карты ещё не загружены")));
      const app::CardLibrary& loaded = **cards.result();
      save({{"title", "Сохранить коллекцию"},
            {"suggestedName", "my-collection.csv"},
            {"filters", filter("Файлы CSV", {"csv"})}},
           core::writeCollectionCsv(stores->data(core::Store::Cards), loaded.cards, loaded.constants), reply);
    });
    bridge.add("Collection", "ExportFavourites", [stores, save, filter, library](const core::Json&, Reply reply) {
      const core::Json& featured = stores->data(core::Store::Featured);
      const core::Json favourites =
          featured.is_object() && featured.contains("") ? featured.at("") : core::Json::array();
      if (!favourites.is_array() || favourites.empty()) return reply(true, false);  // nothing at all happens
      const auto cards = library->current();
      if (!cards.isFinished() || !cards.result())
        return answer(reply, std::unexpected(core::errorf("карты ещё не загружены")));
      save({{"title", "Экспортировать коллекцию"},
            {"suggestedName", "my-collection.txt"},
            {"filters", filter("Файл коллекции", {"txt"})},
            {"buttonLabel", "Экспортировать"}},
           core::writeFavouritesList(stores->data(core::Store::Cards), favourites, (*cards.result())->cards), reply);
    });
    // A collection file dropped on the window replaces the collection after a question.
    bridge.add("Collection", "ReplaceFromText", [stores, dialogs](const core::Json& args, Reply reply) {
      const std::string text = textArg(args, 0).toStdString();
      dialogs->Confirm("", "Вы уверены, что хотите удалить текущую коллекцию и загрузить вместо неё новую?",
                       {"Отмена", "Да, заменить"}, [stores, text, reply](int choice) {
                         if (choice != 1) return reply(true, false);
                         core::Json collection = core::Json::object();
                         core::readCollectionText(text, collection, 1);
                         stores->set(core::Store::Cards, std::move(collection));
                         reply(true, true);
                       });
    });
  }

  // Option groups of the filter panels: one settings write per change.
  using GroupOperation = std::function<void(core::Json & group, const core::Json& args)>;
  const auto groupMethod = [&bridge, stores](const char* name, GroupOperation operation) {
    bridge.add("Filters", name, [stores, operation](const core::Json& args, Reply reply) {
      const std::string groupName = textArg(args, 0).toStdString();
      if (groupName != "collection_options" && groupName != "deckbuilding_options") {
        return answer(reply, std::unexpected(core::errorf("неизвестная группа настроек: %q", groupName)));
      }
      const core::Json& settings = stores->data(core::Store::Settings);
      core::Json group =
          settings.is_object() && settings.contains(groupName) ? settings.at(groupName) : core::Json::object();
      operation(group, args);
      stores->setSettingsGroup(groupName, std::move(group));
      reply(true, nullptr);
    });
  };
  groupMethod("Toggle", [text](core::Json& g, const core::Json& a) {
    core::filter_options::toggle(g, text(a, 1), text(a, 2), a.size() > 3 && core::truthy(a[3]));
  });
  groupMethod("Fold", [text](core::Json& g, const core::Json& a) {
    core::filter_options::fold(g, text(a, 1), a.size() > 2 && core::truthy(a[2]));
  });
  groupMethod("Order",
              [text](core::Json& g, const core::Json& a) { core::filter_options::chooseOrder(g, text(a, 1)); });
  groupMethod("Zoom", [](core::Json& g, const core::Json& a) {
    core::filter_options::zoom(g, a.size() > 1 && a[1].is_number() ? a[1].get<int>() : 0);
  });
  groupMethod("Set", [text](core::Json& g, const core::Json& a) {
    if (!g.is_object()) g = core::Json::object();
    g[text(a, 1)] = a.size() > 2 ? a[2] : core::Json();
  });
  groupMethod("Reset", [library](core::Json& g, const core::Json& a) {
    const auto cards = library->current();
    if (!cards.isFinished() || !cards.result()) return;
    core::filter_options::reset(g, textArg(a, 0).toStdString(), (*cards.result())->constants);
  });
  groupMethod("Pool", [text](core::Json& g, const core::Json& a) {
    std::vector<std::string> ids;
    if (a.size() > 3 && a[3].is_array()) {
      for (const core::Json& id : a[3]) {
        if (id.is_string()) ids.push_back(id.get<std::string>());
      }
    }
    core::filter_options::setPool(g, a.size() > 1 && core::truthy(a[1]), text(a, 2), ids);
  });
  // The deck the deck builder shows: pool mode leaves its cards out.
  bridge.add("Filters", "SetCurrentDeck", [views](const core::Json& args, Reply reply) {
    std::vector<std::string> ids;
    if (!args.empty() && args[0].is_array()) {
      for (const core::Json& id : args[0]) {
        if (id.is_string()) ids.push_back(id.get<std::string>());
      }
    }
    views->setCurrentDeck(std::move(ids));
    views->refresh();
    reply(true, nullptr);
  });
  bridge.add("Filters", "Values", [library](const core::Json&, Reply reply) {
    const auto cards = library->current();
    if (!cards.isFinished() || !cards.result())
      return answer(reply, std::unexpected(core::errorf("карты ещё не загружены")));
    reply(true, core::filterValueLists((*cards.result())->cards, (*cards.result())->constants));
  });
  bridge.add("Filters", "Shown", [views](const core::Json& args, Reply reply) {
    reply(true, views->shown(textArg(args, 0).toStdString()));
  });
}

// The decks store's operations, the shared undo history and the deck selection.
void registerDeckMethods(Bridge& bridge, const BridgeServices& services) {
  app::StoreCache* stores = services.stores;
  app::DeckSession* session = services.decks;
  const app::CardLibrarySource* library = services.cardLibrary;
  services::Dialogs* dialogs = services.dialogs;
  const auto deckMethod = [&bridge, stores](const char* name, StoreEdit edit) {
    addStoreEdit(bridge, stores, "Decks", name, core::Store::Decks, std::move(edit));
  };
  const auto text = [](const core::Json& args, std::size_t i) { return textArg(args, i).toStdString(); };
  const auto position = [](const core::Json& args, std::size_t i) -> std::optional<int> {
    if (i < args.size() && args[i].is_number_integer()) return args[i].get<int>();
    return std::nullopt;
  };
  const auto ids = [](const core::Json& args, std::size_t i) {
    return i < args.size() ? idList(args[i]) : std::vector<std::string>{};
  };
  const auto cards = [library]() -> const core::CardList* {
    const auto future = library->current();
    return future.isFinished() && future.result() ? &(*future.result())->cards : nullptr;
  };
  auto& history = session->history;
  deckMethod("Create", [](core::Json& d, const core::Json&) {
    std::array<std::uint8_t, 16> random;
    randombytes_buf(random.data(), random.size());
    core::deck_store::create(d, core::deck_store::newDeck(core::uuidV4(random), QDateTime::currentMSecsSinceEpoch()));
  });
  deckMethod("Duplicate", [position](core::Json& d, const core::Json& a) {
    std::array<std::uint8_t, 16> random;
    randombytes_buf(random.data(), random.size());
    if (const auto at = position(a, 0)) core::deck_store::duplicate(d, *at, core::uuidV4(random));
  });
  deckMethod("Delete", [position](core::Json& d, const core::Json& a) {
    if (const auto at = position(a, 0)) core::deck_store::remove(d, *at);
  });
  deckMethod("Rename", [position, text](core::Json& d, const core::Json& a) {
    if (const auto at = position(a, 0)) core::deck_store::rename(d, *at, text(a, 1));
  });
  // A deck tag ticked or unticked in the viewer; with Shift the deck keeps that tag alone.
  deckMethod("SetTag", [position, text](core::Json& d, const core::Json& a) {
    if (const auto at = position(a, 0))
      core::deck_store::setTag(d, *at, text(a, 1), a.size() > 2 && core::truthy(a[2]),
                               a.size() > 3 && core::truthy(a[3]));
  });
  deckMethod("AddCard", [&history, position, text](core::Json& d, const core::Json& a) {
    core::deck_store::addCard(d, position(a, 0), text(a, 1), history);
  });
  deckMethod("RemoveCard", [&history, position, text](core::Json& d, const core::Json& a) {
    core::deck_store::removeCard(d, position(a, 0), text(a, 1), history);
  });
  deckMethod("AddSideCard", [&history, position, text](core::Json& d, const core::Json& a) {
    core::deck_store::addSideCard(d, position(a, 0), text(a, 1), history);
  });
  deckMethod("RemoveSideCard", [&history, position, text](core::Json& d, const core::Json& a) {
    core::deck_store::removeSideCard(d, position(a, 0), text(a, 1), history);
  });
  deckMethod("MoveToSide", [&history, position, text](core::Json& d, const core::Json& a) {
    core::deck_store::moveToSide(d, position(a, 0), text(a, 1), history);
  });
  deckMethod("MoveToMain", [&history, position, text](core::Json& d, const core::Json& a) {
    core::deck_store::moveToMain(d, position(a, 0), text(a, 1), history);
  });
  deckMethod("SetCount", [&history, position, text](core::Json& d, const core::Json& a) {
    core::deck_store::setCount(d, position(a, 0), text(a, 1), a.size() > 2 && a[2].is_number() ? a[2].get<int>() : 0,
                               history);
  });
  deckMethod("ReplaceLists", [position, ids](core::Json& d, const core::Json& a) {
    if (const auto at = position(a, 0)) core::deck_store::replaceLists(d, *at, ids(a, 1), ids(a, 2));
  });
  deckMethod("ReorderMain", [&history, position, cards](core::Json& d, const core::Json& a) {
    const auto* list = cards();
    if (!list || a.size() < 3 || !a[1].is_number_unsigned() || !a[2].is_number_unsigned()) return;
    core::deck_store::reorderMain(d, position(a, 0), a[1].get<std::size_t>(), a[2].get<std::size_t>(), *list, history);
  });
  deckMethod("DropMissing", [position, cards](core::Json& d, const core::Json& a) {
    if (const auto* list = cards()) core::deck_store::dropMissing(d, position(a, 0), *list);
  });
  deckMethod("Undo", [&history](core::Json& d, const core::Json&) { core::deck_store::undo(d, history); });
  // "Сохранить колоду (txt)": the deck site's text of a deck.
  if (dialogs) {
    bridge.add("Decks", "SaveText", [stores, dialogs, position, cards](const core::Json& args, Reply reply) {
      const core::Json* deck = deckAt(stores->data(core::Store::Decks), position(args, 0));
      const auto* list = cards();
      if (!deck || !list) return reply(true, false);
      const core::Json name = deck->value("name", core::Json(""));
      const std::string title = name.is_string() ? name.get<std::string>() : "";
      core::Json request = {
          {"title", "Сохранить колоду"},
          {"suggestedName", title + ".txt"},
          {"filters", core::Json::array({core::Json{{"name", "Файл ProDrakvel"}, {"extensions", {"txt"}}}})},
          {"pathHint", "last"},
          {"binary", false},
          {"content", core::writeDeckText(title, idList(deck->value("cards", core::Json())),
                                          idList(deck->value("side", core::Json())), *list)}};
      dialogs->SaveFile(request, [reply](auto result) { answer(reply, std::move(result)); });
    });
    // "Загрузить колоду": a text or tabletop file becomes a new imported deck at the front.
    bridge.add("Decks", "LoadFile", [stores, dialogs, session, cards, services](const core::Json&, Reply reply) {
      const core::Json request = {
          {"title", "Загрузить колоду"},
          {"filters", core::Json::array({core::Json{{"name", "Drakvel файлы, ProDrakvel, TTS или JPG"},
                                                    {"extensions", {"vlkd", "txt", "html", "json", "jpg", "jpeg"}}}})},
          {"binary", true},
          {"pathHint", "last"}};
      dialogs->OpenFile(
          request, [stores, session, cards, services, reply](std::expected<core::Json, core::Error> opened) {
            if (!opened) {
              services::logError("Ошибка при чтении файла:", QString::fromStdString(opened.error().message));
              return reply(true, false);
            }
            if (opened->is_null()) return reply(true, false);
            const QString fileName = QString::fromStdString((*opened)["name"].get<std::string>());
            const QString lower = fileName.toLower();
            const qsizetype dot = fileName.indexOf('.');
            const std::string fallback = (dot > 0 ? fileName.left(dot) : fileName).toStdString();
            const QByteArray bytes =
                QByteArray::fromBase64(QByteArray::fromStdString((*opened)["data"].get<std::string>()));
            if (lower.endsWith(".jpg") || lower.endsWith(".jpeg") || lower.endsWith(".png")) {
              recognizeDeckPicture(bytes, services,
                                   [stores, session, fallback, reply](std::optional<core::DeckLists> lists) {
                                     if (!lists) return reply(true, false);
                                     addImportedDeck(stores, session, *lists, fallback);
                                     reply(true, true);
                                   });
              return;
            }
            const auto* list = cards();
            if (!list) return reply(true, false);
            const std::string text = bytes.toStdString();
            core::DeckLists lists;
            if (lower.endsWith(".json")) {
              auto read = core::readTabletopDeck(text, *list);
              if (!read) {
                services::logError("Ошибка при чтении файла:", QString::fromStdString(read.error().message));
                return reply(true, false);
              }
              lists = std::move(*read);
            } else {
              lists = core::readDeckText(text, *list);
            }
            if (lists.main.empty()) return reply(true, false);
            addImportedDeck(stores, session, lists, fallback);
            reply(true, true);
          });
    });
  }
  bridge.add("Decks", "Select", [session, position](const core::Json& args, Reply reply) {
    session->selected = position(args, 0);
    reply(true, nullptr);
  });
  bridge.add("Decks", "ToggleDetailed", [session](const core::Json& args, Reply reply) {
    session->detailed = !args.empty() && args[0].is_boolean() ? args[0].get<bool>() : !session->detailed;
    reply(true, session->detailed);
  });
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
  bridge.add("Cards", "Load", [source = services.cardLibrary](const core::Json&, Reply reply) {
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
        if (!moved) return reply(false, moved.error().message);
        reply(true, core::Json(moved.value_or(false)));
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

  if (stores && services.views) {
    registerCollectionMethods(bridge, stores, services.dialogs, services.views, services.cardLibrary);
  }

  if (stores && services.decks) registerDeckMethods(bridge, services);
  registerDeckToolMethods(bridge, services);
  if (services.draft) registerDraftMethods(bridge, services, services.draft);
  if (services.draft && services.localStorage) registerRoomMethods(bridge, services, services.localStorage);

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
