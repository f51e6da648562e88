#include "draft_methods.h"

#include <sodium.h>

#include <QDate>
#include <QRandomGenerator>
#include <QTimer>

#include "bridge_args.h"
#include "limited/draft_flow.h"
#include "limited/pick_models.h"
#include "log.h"
#include "stores/migrations.h"

namespace zyrk::host {

namespace draft = core::draft;

namespace {

const core::Json kFileFilter =
    core::Json::array({core::Json{{"name", "Файл драфта"}, {"extensions", core::Json::array({"vlkl"})}}});

}  // namespace

core::Json draftOptions(const app::StoreCache* stores) {
  return settingsGroup(stores, "draft_options");
}

core::Json answerOf(const core::Json& options, const draft::Effects& effects, const app::DraftSession& session) {
  core::Json out = {{"title", session.title}, {"clearToasts", effects.clearToasts}};
  if (effects.toast) out["toast"] = *effects.toast;
  if (effects.menu) out["menu"] = draft::menuEntries(options, *effects.menu);
  return out;
}

core::draft::Deps draftDeps(app::DraftSession* session, const std::shared_ptr<const app::CardLibrary>& loaded) {
  core::draft::Deps deps;
  deps.cards = &loaded->cards;
  deps.banned = loaded->constants.draftBanned();
  deps.boosterRandom = [session] { return session->random.nextNumber(); };
  deps.platformRandom = [] { return QRandomGenerator::global()->generateDouble(); };
  deps.testing = session->testing;
  deps.newUuid = [] {
    std::array<std::uint8_t, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    return core::uuidV4(bytes);
  };
  return deps;
}

std::string today() {
  return QDate::currentDate().toString("dd-MM-yyyy").toStdString();
}

std::optional<core::Json> readLimitedFile(const QByteArray& bytes) {
  core::Json value = core::Json::parse(bytes.toStdString(), nullptr, false);
  if (value.is_discarded()) {
    services::logError("Ошибка импорта драфта:", "невалидный JSON");
    return std::nullopt;
  }
  return value;
}

bool deliverLimitedFile(Bridge& bridge, const QByteArray& bytes) {
  auto file = readLimitedFile(bytes);
  if (!file) return false;
  QTimer::singleShot(50, &bridge, [&bridge, value = std::move(*file)] { bridge.emitEvent("start-draft", value); });
  return true;
}

void registerDraftMethods(Bridge& bridge, const BridgeServices& services, app::DraftSession* session) {
  app::StoreCache* stores = services.stores;
  const app::CardLibrarySource* library = services.cardLibrary;
  services::Dialogs* dialogs = services.dialogs;
  services::CardData* cardData = services.cardData;
  if (!stores) return;

  const auto depsFor = [session](const std::shared_ptr<const app::CardLibrary>& loaded) {
    return draftDeps(session, loaded);
  };
  // Runs one step of the flow on the stored group and writes the group back when it changed.
  using Step = std::function<draft::Effects(core::Json & options, const core::Json& args, const draft::Deps& deps)>;
  const auto run = [stores, session, library, depsFor](const core::Json& args, const Step& step) {
    const auto loaded = loadedLibrary(library);
    if (!loaded) return std::expected<core::Json, core::Error>(std::unexpected(core::Error{"карты не загружены"}));
    core::Json options = draftOptions(stores);
    const core::Json before = options;
    const draft::Effects effects = step(options, args, depsFor(loaded));
    if (effects.resetTitle) session->title = draft::deckTitle(options, today());
    if (options != before) stores->setSettingsGroup("draft_options", options);
    return std::expected<core::Json, core::Error>(answerOf(options, effects, *session));
  };
  const auto add = [&bridge, run](const char* name, Step step) {
    bridge.add("Draft", name, [run, step](const core::Json& args, Reply reply) { answer(reply, run(args, step)); });
  };
  // A deck-building edit that only changes lists.
  const auto edit = [](auto change) {
    return [change](core::Json& o, const core::Json& a, const draft::Deps& d) {
      change(o, a, d);
      return draft::Effects{};
    };
  };

  add("Open", [session](core::Json& o, const core::Json&, const draft::Deps& d) {
    session->title = draft::deckTitle(o, today());
    return draft::openScreen(o, session->roomStored && session->roomStored(), *d.cards);
  });
  add("Begin", [](core::Json& o, const core::Json&, const draft::Deps& d) { return draft::beginDraft(o, d); });
  add("Pick", [session](core::Json& o, const core::Json& a, const draft::Deps& d) {
    const auto index = intArg(a, 0);
    if (session->onlinePick) {
      // In a room the card is one's own at once; the room hears of it right after this write.
      if (!index || *index < 0 || session->onlineWaiting) return draft::Effects{};
      const auto at = static_cast<std::size_t>(*index);
      const core::Json booster = o.value("boosters", core::Json::array());
      if (booster.empty() || !booster[0].is_array() || at >= booster[0].size()) return draft::Effects{};
      const std::string card = booster[0][at].is_string() ? booster[0][at].get<std::string>() : "";
      if (!draft::takeOnlinePick(o, at)) return draft::Effects{};
      session->onlineWaiting = true;
      QTimer::singleShot(0, [session, at, card] {
        if (session->onlinePick) session->onlinePick(at, card);
      });
      return draft::Effects{};
    }
    return index && *index >= 0 ? draft::pick(o, static_cast<std::size_t>(*index), d) : draft::Effects{};
  });
  add("Continue",
      [](core::Json& o, const core::Json&, const draft::Deps& d) { return draft::continueAfterBreak(o, d); });
  // The "start-draft" event's file, or the stored boosters when none is given.
  add("Replay", [](core::Json& o, const core::Json& a, const draft::Deps& d) {
    return draft::replay(o, !a.empty() && !a[0].is_null() ? &a[0] : nullptr, d);
  });
  add("Stop", [session](core::Json& o, const core::Json&, const draft::Deps&) {
    if (session->leaveRoom) session->leaveRoom();
    return draft::stopDraft(o);
  });
  add("ContinuePrevious",
      [](core::Json& o, const core::Json&, const draft::Deps&) { return draft::continuePrevious(o); });
  add("ToSide", edit([](core::Json& o, const core::Json& a, const draft::Deps&) {
        if (const auto i = intArg(a, 0); i && *i >= 0) draft::moveToSide(o, static_cast<std::size_t>(*i));
      }));
  add("ToDeck", edit([](core::Json& o, const core::Json& a, const draft::Deps&) {
        if (const auto i = intArg(a, 0); i && *i >= 0) draft::moveToDeck(o, static_cast<std::size_t>(*i));
      }));
  add("AllToDeck", edit([](core::Json& o, const core::Json&, const draft::Deps&) { draft::allToDeck(o); }));
  add("AllToSide", edit([](core::Json& o, const core::Json&, const draft::Deps&) { draft::allToSide(o); }));
  add("Sort", edit([](core::Json& o, const core::Json& a, const draft::Deps& d) {
        draft::sortLists(o, textArg(a, 0).toStdString(), *d.cards);
      }));
  add("Reorder", edit([](core::Json& o, const core::Json& a, const draft::Deps&) {
        const auto from = intArg(a, 1), to = intArg(a, 2);
        if (from && to && *from >= 0 && *to >= 0)
          draft::reorder(o, textArg(a, 0).toStdString(), static_cast<std::size_t>(*from),
                         static_cast<std::size_t>(*to));
      }));
  // Another seat's deck (a seat index), or one's own (null); the title follows.
  add("LookAt", [session](core::Json& o, const core::Json& a, const draft::Deps&) {
    const auto seat = intArg(a, 0);
    if (draft::lookAt(o, seat)) session->title = draft::deckTitle(o, today(), seat);
    return draft::Effects{};
  });

  bridge.add("Draft", "SetTitle", [session](const core::Json& args, Reply reply) {
    session->title = textArg(args, 0).toStdString();
    reply(true, nullptr);
  });
  // The testing composition can be asked for only in the testing mode.
  bridge.add("Draft", "SetTesting", [session, cardData](const core::Json& args, Reply reply) {
    session->testing = !args.empty() && core::truthy(args[0]) && cardData && cardData->GetTestingMode();
    reply(true, session->testing);
  });
  // The learning-mode labels of cards by id.
  bridge.add("Draft", "Scores", [stores, library](const core::Json& args, Reply reply) {
    const auto loaded = loadedLibrary(library);
    if (!loaded) return reply(false, "карты не загружены");
    const core::Json options = draftOptions(stores);
    const bool sealed = options.value("variant", core::Json()) == "siled";
    const std::string method = options.value("method", core::Json("")).is_string() ? options.value("method", "") : "";
    core::Json labels = core::Json::object();
    for (const std::string& id : idList(args.empty() ? core::Json() : args[0])) {
      if (const core::CardRecord* card = loaded->cards.cardById(id))
        labels[id] = core::scoreLabel(*card, method, sealed);
    }
    reply(true, labels);
  });
  // "Сохранить" / "Раздать колоду": the game's deck at the front of the deck list, selected.
  bridge.add("Draft", "SaveDeck", [stores, session, services](const core::Json&, Reply reply) {
    core::Json decks = stores->data(core::Store::Decks);
    const bool created =
        draft::saveDeck(draftOptions(stores), decks, session->title, QDateTime::currentMSecsSinceEpoch());
    if (created) stores->set(core::Store::Decks, std::move(decks));
    if (services.decks) services.decks->selected = 0;
    reply(true, created);
  });

  if (!dialogs) return;
  // "Новый турнир": straight back to the setup when the game can be replayed, else confirmed.
  bridge.add("Draft", "NewTournament", [stores, dialogs, run](const core::Json& args, Reply reply) {
    if (draft::replayPossible(draftOptions(stores))) {
      return answer(
          reply, run(args, [](core::Json& o, const core::Json&, const draft::Deps&) { return draft::stopDraft(o); }));
    }
    dialogs->Confirm("",
                     "Если не закончил и не сохранил колоду, повторить набор не"
                     "\u00a0\u00a0\u00a0получится. Уверен, что готов завершить?",
                     {"Отмена", "Да, завершить"}, [run, args, reply](int choice) {
                       if (choice != 1) return reply(true, nullptr);
                       answer(reply, run(args, [](core::Json& o, const core::Json&, const draft::Deps&) {
                                return draft::endTournament(o);
                              }));
                     });
  });
  // "Сохранить турнир": the tournament's boosters as they were dealt.
  bridge.add("Draft", "SaveTournament", [stores, session, dialogs](const core::Json&, Reply reply) {
    const core::Json request = {{"title", "Сохранить драфт"},
                                {"suggestedName", session->title + ".vlkl"},
                                {"filters", kFileFilter},
                                {"pathHint", "last"},
                                {"binary", false},
                                {"content", draftOptions(stores).value("last_boosters", core::Json()).dump()}};
    dialogs->SaveFile(request, [reply](auto result) { answer(reply, std::move(result)); });
  });
  // createNewGame: a whole tournament saved as a file, then replayed (also when the save is
  // cancelled: the boosters are dealt either way).
  bridge.add("Draft", "NewGame", [stores, library, dialogs, run, depsFor](const core::Json& args, Reply reply) {
    const auto loaded = loadedLibrary(library);
    if (!loaded) return reply(false, "карты не загружены");
    const core::Json file = draft::newGameBoosters(draftOptions(stores), depsFor(loaded));
    const core::Json request = {{"title", "Сохранить драфт"},
                                {"suggestedName", "Драфт от " + today() + ".vlkl"},
                                {"filters", kFileFilter},
                                {"pathHint", "last"},
                                {"binary", false},
                                {"content", file.dump()}};
    dialogs->SaveFile(request, [run, file, args, reply](auto) {
      answer(reply, run(args, [file](core::Json& o, const core::Json&, const draft::Deps& d) {
               return draft::replay(o, &file, d);
             }));
    });
  });
  // "Загрузить драфт": a limited file replayed; null when cancelled or unreadable.
  bridge.add("Draft", "LoadFile", [dialogs, run](const core::Json& args, Reply reply) {
    const core::Json request = {
        {"title", "Загрузить драфт"}, {"filters", kFileFilter}, {"binary", false}, {"pathHint", "last"}};
    dialogs->OpenFile(request, [run, args, reply](std::expected<core::Json, core::Error> opened) {
      if (!opened || opened->is_null()) {
        if (!opened) services::logError("Ошибка импорта драфта:", QString::fromStdString(opened.error().message));
        return reply(true, nullptr);
      }
      const auto file = readLimitedFile(QByteArray::fromStdString((*opened)["data"].get<std::string>()));
      if (!file) return reply(true, nullptr);
      answer(reply, run(args, [file](core::Json& o, const core::Json&, const draft::Deps& d) {
               return draft::replay(o, &*file, d);
             }));
    });
  });
}

}  // namespace zyrk::host
