// Room.*: the online room; every call answers with the room view.
#include "bridge_methods.h"

namespace zyrk::host {

// Binds the page's room calls to the program's online service. The handlers hold a reference to
// that service, so the program must outlive any call through the bridge. Most handlers only
// forward their arguments, leaving checks on seats, positions and addresses to the service.
void registerRoomMethods(Bridge& bridge, app::Program& program) {
  app::OnlineService& room = program.online;
  // Connect gets a completion callback instead of returning a value, so its answer can come after
  // the handler has ended. An absent restore flag counts as false.
  bridge.handleWithCards("Room", "Connect", program.cardLibrary,
                         [&room](std::shared_ptr<const app::CardLibrary> cards, std::string key,
                                 std::optional<bool> restore, protocol::Done<protocol::RoomView> done) {
                           // The handler passes on its shared pointer, so the service can keep
                           // this card library alive while it connects, even if the program moves
                           // to another.
                           room.connectRoom(key, restore.value_or(false), std::move(cards), done);
                         });
  bridge.handle("Room", "Leave", [&room] { return room.leaveRoom(); });
  bridge.handle("Room", "Kick", [&room](std::int64_t seat) { return room.kick(seat); });
  bridge.handle("Room", "Reorder", [&room](std::int64_t from, std::int64_t to) { return room.reorder(from, to); });
  bridge.handle("Room", "Shuffle", [&room] { return room.shuffle(); });
  bridge.handle("Room", "Start", [&room] { return room.start(); });
  bridge.handle("Room", "Pause", [&room] { return room.pause(); });
  bridge.handle("Room", "Resume", [&room] { return room.resume(); });
  bridge.handle("Room", "UpdateConfig", [&room] { return room.updateConfig(); });
  bridge.handle("Room", "BreakReady", [&room] { return room.breakReady(); });
  bridge.handle("Room", "View", [&room] { return room.view(); });
  bridge.handle("Room", "Clock", [&room] { return room.clock(); });
  // NewKey returns its answer directly, so a plain reference to the cards for the length of the
  // call is enough.
  bridge.handleWithCards("Room", "NewKey", program.cardLibrary,
                         [&room](const app::CardLibrary& cards) { return room.newKey(cards); });
  bridge.handle("Room", "Banners", [&room] { return room.banners(); });
  // Unlike its neighbours, this handler returns nothing to the page.
  bridge.handle("Room", "Forget", [&room] { room.forget(); });
  bridge.handle("Room", "Retry", [&room] { return room.retry(); });
  bridge.handle("Room", "Server", [&room] { return room.server(); });
  bridge.handle("Room", "SetServer",
                [&room](protocol::Choice<protocol::RoomServers> server) { return room.setServer(server); });
  bridge.handle("Room", "SetFriendAddress", [&room](std::string address) { return room.setFriendAddress(address); });
  bridge.handle("Room", "RelayAddress", [&room] { return room.relayAddress(); });
  bridge.handle("Room", "SetRelayAddress", [&room](std::string address) { return room.setRelayAddress(address); });
}

}  // namespace zyrk::host
