#pragma once

#include <QObject>
#include <string>

#include "card_library.h"
#include "dialogs.h"
#include "draft_service.h"
#include "local_storage.h"
#include "protocol.h"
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

  // RoomLink
  bool active() const override;
  void pick(std::size_t index, const std::string& card) override;
  void leave() override;
  bool stored() const override;
  core::draft::SetupRoom setupRoom() const override;
  void settingsChanged(const core::Json& options) override;

 private:
  StoreCache& stores;
  LocalStorage& local;
  DraftService& draft;
  const CardLibrarySource& library;
  protocol::EventSink& events;
  services::Dialogs* dialogs;
  std::unique_ptr<RoomService> room;
  core::Json shownView;  // the last room view the page heard of, for the toasts of a change
};

}  // namespace zyrk::app
