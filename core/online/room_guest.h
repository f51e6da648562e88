#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/js_json.h"
#include "online/room_host.h"

// The guest's side of an online room without sockets: what the host sends turns into the room
// view, events for the draft screen and the guest's own messages.
namespace zyrk::core::online {

// Shown to a guest whose host sent a lobby or a start past the room's bounds.
inline constexpr std::string_view kInvalidRoomText =
    "Организатор прислал недопустимые данные комнаты (больше 16 мест или слишком большие бустеры) — подключение "
    "прервано.";

// The room view the page shows, with its defaults.
Json defaultRoomView();

struct GuestOutput {
  std::vector<Json> sends;   // messages to the host
  std::vector<Json> events;  // {"event": "start" | "booster" | "resume" | "finish" | "host_gone" | "rejected", …}
  bool saveGuestKey = false;
  bool deleteGuestKey = false;
};

class RoomGuest {
 public:
  RoomGuest(std::string roomKey, Identity self, std::function<std::int64_t()> now);

  const Json& view() const { return roomView; }
  bool stopped() const { return isStopped; }
  bool linked() const { return isLinked; }

  // The relay joined: say hello.
  GuestOutput joined();
  // The link went down, or the relay had no such room; errors of the set-up are "Сервер
  // недоступен. Повторяем…" and handled by the caller.
  GuestOutput hostUnreachable(bool noRoom);
  GuestOutput received(const Json& message);

  Json pickMessage(int round, int pickNo, int index, const std::string& cardId) const;
  Json breakReadyMessage() const;

 private:
  GuestOutput stop(const std::string& error, const std::string& reason);

  std::string roomKey;
  Identity self;
  std::function<std::int64_t()> now;
  Json roomView;
  bool isStopped = false;
  bool isLinked = false;
};

}  // namespace zyrk::core::online
