#include "room_methods.h"

#include <sodium.h>

#include <QRandomGenerator>

#include "bridge_args.h"
#include "draft_methods.h"
#include "limited/boosters.h"
#include "limited/pick_models.h"
#include "online/room_protocol.h"
#include "room_service.h"
#include "stores/migrations.h"

namespace zyrk::host {

namespace {

namespace online = core::online;

#ifndef ZYRK_RELAY_URL
#define ZYRK_RELAY_URL "wss://drakvelzyrk.example/zyrk-relay"
#endif

std::string newUuid() {
  std::array<std::uint8_t, 16> bytes;
  randombytes_buf(bytes.data(), bytes.size());
  return core::uuidV4(bytes);
}

}  // namespace

void registerRoomMethods(Bridge& bridge, const BridgeServices& services, app::LocalStorage* local) {
  app::StoreCache* stores = services.stores;
  app::DraftSession* session = services.draft;
  const app::CardLibrarySource* library = services.cardLibrary;
  services::Dialogs* dialogs = services.dialogs;
  if (!stores || !session || !local) return;

  // The relay's address: the build setting, unless the local key names another.
  const auto endpoint = [local] {
    const auto override = local->get("dzyrk_relay_url");
    return QUrl(QString::fromStdString(override && !override->empty() ? *override : ZYRK_RELAY_URL));
  };
  app::RoomService::Hooks hooks;
  auto* room = new app::RoomService(local, endpoint, {}, {}, &bridge);
  hooks.view = [&bridge](const core::Json& view) { bridge.emitEvent("room:view", view); };
  hooks.draft = [&bridge, stores, session, library, room](const core::Json& event) {
    const auto loaded = loadedLibrary(library);
    if (!loaded) return;
    core::Json options = draftOptions(stores);
    const std::string kind = event.value("event", "");
    if (kind == "booster" || kind == "resume" || kind == "start") session->onlineWaiting = false;
    const core::draft::Effects effects =
        core::draft::followRoom(options, event, room->guest() != nullptr, draftDeps(session, loaded));
    if (effects.resetTitle) session->title = "Драфт от " + today();
    stores->setSettingsGroup("draft_options", options);
    bridge.emitEvent("draft:effects", answerOf(options, effects, *session));
  };
  room->setHooks(hooks);
  session->onlinePick = nullptr;
  session->leaveRoom = [room, session, local] {
    if (!room->view().value("active", false)) return;
    if (room->host()) local->remove("dzyrk_online_session");
    room->destroy();
    session->onlinePick = nullptr;
  };
  session->roomStored = [room, local] {
    return !room->view().value("active", false) &&
           (local->get("dzyrk_online_session").has_value() || local->get("dzyrk_online_guest").has_value());
  };

  const auto reply = [room](Reply answer) { answer(true, room->view()); };
  (void)dialogs;
  // A pick on the screen goes to the room: the host's own engine, or the host through the relay.
  const auto enableOnlinePicks = [session, room] {
    session->onlinePick = [room](std::size_t index, const std::string& card) {
      if (room->host()) {
        room->apply(room->host()->localPick(index, card));
      } else if (room->guest()) {
        const core::Json& view = room->guest()->view();
        room->sendPick(view.value("round", 0), room->lastPickNo(), static_cast<int>(index), card);
      }
    };
  };

  // "Создать комнату" / "Подключиться": the role, name and uuid come from the draft options.
  bridge.add("Room", "Connect", [=, &bridge](const core::Json& args, Reply answer) {
    const auto loaded = loadedLibrary(library);
    if (!loaded) return answer(false, "карты не загружены");
    core::Json options = draftOptions(stores);
    const std::string name = online::sanitiseName(options.value("name", core::Json()));
    if (!options.value("user_uuid", core::Json()).is_string()) options["user_uuid"] = newUuid();
    options["name"] = name;
    stores->setSettingsGroup("draft_options", options);
    const online::Identity self{options["user_uuid"].get<std::string>(), name};
    std::string key = textArg(args, 0).trimmed().toStdString();
    const std::string mode = options.value("online_mode", "create");
    if (mode == "join") {
      if (key.empty()) return answer(true, room->view());
      room->openGuest(key, self);
      enableOnlinePicks();
      return answer(true, room->view());
    }
    if (key.empty()) {
      std::vector<std::string> names;
      for (const core::CardRecord& card : loaded->cards.records()) names.push_back(card.name);
      std::array<std::uint32_t, 3> numbers{};
      randombytes_buf(numbers.data(), sizeof numbers);
      key = online::generateRoomKey(online::roomKeyWords(names), numbers);
    }
    online::RoomConfig config = online::RoomConfig::fromJson(options);
    config.referee = mode == "referee";
    if (!options.value("bots", core::Json()).is_number_integer()) config.bots = 7;
    // The room's own booster source and the computer seats' model over the loaded cards.
    auto source = std::make_shared<core::Mt19937Real>(static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch()));
    const auto timeoutText = local->get("dzyrk_timeout_ms");
    const std::int64_t timeout = timeoutText ? std::atoll(timeoutText->c_str()) : 0;
    online::HostDeps deps{.now = [] { return QDateTime::currentMSecsSinceEpoch(); },
                          .random = [source] { return source->nextNumber(); },
                          .booster =
                              [loaded, source](int setId) {
                                return core::getBooster(
                                    loaded->cards, setId, [source] { return source->nextNumber(); }, false,
                                    loaded->constants.draftBanned());
                              },
                          .pick =
                              [loaded, method = config.method](const std::vector<std::string>& ids) {
                                std::vector<const core::CardRecord*> records;
                                for (const std::string& id : ids) records.push_back(loaded->cards.cardById(id));
                                return core::pickIndex(records, method,
                                                       [] { return QRandomGenerator::global()->generateDouble(); });
                              },
                          .timeoutOverrideMs = timeout > 0 ? std::optional<std::int64_t>(timeout) : std::nullopt};
    const auto open = [=](std::optional<core::Json> restore) {
      room->openHost(key, config, self, deps, std::move(restore));
      enableOnlinePicks();
      answer(true, room->view());
    };
    const auto snapshot = room->findSnapshot(key);
    const bool restoring = args.size() > 1 && core::truthy(args[1]);
    if (snapshot && restoring) return open(snapshot);
    if (snapshot && snapshot->value("phase", "") == "drafting" && dialogs) {
      dialogs->Confirm("Прерванный турнир",
                       QString::fromStdString("По ключу «" + key + "» найден незавершённый турнир. Восстановить его?"),
                       {"Начать заново", "Восстановить"},
                       [open, snapshot](int choice) { open(choice == 1 ? snapshot : std::nullopt); });
      return;
    }
    open(std::nullopt);
  });
  bridge.add("Room", "Leave", [room, session, reply](const core::Json&, Reply answer) {
    room->destroy();
    session->onlinePick = nullptr;
    reply(std::move(answer));
  });
  // The host's lobby and clock operations.
  using HostStep = std::function<online::HostOutput(online::RoomHost&, const core::Json& args)>;
  const auto hostMethod = [&bridge, room, reply](const char* name, HostStep step) {
    bridge.add("Room", name, [room, reply, step](const core::Json& args, Reply answer) {
      if (room->host()) room->apply(step(*room->host(), args));
      reply(std::move(answer));
    });
  };
  hostMethod("Kick", [](online::RoomHost& h, const core::Json& a) { return h.kick(intArg(a, 0).value_or(-1)); });
  hostMethod("Reorder", [](online::RoomHost& h, const core::Json& a) {
    return h.reorder(intArg(a, 0).value_or(-1), intArg(a, 1).value_or(-1));
  });
  hostMethod("Shuffle", [](online::RoomHost& h, const core::Json&) { return h.shuffleSeats(); });
  hostMethod("Start", [](online::RoomHost& h, const core::Json&) { return h.startDraft(); });
  hostMethod("Pause", [](online::RoomHost& h, const core::Json&) { return h.pauseTimer(); });
  hostMethod("Resume", [](online::RoomHost& h, const core::Json&) { return h.resumeTimer(); });
  hostMethod("UpdateConfig", [stores](online::RoomHost& h, const core::Json&) {
    const core::Json options = draftOptions(stores);
    online::RoomConfig config = online::RoomConfig::fromJson(options);
    config.referee = options.value("online_mode", "") == "referee";
    return h.updateConfig(config);
  });
  bridge.add("Room", "BreakReady", [room, reply](const core::Json&, Reply answer) {
    if (room->host()) room->apply(room->host()->localBreakReady());
    if (room->guest()) room->sendBreakReady();
    reply(std::move(answer));
  });
  bridge.add("Room", "View", [reply](const core::Json&, Reply answer) { reply(std::move(answer)); });
  // The setup's banners: a stored tournament to restore, or a room to rejoin.
  bridge.add("Room", "Banners", [local](const core::Json&, Reply answer) {
    core::Json out = {{"snapshotKey", nullptr}, {"guestKey", nullptr}};
    for (const auto& [key, member] :
         {std::pair{"dzyrk_online_session", "snapshotKey"}, {"dzyrk_online_guest", "guestKey"}}) {
      const auto text = local->get(key);
      if (!text) continue;
      const core::Json stored = core::Json::parse(*text, nullptr, false);
      if (stored.is_object() && stored.value("v", core::Json()) == core::Json(1) &&
          stored.value("roomKey", core::Json()).is_string() && !stored["roomKey"].get<std::string>().empty())
        out[member] = stored["roomKey"];
    }
    answer(true, out);
  });
  bridge.add("Room", "Forget", [local](const core::Json&, Reply answer) {
    local->remove("dzyrk_online_session");
    local->remove("dzyrk_online_guest");
    answer(true, nullptr);
  });
}

}  // namespace zyrk::host
