/*
 * Runs one online room at a time, as host or as guest, over a single relay connection. openHost
 * and openGuest tear down the previous room, then registerHost or dial connects. Relay messages
 * and the user's commands go to the room object, and apply carries out its answer: messages,
 * dropped links, stored records, events, and last a fresh view. Callbacks for a connection's
 * outcome or loss compare their captured generation with the current one, so those of a destroyed
 * room do nothing. The error, the refused flag and the retry timer serve both roles.
 */
#include "room_service.h"

#include <QDateTime>

#include "common/json_read.h"
#include "log.h"
#include "online/room_protocol.h"

namespace zyrk::app {

namespace {
constexpr char kSessionKey[] = "dzyrk_online_session";
constexpr char kGuestKey[] = "dzyrk_online_guest";
// The registration try that follows a lost connection: retried without limit.
constexpr std::size_t kAgain = SIZE_MAX;
std::int64_t nowMs() {
  return QDateTime::currentMSecsSinceEpoch();
}
std::string tooLargeText() {
  return "Сервер комнат прислал слишком большое сообщение (больше " +
         std::to_string(services::RelayConnection::kMaxIncomingBytes / (1024 * 1024)) + " МБ); соединение закрыто";
}
}  // namespace

RoomService::RoomService(LocalStorage* storage, std::function<QUrl()> endpoint, Hooks hooks, Timing timing,
                         QObject* parent)
    : QObject(parent),
      storage(storage),
      endpoint(std::move(endpoint)),
      hooks(std::move(hooks)),
      timing(std::move(timing)),
      roomView(core::online::defaultRoomView()) {
  // Single shot, because the next try is scheduled only after the current one has failed.
  retry.setSingleShot(true);
  connect(&clock, &QTimer::timeout, this, [this] {
    if (roomHost) apply(roomHost->tick());
  });
}

RoomService::~RoomService() {
  destroy();
}

// Gives back the saved state of the room with this key, in the shape that apply stores: version 1,
// the key, and the state as JSON text. A record of another room or shape yields nothing and stays
// in storage; a matching record whose state cannot be read is removed.
std::optional<core::Json> RoomService::findSnapshot(const std::string& key) const {
  const auto text = storage->get(kSessionKey);
  if (!text) return std::nullopt;
  // Text that does not parse becomes null here and is turned away by the is_object test.
  const core::Json stored = core::readJson(*text).value_or(core::Json());
  if (!stored.is_object() || stored.value("v", core::Json()) != core::Json(1) ||
      stored.value("roomKey", core::Json()) != core::Json(key) || !stored.value("state", core::Json()).is_string()) {
    return std::nullopt;
  }
  auto state = core::online::RoomHost::readSnapshot(stored["state"].get<std::string>());
  if (!state) storage->remove(kSessionKey);
  return state;
}

void RoomService::destroy() {
  // Raised before the relay is closed, so a connection callback that still arrives finds a
  // different generation and returns.
  ++generation;
  clock.stop();
  retry.stop();
  retry.disconnect();
  dropRelay();
  // Only the guest's record goes with the room. The host's snapshot stays, so findSnapshot can
  // still offer the draft later.
  if (roomGuest) storage->remove(kGuestKey);
  roomHost.reset();
  roomGuest.reset();
  connecting = false;
  error.reset();
  refused = false;
  roomView = core::online::defaultRoomView();
  // The destructor comes through here too, so whatever hooks.view refers to must outlive this
  // object.
  if (hooks.view) hooks.view(roomView);
}

void RoomService::dropRelay() {
  if (!relay) return;
  relay->close();
  // Deletion waits for the event loop, because this can run inside one of the relay's own
  // callbacks, for example when a hook called from there closes the room.
  relay.release()->deleteLater();
}

// Records that the relay ended the link over an oversized message. The refused flag limits the log
// to one line per series, and while it is set a mere successful connection does not shorten the
// retry pause. Otherwise a relay that accepts and then sends too much again would be called at the
// shortest interval without end.
void RoomService::relayRefused() {
  error = tooLargeText();
  if (!refused) services::logError("Подключение прервано:", QString::fromStdString(*error));
  refused = true;
}

// Called on guest traffic or host data that arrived whole: only this, and not the connection
// alone, ends a refused series and brings the pause back to its first value.
void RoomService::relayWorks() {
  if (!refused) return;
  refused = false;
  retryMs = timing.firstRetryMs;
}

void RoomService::retryLater(std::function<void()> again) {
  // The previous action must be disconnected first, or one timeout would run both the old and the
  // new one.
  retry.disconnect();
  connect(&retry, &QTimer::timeout, this, std::move(again));
  retry.start(retryMs);
  // The pause doubles up to the limit: with a first value of 1000 and a maximum of 5000 the waits
  // are 1000, 2000, 4000, 5000, 5000.
  retryMs = std::min(retryMs * 2, timing.maxRetryMs);
}

void RoomService::openHost(const std::string& key, core::online::RoomConfig config, core::online::Identity self,
                           core::online::HostDeps deps, std::optional<core::Json> restore) {
  // Must come first: it resets the view, the error and the generation that the new connection will
  // capture.
  destroy();
  roomKey = key;
  // With a snapshot the room is built from it and config is not used.
  roomHost = restore ? std::make_unique<core::online::RoomHost>(key, self, std::move(deps), *restore)
                     : std::make_unique<core::online::RoomHost>(key, config, self, std::move(deps));
  connecting = true;
  retryMs = timing.firstRetryMs;
  // Shows the room as connecting before the relay has answered.
  refreshView();
  registerHost(0);
}

// Connects the host to the relay. takenTry is the index of the next wait in timing.takenRetriesMs,
// or kAgain once an established link has been lost. A first registration that fails stops with an
// error shown, after the waits for a taken key; with kAgain the tries go on until one works.
void RoomService::registerHost(std::size_t takenTry) {
  const int current = generation;
  using Failure = services::RelayConnection::Failure;
  services::RelayConnection::Handlers handlers{.guestJoined = [this](qint64) { relayWorks(); },
                                               .guestData =
                                                   [this](qint64 cid, const core::Json& message) {
                                                     relayWorks();
                                                     if (roomHost) apply(roomHost->received(cid, message));
                                                   },
                                               .guestLeft =
                                                   [this](qint64 cid) {
                                                     relayWorks();
                                                     if (roomHost) apply(roomHost->linkClosed(cid));
                                                   },
                                               .data = nullptr,
                                               .down =
                                                   [this, current] {
                                                     if (current != generation || !roomHost) return;
                                                     if (relay && relay->endedTooLarge()) relayRefused();
                                                     // Every guest link is gone with the relay; register again until it
                                                     // works.
                                                     apply(roomHost->relayDown());
                                                     connecting = true;
                                                     refreshView();
                                                     // A normal loss starts again from the shortest
                                                     // pause; after an oversized message the grown pause
                                                     // is kept.
                                                     if (!refused) retryMs = timing.firstRetryMs;
                                                     retryLater([this] { registerHost(kAgain); });
                                                   }};
  dropRelay();
  relay = std::make_unique<services::RelayConnection>(endpoint(), std::move(handlers),
                                                      services::RelayConnection::Timing{timing.setupMs, timing.idleMs});
  // apply starts the clock as soon as the phase is drafting, so a drafting room with a stopped
  // clock has come from a snapshot and not yet been resumed. Taken before open, since the callback
  // starts the clock itself.
  const bool restored = roomHost->phase() == "drafting" && !clock.isActive();
  relay->open(services::RelayConnection::Role::Host, QString::fromStdString(core::online::relayRoomId(roomKey)),
              [this, current, takenTry, restored](std::optional<Failure> failure) {
                if (current != generation || !roomHost) return;
                if (!failure) {
                  connecting = false;
                  error.reset();
                  if (!refused) retryMs = timing.firstRetryMs;
                  if (restored) {
                    // The restored draft begins to tick once the relay has accepted the room, and
                    // the output of resumeRestored then has an open link to go out on.
                    clock.start(timing.tickMs);
                    apply(roomHost->resumeRestored());
                  }
                  refreshView();
                  return;
                }
                if (*failure == Failure::TooLarge) {
                  relayRefused();
                  refreshView();
                  // A first registration stops here with the error shown, and retryNow is the way
                  // on; a reconnecting room tries again after a growing pause.
                  if (takenTry == kAgain) retryLater([this] { registerHost(kAgain); });
                  return;
                }
                if (takenTry == kAgain) {
                  retryLater([this] { registerHost(kAgain); });  // without limit, until it works
                  return;
                }
                // With three waits in the list, tries 0, 1 and 2 each wait and try again, and try
                // 3 falls through to the error: four attempts in all. kAgain has already returned
                // above, so it is not used as an index.
                if (*failure == Failure::Taken && takenTry < timing.takenRetriesMs.size()) {
                  retry.disconnect();
                  connect(&retry, &QTimer::timeout, this, [this, takenTry] { registerHost(takenTry + 1); });
                  retry.start(timing.takenRetriesMs[takenTry]);
                  return;
                }
                // connecting stays true here, which keeps canStart false; refreshView shows the
                // error instead of the connecting state.
                error = *failure == Failure::Taken
                            ? "Ключ занят: комната с таким ключом уже открыта"
                            : withAddress("Не удалось подключиться к серверу онлайн-драфта", ". ");
                services::logError("Подключение не удалось:", QString::fromStdString(*error));
                refreshView();
              });
}

std::string RoomService::withAddress(const std::string& text, const char* joiner) const {
  // The hook is optional; without it, or when it returns an empty text, the message is left as it
  // is.
  const std::string where = hooks.unreachable ? hooks.unreachable() : std::string();
  return where.empty() ? text : text + joiner + where;
}

void RoomService::openGuest(const std::string& key, core::online::Identity self) {
  destroy();
  roomKey = key;
  // The guest gets nowMs itself, not its result, so it can ask for the current time whenever it
  // needs it.
  roomGuest = std::make_unique<core::online::RoomGuest>(key, std::move(self), nowMs);
  retryMs = timing.firstRetryMs;
  refreshView();
  dial();
}

// Connects the guest to the relay. Unlike a first host registration it does not give up: a lost
// link, a missing room and an unreachable server each schedule another dial, until the guest is
// stopped or the room is destroyed.
void RoomService::dial() {
  const int current = generation;
  using Failure = services::RelayConnection::Failure;
  services::RelayConnection::Handlers handlers{.guestJoined = nullptr,
                                               .guestData = nullptr,
                                               .guestLeft = nullptr,
                                               .data =
                                                   [this](const core::Json& message) {
                                                     relayWorks();
                                                     if (roomGuest) apply(roomGuest->received(message));
                                                   },
                                               .down =
                                                   [this, current] {
                                                     // apply closes the relay itself when the guest has
                                                     // stopped, and that closing must not lead to a new
                                                     // dial.
                                                     if (current != generation || !roomGuest || roomGuest->stopped())
                                                       return;
                                                     if (relay && relay->endedTooLarge()) relayRefused();
                                                     apply(roomGuest->hostUnreachable(false));
                                                     retryLater([this] { dial(); });
                                                   }};
  dropRelay();
  relay = std::make_unique<services::RelayConnection>(endpoint(), std::move(handlers),
                                                      services::RelayConnection::Timing{timing.setupMs, timing.idleMs});
  relay->open(services::RelayConnection::Role::Guest, QString::fromStdString(core::online::relayRoomId(roomKey)),
              [this, current](std::optional<Failure> failure) {
                if (current != generation || !roomGuest || roomGuest->stopped()) return;
                if (!failure) {
                  if (!refused) retryMs = timing.firstRetryMs;
                  error.reset();
                  apply(roomGuest->joined());
                  return;
                }
                if (*failure == Failure::TooLarge) {
                  relayRefused();
                  refreshView();
                  retryLater([this] { dial(); });
                  return;
                }
                // The first failure of a series is logged; the retries that follow are not.
                const bool first = !error && roomGuest->view().value("error", core::Json()).is_null();
                // Here the relay answered but has no such room, so the guest object handles it.
                // Other failures set this class's own error, which refreshView lays over the
                // guest's view.
                if (*failure == Failure::NoRoom) {
                  apply(roomGuest->hostUnreachable(true));
                } else {
                  error = withAddress("Сервер недоступен. Повторяем…", " ");
                  refreshView();
                }
                // Both branches have refreshed roomView by now, so this is the text the user sees,
                // whichever side it came from.
                const core::Json shown = roomView.value("error", core::Json());
                if (first && shown.is_string())
                  services::logError("Подключение не удалось:", QString::fromStdString(shown.get<std::string>()));
                retryLater([this] { dial(); });
              });
}

// Carries out one answer of the host room. The order matters: messages go out before links are
// dropped, storage follows, and the view comes last so that it shows the result. Without a relay
// the messages are discarded, while saving, events and the view still happen.
void RoomService::apply(const core::online::HostOutput& out) {
  if (!roomHost) return;
  for (const auto& [link, message] : out.sends) {
    if (relay) relay->sendTo(link, message);
  }
  for (const core::online::LinkId link : out.drops) {
    if (relay) relay->drop(link);
  }
  if (out.saveSnapshot) {
    // findSnapshot tests these same fields, so a change of shape has to be made in both places.
    // The state is stored as text inside the record, not as a nested object.
    const core::Json record = {
        {"v", 1}, {"roomKey", roomKey}, {"state", roomHost->state().dump()}, {"savedAt", nowMs()}};
    // A failed save is only logged; the draft goes on without it.
    if (auto saved = storage->set(kSessionKey, record.dump()); !saved)
      services::logError("Снапшот комнаты не сохранился:", QString::fromStdString(saved.error().message));
  }
  // Comes after the save, so if an answer asks for both, the record ends up removed.
  if (out.deleteSnapshot) storage->remove(kSessionKey);
  // The clock follows the phase: it runs during the draft and stops in any other phase. The
  // isActive test keeps a running clock from being restarted by each answer.
  if (roomHost->phase() == "drafting" && !clock.isActive()) clock.start(timing.tickMs);
  if (roomHost->phase() != "drafting") clock.stop();
  for (const core::Json& event : out.events) {
    if (hooks.draft) hooks.draft(event);
  }
  refreshView();
}

void RoomService::apply(const core::online::GuestOutput& out) {
  if (!roomGuest) return;
  for (const core::Json& message : out.sends) {
    if (relay) relay->send(message);
  }
  // The result is dropped deliberately: the room works the same when this record cannot be stored.
  if (out.saveGuestKey)
    (void)storage->set(kGuestKey, core::Json{{"v", 1}, {"roomKey", roomKey}, {"savedAt", nowMs()}}.dump());
  if (out.deleteGuestKey) storage->remove(kGuestKey);
  // After the sends above, so the last messages are handed over before the link closes.
  if (roomGuest->stopped() && relay) relay->close();
  for (const core::Json& event : out.events) {
    // These two events carry the pick number; pick() sends it back to the host together with the
    // round.
    if (event.value("event", "") == "booster" || event.value("event", "") == "resume")
      pickNo = event.value("pickNo", 0);
    if (hooks.draft) hooks.draft(event);
  }
  refreshView();
}

// The host applies the pick at once. A guest only sends it, and its view changes when the host
// answers; while it is not linked the pick is ignored.
void RoomService::pick(std::size_t index, const std::string& cardId) {
  if (roomHost) return apply(roomHost->localPick(index, cardId));
  if (roomGuest && roomGuest->linked() && relay)
    relay->send(roomGuest->pickMessage(roomView.value("round", 0), pickNo, static_cast<int>(index), cardId));
}

void RoomService::breakReady() {
  if (roomHost) return apply(roomHost->localBreakReady());
  if (roomGuest && roomGuest->linked() && relay) relay->send(roomGuest->breakReadyMessage());
}

// This and the controls down to updateConfig belong to the host; for a guest, or without a room,
// they do nothing.
void RoomService::kick(int seat) {
  if (roomHost) apply(roomHost->kick(seat));
}

void RoomService::reorder(int from, int to) {
  if (roomHost) apply(roomHost->reorder(from, to));
}

void RoomService::shuffle() {
  if (roomHost) apply(roomHost->shuffleSeats());
}

void RoomService::start() {
  if (roomHost) apply(roomHost->startDraft());
}

void RoomService::pause() {
  if (roomHost) apply(roomHost->pauseTimer());
}

void RoomService::resume() {
  if (roomHost) apply(roomHost->resumeTimer());
}

void RoomService::updateConfig(const core::online::RoomConfig& config) {
  if (roomHost) apply(roomHost->updateConfig(config));
}

// The connecting flag also stays set after a failed registration, so a draft cannot start until
// the relay has accepted the room.
bool RoomService::canStart() const {
  return roomHost && !connecting && roomHost->canStart();
}

std::string RoomService::startBlocker() const {
  if (!roomHost) return {};
  // Tested before connecting, because after a failed registration both are set and the failure is
  // the one to report.
  if (error) return "Нет связи с сервером комнат.";
  if (connecting) return "Ждём связи с сервером комнат…";
  return roomHost->startBlocker();
}

void RoomService::reopenLobby() {
  if (roomHost) apply(roomHost->reopenLobby());
}

bool RoomService::refereeing() const {
  return roomHost && roomHost->state().value("referee", false);
}

void RoomService::retryNow() {
  // Does nothing while all is well. A guest does not set connecting, so for it only the error
  // counts.
  if (!connecting && !error) return;
  // The waiting try is cancelled, or it would open a second connection after this one.
  retry.stop();
  retryMs = timing.firstRetryMs;
  error.reset();
  if (roomHost) {
    connecting = true;
    refreshView();
    // The index is already past the last wait, so a key that is still taken is reported at once.
    registerHost(timing.takenRetriesMs.size());  // one more try; a failure shows again
  } else if (roomGuest) {
    refreshView();
    dial();
  }
}

// Rebuilds the view and hands it to the hook. A guest's view comes from its room object with this
// class's error laid on top; a host's is put together from the room state. Without a room the
// present view is corrected and sent again.
void RoomService::refreshView() {
  if (roomGuest) {
    roomView = roomGuest->view();
    if (error) roomView["error"] = *error;
  } else if (roomHost) {
    const core::Json& room = roomHost->state();
    roomView = core::online::defaultRoomView();
    const core::Json roster = roomHost->roster();
    int bots = 0;
    for (const core::Json& seat : roster) bots += seat.value("bot", false) ? 1 : 0;
    int ready = 0, total = 0;
    const core::Json players = roomHost->players();
    for (const core::Json& player : players) {
      // Only people who are online and not refereeing count towards the break. With 3 bots, a
      // referee and 4 players online, 2 of them with picked set, the page gets 2 of 4.
      if (player.value("bot", false) || player.value("referee", false) || !player.value("online", false)) continue;
      ++total;
      ready += player.value("picked", false) ? 1 : 0;
    }
    // Laid over the default view, so keys that are not listed here keep their defaults.
    roomView.update({{"active", true},
                     {"role", "host"},
                     {"roomKey", roomKey},
                     {"phase", roomHost->phase()},
                     {"roster", roster},
                     {"players", players},
                     {"bots", bots},
                     {"total", roster.size()},
                     {"mySeat", 0},
                     {"deadline", room.value("deadlineAt", std::int64_t{0})},
                     {"round", room.value("round", 0)},
                     {"error", error ? core::Json(*error) : core::Json()},
                     {"connecting", connecting},
                     {"onBreak", room.value("onBreak", false)},
                     {"breakReadyCount", room.value("onBreak", false) ? ready : 0},
                     {"breakTotal", room.value("onBreak", false) ? total : 0},
                     {"paused", roomHost->paused()},
                     {"pausedRemainMs", roomHost->pausedRemainMs()}});
  }
  // Connecting, connected or failed, never two at once; and while not connected, this program's
  // own seat is not shown as online.
  if (roomView.value("error", core::Json()).is_string()) roomView["connecting"] = false;
  const bool linked = !roomView.value("connecting", false) && !roomView.value("error", core::Json()).is_string();
  if (!linked) {
    const std::int64_t me = roomView.value("mySeat", std::int64_t{0});
    for (core::Json& seat : roomView["roster"]) {
      // A roster entry without a seat number reads as -1 and so is not taken for seat 0.
      if (seat.value("seat", std::int64_t{-1}) == me) seat["connected"] = false;
    }
  }
  if (hooks.view) hooks.view(roomView);
}

}  // namespace zyrk::app
