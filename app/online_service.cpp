#include "online_service.h"

#include <sodium.h>

#include <QDateTime>
#include <QRandomGenerator>

#include "common/json_read.h"
#include "limited/boosters.h"
#include "limited/pick_models.h"
#include "online/room_protocol.h"
#include "online/room_screen.h"
#include "stores/migrations.h"

namespace zyrk::app {

namespace online = core::online;
using core::Json;

namespace {

#ifndef ZYRK_RELAY_URL
#define ZYRK_RELAY_URL "wss://drakvelzyrk.example/zyrk-relay"
#endif

constexpr char kGroup[] = "draft_options";
constexpr char kSessionKey[] = "dzyrk_online_session";
constexpr char kGuestKey[] = "dzyrk_online_guest";
constexpr char kRelayKey[] = "dzyrk_relay_url";
// The online block's server, a friend's address, and the port the last room on this computer had.
constexpr char kServerKey[] = "dzyrk_room_server";
constexpr char kFriendKey[] = "dzyrk_room_friend";
constexpr char kPortKey[] = "dzyrk_room_port";
// The secret in the address an invitation to a room on this computer carries: kept while the
// room is, so that a restored room is found by the invitations already sent.
constexpr char kSecretKey[] = "dzyrk_room_secret";

// 128 random bits, as text that can stand in a path.
std::string newSecret() {
  std::array<unsigned char, 16> bytes;
  randombytes_buf(bytes.data(), bytes.size());
  std::array<char, 32> text{};
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return text.data();
}

bool isSecret(const std::string& text) {
  return text.size() == 22 && std::ranges::all_of(text, [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
         });
}

// The address friends reach this computer at; tests name loopback so that nothing they start
// is reached at another address of the machine.
QString roomHostAddress() {
#ifdef ZYRK_TEST_HOOKS
  if (const QString address = qEnvironmentVariable("ZYRK_TEST_ROOM_ADDRESS"); !address.isEmpty()) return address;
#endif
  return localNetworkAddress();
}

bool testAddress() {
#ifdef ZYRK_TEST_HOOKS
  return !qEnvironmentVariable("ZYRK_TEST_ROOM_ADDRESS").isEmpty();
#else
  return false;
#endif
}

std::string newUuid() {
  std::array<std::uint8_t, 16> bytes;
  randombytes_buf(bytes.data(), bytes.size());
  return core::uuidV4(bytes);
}

int seatIndex(std::int64_t value) {
  return value < -1 || value > 1000 ? -1 : static_cast<int>(value);
}

online::RoomConfig roomConfig(const Json& options) {
  online::RoomConfig config = online::RoomConfig::fromJson(options);
  config.referee = options.value("online_mode", Json()) == "referee";
  return config;
}

}  // namespace

OnlineService::OnlineService(StoreCache& stores, LocalStorage& local, DraftService& draft,
                             const CardLibrarySource& library, protocol::EventSink& events, services::Dialogs* dialogs,
                             QObject* parent)
    : QObject(parent), stores(stores), local(local), draft(draft), library(library), events(events), dialogs(dialogs) {
  room = std::make_unique<RoomService>(
      &local, [this] { return endpoint(); }, RoomService::Hooks{}, RoomService::Timing{});
  room->setHooks({.view =
                      [this](const Json& next) {
                        for (const std::string& notice : online::roomNotices(shownView, next))
                          this->events.raise(protocol::kNotice, notice);
                        shownView = next;
                        this->events.raise(protocol::kRoomView, view());
                      },
                  .draft =
                      [this](const Json& event) {
                        if (const auto cards = this->library.loaded())
                          this->draft.roomEvent(event, room->joined(), *cards);
                      },
                  .unreachable = [this] { return unreachableWords(); }});
}

OnlineService::~OnlineService() {
  room->setHooks({});
  room->destroy();
  // On quit the router's mapping is removed before the program ends.
  portMapper.reset();
  stopLocalRelay();
}

std::string OnlineService::unreachableWords() const {
  // The address without its path: a room's path is its secret.
  const std::string address =
      endpoint()
          .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
          .toString()
          .toStdString();
  if (!roomRelay) return "Адрес: " + address + ". Его можно сменить в «Настройки» → «Адрес сервера комнат».";
  return "Адрес: " + address + ".";
}

QUrl OnlineService::endpoint() const {
  if (roomRelay) return *roomRelay;
  // The build setting, unless the local key names another.
  const auto override = local.get(kRelayKey);
  return QUrl(QString::fromStdString(override && !override->empty() ? *override : ZYRK_RELAY_URL));
}

protocol::RoomView OnlineService::view() const {
  protocol::RoomView out = protocol::read<protocol::RoomView>(room->view()).value_or(protocol::RoomView{});
  out.canStart = room->canStart();
  if (room->hosting() && !out.canStart) out.startBlock = room->startBlocker();
  out.referee = room->refereeing();
  if (!out.active) {
    out.connection = "none";
    if (serverError) out.error = serverError;
  } else {
    out.connection = out.error ? "failed" : out.connecting ? "connecting" : "connected";
  }
  if (out.active && room->hosting() && localRelay) {
    // The router's address when it forwards the port (or this computer's global IPv6 address),
    // else the one on the home network.
    QString host = inviteHost;
    quint16 port = localRelay->port();
    if (mapped) {
      host = mapped->address.contains(':') ? "[" + mapped->address + "]" : mapped->address;
      if (mapped->routerMapped) port = mapped->port;
    }
    const QString address =
        QString("ws://%1:%2%3").arg(host).arg(port).arg(QString::fromStdString(localRelayOptions.guestPath));
    out.inviteAddress = address.toStdString();
    out.inviteLink = invitationLink({.relay = address, .key = out.roomKey}).toStdString();
    out.inviteNote = mappingNote;
  }
  return out;
}

bool OnlineService::localServer() const {
  return local.get(kServerKey).value_or("") == "local";
}

std::expected<void, core::Error> OnlineService::startLocalRelay() {
  if (!localRelay) {
    // Every interface, or only the address tests name.
    const std::string address = testAddress() ? roomHostAddress().toStdString() : "0.0.0.0";
    // The port of the last room first, so that friends of a restored room find it where it was.
    const int last = std::atoi(local.get(kPortKey).value_or("0").c_str());
    // Only this program may host, its one room; only holders of the invitation may join. The
    // guests' secret outlives the program while the room is kept; the host's is new each time.
    std::string guestSecret = local.get(kSecretKey).value_or("");
    if (!isSecret(guestSecret)) {
      guestSecret = newSecret();
      if (auto saved = local.set(kSecretKey, guestSecret); !saved) return std::unexpected(saved.error());
    }
    localRelayOptions = relay::RelayOptions{.figuresMs = 0,
                                            .maxConnections = 64,
                                            .maxPerAddress = 20,
                                            .maxRooms = 1,
                                            .hostPath = "/zyrk-relay/" + newSecret(),
                                            .guestPath = "/zyrk-relay/" + guestSecret};
    auto relay = std::make_unique<relay::RelayThread>(localRelayOptions);
    auto started = relay->start(address, last > 0 && last < 65536 ? static_cast<std::uint16_t>(last) : 0);
    if (!started && last > 0) started = relay->start(address, 0);
    if (!started) {
      return std::unexpected(core::Error{"Не удалось открыть порт для комнаты на этом компьютере: " + started.error() +
                                         ". Выберите сервер «Интернет»."});
    }
    localRelay = std::move(relay);
    (void)local.set(kPortKey, std::to_string(*started));
    inviteHost = roomHostAddress();
    // Tests name the address friends use; they reach no router.
    if (!testAddress()) mapPort();
  }
  roomRelay = QUrl(QString("ws://%1:%2%3")
                       .arg(testAddress() ? roomHostAddress() : QString("127.0.0.1"))
                       .arg(localRelay->port())
                       .arg(QString::fromStdString(localRelayOptions.hostPath)));
  return {};
}

void OnlineService::stopLocalRelay() {
  // The router forwards the port no longer; leaving the room does not wait for its answer.
  if (portMapper) portMapper->close();
  portMapper.reset();
  mapped.reset();
  mappingNote.reset();
  localRelay.reset();
}

void OnlineService::mapPort() {
  mapped.reset();
  mappingNote =
      "Спрашиваем роутер, откроет ли он порт " + std::to_string(localRelay->port()) + " для друзей из интернета…";
  portMapper = std::make_unique<services::PortMapper>();
  connect(portMapper.get(), &services::PortMapper::lost, this, [this](const QString& reason) {
    mapped.reset();
    mappingNote = reason.toStdString();
    events.raise(protocol::kRoomView, view());
  });
  portMapper->open(localRelay->port(), [this](services::PortMapper::Result result) {
    if (result) {
      mapped = *result;
      mappingNote = result->routerMapped ? "Роутер открыл порт (" + result->method.toStdString() +
                                               "): друзья из интернета подключатся по этому приглашению."
                                         : "Друзья подключатся по IPv6-адресу этого компьютера.";
    } else {
      mappingNote = result.error().message + " В домашней сети приглашение работает и так.";
    }
    events.raise(protocol::kRoomView, view());
  });
}

protocol::RoomView OnlineService::retry() {
  room->retryNow();
  return view();
}

protocol::RoomServerView OnlineService::server() const {
  return {.server = localServer() ? "local" : "internet",
          .friendAddress = local.get(kFriendKey).value_or(""),
          .error = serverError};
}

protocol::RoomServerView OnlineService::setServer(const protocol::Choice<protocol::RoomServers>& choice) {
  serverError.reset();
  if (auto saved = local.set(kServerKey, choice.value); !saved) serverError = saved.error().message;
  return server();
}

protocol::RoomServerView OnlineService::setFriendAddress(const std::string& text) {
  const auto address = checkRelayAddress(QString::fromStdString(text));
  if (!address) {
    protocol::RoomServerView out = server();
    out.error = address.error().message;
    return out;
  }
  serverError.reset();
  if (auto saved = local.set(kFriendKey, address->toStdString()); !saved) serverError = saved.error().message;
  return server();
}

protocol::RelayAddressView OnlineService::relayAddress() const {
  return {.address = local.get(kRelayKey).value_or(""), .builtIn = ZYRK_RELAY_URL, .error = std::nullopt};
}

protocol::RelayAddressView OnlineService::setRelayAddress(const std::string& text) {
  const auto address = checkRelayAddress(QString::fromStdString(text));
  if (!address) {
    protocol::RelayAddressView out = relayAddress();
    out.error = address.error().message;
    return out;
  }
  if (address->isEmpty()) {
    local.remove(kRelayKey);
  } else if (auto saved = local.set(kRelayKey, address->toStdString()); !saved) {
    protocol::RelayAddressView out = relayAddress();
    out.error = saved.error().message;
    return out;
  }
  return relayAddress();
}

void OnlineService::acceptInvitation(const std::string& link) {
  const auto invitation = readInvitation(link);
  if (!invitation) {
    events.raise(protocol::kNotice, invitation.error().message);
    return;
  }
  if (!active()) return joinInvited(*invitation);
  if (!dialogs) return;  // nobody to ask: the room stays
  const std::string current = room->view().value("roomKey", std::string());
  const std::string question =
      room->hosting()
          ? "Вы организатор комнаты «" + current + "». Если принять приглашение в комнату «" + invitation->key +
                "», ваша комната закроется и игроки в ней будут отключены. Принять приглашение?"
          : "Вы в комнате «" + current + "». Если принять приглашение в комнату «" + invitation->key +
                "», вы выйдете из неё. Принять приглашение?";
  dialogs->Confirm("Приглашение в комнату", QString::fromStdString(question), {"Нет", "Да"},
                   [this, accepted = *invitation](int choice) {
                     if (choice != 1) return;
                     leave();
                     joinInvited(accepted);
                   });
}

void OnlineService::joinInvited(const RoomInvitation& invitation) {
  if (auto saved = local.set(kFriendKey, invitation.relay.toStdString()); !saved) {
    events.raise(protocol::kNotice, saved.error().message);
    return;
  }
  (void)local.set(kServerKey, "local");
  Json options = stores.group(kGroup);
  options["online_mode"] = "join";
  stores.setSettingsGroup(kGroup, options);
  events.raise(protocol::kImportOpen, std::string("/app/draft"));
  connectRoom(invitation.key, false, nullptr, [this](const std::expected<protocol::RoomView, core::Error>&) {
    events.raise(protocol::kRoomView, view());
  });
}

protocol::RoomClock OnlineService::clock() const {
  const online::RoomClock now = online::roomClock(room->view(), QDateTime::currentMSecsSinceEpoch());
  return {.shown = now.shown, .text = now.text, .style = now.shown ? now.style : "normal"};
}

std::string OnlineService::newKey(const CardLibrary& cards) const {
  std::vector<std::string> names;
  for (const core::CardRecord& card : cards.cards.records()) names.push_back(card.name);
  std::array<std::uint32_t, 3> numbers{};
  randombytes_buf(numbers.data(), sizeof numbers);
  return online::generateRoomKey(online::roomKeyWords(names), numbers);
}

core::draft::SetupRoom OnlineService::setupRoom() const {
  core::draft::SetupRoom seats{.active = active(), .guest = active() && room->joined()};
  for (const Json& seat : room->view().value("roster", Json::array())) {
    if (!seat.value("bot", false)) ++seats.humans;
  }
  return seats;
}

void OnlineService::settingsChanged(const Json& options) {
  if (room->hosting() && room->view().value("phase", Json()) == "lobby") room->updateConfig(roomConfig(options));
}

bool OnlineService::active() const {
  return room->view().value("active", false);
}

void OnlineService::pick(std::size_t index, const std::string& card) {
  room->pick(index, card);
}

void OnlineService::leave() {
  if (!active()) return;
  if (room->hosting()) local.remove(kSessionKey);
  room->destroy();
  stopLocalRelay();
  local.remove(kSecretKey);
}

std::string OnlineService::userId() {
  Json options = stores.group(kGroup);
  if (!options.value("user_uuid", Json()).is_string()) {
    options["user_uuid"] = newUuid();
    stores.setSettingsGroup(kGroup, options);
  }
  return options["user_uuid"].get<std::string>();
}

bool OnlineService::stored() const {
  return !active() && (local.get(kSessionKey).has_value() || local.get(kGuestKey).has_value());
}

void OnlineService::connectRoom(const std::string& givenKey, bool restore, std::shared_ptr<const CardLibrary> cards,
                                protocol::Done<protocol::RoomView> done) {
  const std::string id = userId();
  Json options = stores.group(kGroup);
  const std::string name = online::sanitiseName(options.value("name", Json()));
  options["name"] = name;
  stores.setSettingsGroup(kGroup, options);
  const online::Identity self{id, name};
  std::string key = QString::fromStdString(givenKey).trimmed().toStdString();
  const Json mode = options.value("online_mode", Json("create"));
  serverError.reset();
  if (mode == "join") {
    stopLocalRelay();
    roomRelay.reset();
    if (localServer()) {
      const auto address = checkRelayAddress(QString::fromStdString(local.get(kFriendKey).value_or("")));
      if (!address || address->isEmpty()) {
        serverError = address ? "Укажите адрес компьютера друга" : address.error().message;
        return done(view());
      }
      roomRelay = QUrl(*address);
    }
    if (!key.empty()) room->openGuest(key, self);
    return done(view());
  }
  if (!localServer()) {
    stopLocalRelay();
    roomRelay.reset();
  } else if (auto started = startLocalRelay(); !started) {
    serverError = started.error().message;
    return done(view());
  }
  if (key.empty()) key = newKey(*cards);
  online::RoomConfig config = roomConfig(options);
  if (!options.value("bots", Json()).is_number_integer()) config.bots = 7;
  // The room's own booster source and the computer seats' model over the loaded cards.
  auto source = std::make_shared<core::Mt19937Real>(static_cast<std::uint32_t>(QDateTime::currentMSecsSinceEpoch()));
  const auto timeoutText = local.get("dzyrk_timeout_ms");
  const std::int64_t timeout = timeoutText ? std::atoll(timeoutText->c_str()) : 0;
  online::HostDeps deps{
      .now = [] { return QDateTime::currentMSecsSinceEpoch(); },
      .random = [source] { return source->nextNumber(); },
      .booster =
          [cards, source](int setId) {
            return core::getBooster(
                cards->cards, setId, [source] { return source->nextNumber(); }, false, cards->constants.draftBanned());
          },
      .pick =
          [cards, method = config.method](const std::vector<std::string>& ids) {
            std::vector<const core::CardRecord*> records;
            for (const std::string& id : ids) records.push_back(cards->cards.cardById(id));
            return core::pickIndex(records, method, [] { return QRandomGenerator::global()->generateDouble(); });
          },
      .timeoutOverrideMs = timeout > 0 ? std::optional<std::int64_t>(timeout) : std::nullopt};
  const auto open = [this, key, config, self, deps, done](std::optional<Json> snapshot) {
    room->openHost(key, config, self, deps, std::move(snapshot));
    done(view());
  };
  const auto snapshot = room->findSnapshot(key);
  if (snapshot && restore) return open(snapshot);
  if (snapshot && snapshot->value("phase", Json()) == "drafting" && dialogs) {
    dialogs->Confirm("Прерванный турнир",
                     QString::fromStdString("По ключу «" + key + "» найден незавершённый турнир. Восстановить его?"),
                     {"Начать заново", "Восстановить"},
                     [open, snapshot](int choice) { open(choice == 1 ? snapshot : std::nullopt); });
    return;
  }
  open(std::nullopt);
}

protocol::RoomView OnlineService::leaveRoom() {
  room->destroy();
  stopLocalRelay();
  // The next room here gets invitations of its own: the ones sent for this one admit nobody.
  local.remove(kSecretKey);
  return view();
}

protocol::RoomView OnlineService::kick(std::int64_t seat) {
  room->kick(seatIndex(seat));
  return view();
}

protocol::RoomView OnlineService::reorder(std::int64_t from, std::int64_t to) {
  room->reorder(seatIndex(from), seatIndex(to));
  return view();
}

protocol::RoomView OnlineService::shuffle() {
  room->shuffle();
  return view();
}

protocol::RoomView OnlineService::start() {
  room->start();
  return view();
}

protocol::RoomView OnlineService::pause() {
  room->pause();
  return view();
}

protocol::RoomView OnlineService::resume() {
  room->resume();
  return view();
}

protocol::RoomView OnlineService::updateConfig() {
  room->updateConfig(roomConfig(stores.group(kGroup)));
  return view();
}

protocol::RoomView OnlineService::breakReady() {
  room->breakReady();
  return view();
}

protocol::RoomBanners OnlineService::banners() const {
  protocol::RoomBanners out;
  for (const auto& [key, member] : {std::pair{kSessionKey, &out.snapshotKey}, {kGuestKey, &out.guestKey}}) {
    const auto text = local.get(key);
    if (!text) continue;
    const Json stored = core::readJson(*text).value_or(Json());
    if (stored.is_object() && stored.value("v", Json()) == Json(1) && stored.value("roomKey", Json()).is_string() &&
        !stored["roomKey"].get<std::string>().empty())
      *member = stored["roomKey"].get<std::string>();
  }
  return out;
}

void OnlineService::forget() {
  local.remove(kSessionKey);
  local.remove(kGuestKey);
}

void OnlineService::tournamentEnded() {
  room->reopenLobby();
}

}  // namespace zyrk::app
