#pragma once

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "local_storage.h"
#include "online/room_guest.h"
#include "online/room_host.h"
#include "relay_connection.h"

namespace zyrk::app {

// The current online room: a host or guest engine joined to the relay, with the clock, the
// registration and redial rules, and the stored snapshot and guest key.
class RoomService : public QObject {
  Q_OBJECT
 public:
  struct Hooks {
    std::function<void(const core::Json& view)> view;    // the room view changed
    std::function<void(const core::Json& event)> draft;  // start, booster, resume, finish, host_gone, rejected
    // The words after a relay that cannot be reached: the address tried and where to change it.
    std::function<std::string()> unreachable;
  };
  struct Timing {
    int tickMs = 1000;
    int setupMs = 15000;
    int idleMs = 35000;
    int firstRetryMs = 1000;
    int maxRetryMs = 10000;
    std::vector<int> takenRetriesMs = {2000, 4000, 8000};
  };

  RoomService(LocalStorage* storage, std::function<QUrl()> endpoint, Hooks hooks, Timing timing,
              QObject* parent = nullptr);
  ~RoomService() override;

  void setHooks(Hooks newHooks) { hooks = std::move(newHooks); }
  // A stored room state for exactly this key, when the snapshot reads back.
  std::optional<core::Json> findSnapshot(const std::string& roomKey) const;

  void openHost(const std::string& roomKey, core::online::RoomConfig config, core::online::Identity self,
                core::online::HostDeps deps, std::optional<core::Json> restore = std::nullopt);
  void openGuest(const std::string& roomKey, core::online::Identity self);
  void destroy();

  bool hosting() const { return roomHost != nullptr; }
  // The host's "Начать турнир": the start condition, once registered at the relay.
  bool canStart() const;
  // Why the host cannot start now; empty when it can or when this is no host.
  std::string startBlocker() const;
  // After a finished draft the hosted room opens its lobby again.
  void reopenLobby();
  // The host conducts without playing.
  bool refereeing() const;
  bool joined() const { return roomGuest != nullptr; }
  const core::Json& view() const { return roomView; }

  // The local player's pick and break mark: the host's own engine, or the host through the relay.
  void pick(std::size_t index, const std::string& cardId);
  void breakReady();
  // The host's lobby and clock operations; nothing happens as a guest.
  void kick(int seat);
  void reorder(int from, int to);
  void shuffle();
  void start();
  void pause();
  void resume();
  void updateConfig(const core::online::RoomConfig& config);
  // "Повторить": a failed or waiting connection tries again at once.
  void retryNow();

 private:
  // A failure's text followed by the hook's words on the address, after the joiner.
  std::string withAddress(const std::string& text, const char* joiner) const;
  // Carries out what a host operation asked for (the host's own actions come through here).
  void apply(const core::online::HostOutput& out);
  void registerHost(std::size_t takenTry);
  void dial();
  void apply(const core::online::GuestOutput& out);
  void refreshView();
  void retryLater(std::function<void()> again);
  // The relay sent more than a connection takes at once: said in the error line, logged once.
  void relayRefused();
  // The relay forwarded a room message: a refusal before it is over.
  void relayWorks();
  // The connection in use is replaced: the old one raises nothing more.
  void dropRelay();

  LocalStorage* storage;
  std::function<QUrl()> endpoint;
  Hooks hooks;
  Timing timing;
  std::string roomKey;
  std::unique_ptr<core::online::RoomHost> roomHost;
  std::unique_ptr<core::online::RoomGuest> roomGuest;
  std::unique_ptr<services::RelayConnection> relay;
  QTimer clock, retry;
  int retryMs = 1000;
  bool connecting = false;
  std::optional<std::string> error;
  // Since the relay last sent too much, with no room message through it since: retries keep
  // backing off and the refusal is not logged again.
  bool refused = false;
  core::Json roomView;
  int generation = 0;  // callbacks of a destroyed room are ignored
  int pickNo = 0;      // of the last booster a guest was shown
};

}  // namespace zyrk::app
