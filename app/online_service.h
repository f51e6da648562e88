#pragma once

#include <QObject>
#include <string>

#include "card_library.h"
#include "dialogs.h"
#include "draft_service.h"
#include "local_storage.h"
#include "port_mapper.h"
#include "protocol.h"
#include "relay_thread.h"
#include "room_address.h"
#include "room_service.h"
#include "store_cache.h"

namespace zyrk::app {

// The online room as the limited screen uses it: connecting as host or guest with the identity
// of the draft options, the lobby's operations, the clock controls and the setup's banners. The
// room's events drive the draft options (through the draft service) and reach the page as
// "room:view" and "draft:effects".
class OnlineService : public QObject, public RoomLink {
  Q_OBJECT
 public:
  OnlineService(StoreCache& stores, LocalStorage& local, DraftService& draft, const CardLibrarySource& library,
                protocol::EventSink& events, services::Dialogs* dialogs, QObject* parent = nullptr);
  ~OnlineService() override;

  // "Создать комнату" / "Подключиться": the role, name and uuid come from the draft options; an
  // empty key makes one up for a host. A stored snapshot of the key is restored when asked, or
  // after the "Прерванный турнир" question.
  void connectRoom(const std::string& key, bool restore, std::shared_ptr<const CardLibrary> cards,
                   protocol::Done<protocol::RoomView> done);
  protocol::RoomView leaveRoom();
  protocol::RoomView kick(std::int64_t seat);
  protocol::RoomView reorder(std::int64_t from, std::int64_t to);
  protocol::RoomView shuffle();
  protocol::RoomView start();
  protocol::RoomView pause();
  protocol::RoomView resume();
  // The host's room takes the draft options' settings anew.
  protocol::RoomView updateConfig();
  protocol::RoomView breakReady();
  protocol::RoomView view() const;
  // The players bar's clock now.
  protocol::RoomClock clock() const;
  // A key for the empty key field: three words of the card names.
  std::string newKey(const CardLibrary& cards) const;
  // The user's identifier in online events ("user_uuid"), made on first use.
  std::string userId();
  // The setup's banners: a stored tournament to restore, or a room to rejoin.
  protocol::RoomBanners banners() const;
  void forget();
  // "Повторить": the failed or waiting link to the relay tries again at once.
  protocol::RoomView retry();

  // The online block's "Сервер:": rooms through the relay on the Internet, or on this computer
  // (a host runs the relay inside the program; a player joins a friend's at an address).
  protocol::RoomServerView server() const;
  protocol::RoomServerView setServer(const protocol::Choice<protocol::RoomServers>& server);
  protocol::RoomServerView setFriendAddress(const std::string& address);
  // The settings popup's address of the relay on the Internet; empty for the built-in one.
  protocol::RelayAddressView relayAddress() const;
  protocol::RelayAddressView setRelayAddress(const std::string& address);
  // An invitation link from outside: the limited screen opens and joins its room as a player.
  // A link that does not read says why and joins nothing. While in a room (hosting or
  // playing), the user is asked first; "Нет" keeps the room and every saved choice as they are.
  void acceptInvitation(const std::string& link);

  // RoomLink
  bool active() const override;
  void pick(std::size_t index, const std::string& card) override;
  void leave() override;
  bool stored() const override;
  core::draft::SetupRoom setupRoom() const override;
  void settingsChanged(const core::Json& options) override;
  void tournamentEnded() override;

 private:
  StoreCache& stores;
  LocalStorage& local;
  DraftService& draft;
  const CardLibrarySource& library;
  protocol::EventSink& events;
  services::Dialogs* dialogs;
  // The relay for this room: the Internet's, the one inside this program, or a friend's.
  QUrl endpoint() const;
  // After a relay that cannot be reached: the address tried (without the room's secret) and
  // where it is set.
  std::string unreachableWords() const;
  // Starts the relay inside the program (again on the port it had, when that is free).
  std::expected<void, core::Error> startLocalRelay();
  void stopLocalRelay();
  bool localServer() const;
  void joinInvited(const RoomInvitation& invitation);

  std::unique_ptr<RoomService> room;
  core::Json shownView;  // the last room view the page heard of, for the toasts of a change
  std::unique_ptr<relay::RelayThread> localRelay;
  relay::RelayOptions localRelayOptions;  // with the paths of the host and of the invited
  QString inviteHost;                     // this computer's address for friends, found when the relay starts
  // Asks the home router to forward the room's port, so that friends outside the home network
  // can join; the invitation then carries the router's address.
  void mapPort();
  std::unique_ptr<services::PortMapper> portMapper;
  std::optional<services::PortMapping> mapped;
  std::optional<std::string> mappingNote;  // what the block says of the port for friends
  std::optional<QUrl> roomRelay;
  std::optional<std::string> serverError;
};

}  // namespace zyrk::app
