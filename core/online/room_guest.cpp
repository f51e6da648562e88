#include "online/room_guest.h"

#include "online/room_protocol.h"

namespace zyrk::core::online {

namespace {
// A host message handed on to the draft screen as an event of that name.
Json eventFrom(const Json& message, const char* name) {
  Json event = message;
  event.erase("v");
  event.erase("t");
  event["event"] = name;
  return event;
}
}  // namespace

Json defaultRoomView() {
  return {{"active", false},
          {"role", nullptr},
          {"roomKey", ""},
          {"phase", "lobby"},
          {"roster", Json::array()},
          {"players", Json::array()},
          {"bots", 0},
          {"total", 0},
          {"mySeat", 0},
          {"deadline", 0},
          {"round", 0},
          {"error", nullptr},
          {"connecting", false},
          {"hostGone", false},
          {"onBreak", false},
          {"breakReadyCount", 0},
          {"breakTotal", 0},
          {"paused", false},
          {"pausedRemainMs", 0}};
}

RoomGuest::RoomGuest(std::string roomKey, Identity self, std::function<std::int64_t()> now)
    : roomKey(std::move(roomKey)), self(std::move(self)), now(std::move(now)), roomView(defaultRoomView()) {
  roomView["active"] = true;
  roomView["role"] = "guest";
  roomView["roomKey"] = this->roomKey;
  roomView["connecting"] = true;
}

GuestOutput RoomGuest::joined() {
  GuestOutput out;
  if (isStopped) return out;
  isLinked = true;
  roomView["connecting"] = false;
  roomView["hostGone"] = false;
  out.sends.push_back({{"v", kProtocolVersion}, {"t", "hello"}, {"uuid", self.uuid}, {"name", self.name}});
  out.saveGuestKey = true;
  return out;
}

GuestOutput RoomGuest::hostUnreachable(bool noRoom) {
  GuestOutput out;
  isLinked = false;
  if (isStopped) return out;
  if (roomView["phase"] == "drafting") {
    roomView["hostGone"] = true;
    out.events.push_back({{"event", "host_gone"}});
  } else if (roomView["phase"] == "lobby" && noRoom) {
    roomView["error"] = "Комната не найдена. Проверьте ключ — или организатор ещё не открыл комнату.";
    roomView["connecting"] = false;
  }
  return out;
}

GuestOutput RoomGuest::stop(const std::string& error, const std::string& reason) {
  GuestOutput out;
  isStopped = true;
  isLinked = false;
  roomView["error"] = error;
  roomView["connecting"] = false;
  out.deleteGuestKey = true;
  out.events.push_back({{"event", "rejected"}, {"reason", reason}});
  return out;
}

GuestOutput RoomGuest::received(const Json& message) {
  GuestOutput out;
  if (isStopped || !message.is_object()) return out;
  const auto remain = [&]() { return now() + message.value("remainMs", std::int64_t{0}); };
  if (!isValidMessage(message)) {
    // An older or newer host: its reject tells which side must update.
    if (message.value("t", Json()) == "reject" && message.value("reason", Json()).is_string()) {
      const Json hostV = message.value("hostV", Json());
      return stop(rejectText("version", hostV.is_number() ? std::optional(hostV.get<double>()) : std::nullopt),
                  "version");
    }
    return out;
  }
  const std::string type = message["t"];
  if (type == "welcome") {
    roomView["mySeat"] = message.value("seat", 0);
    roomView["roster"] = message.value("roster", Json::array());
    roomView["phase"] = message.value("phase", "lobby");
    roomView["connecting"] = false;
    roomView["error"] = nullptr;
  } else if (type == "lobby") {
    roomView["roster"] = message.value("roster", Json::array());
    roomView["bots"] = message.value("bots", 0);
    roomView["total"] = message.value("total", 0);
  } else if (type == "reject") {
    const std::string reason = message.value("reason", "");
    if (reason == "version") {
      const Json hostV = message.value("hostV", Json());
      return stop(rejectText(reason, hostV.is_number() ? std::optional(hostV.get<double>()) : std::nullopt), reason);
    }
    return stop(rejectText(reason), reason);
  } else if (type == "start") {
    roomView["phase"] = "drafting";
    roomView["mySeat"] = message.value("seat", 0);
    out.events.push_back({{"event", "start"},
                          {"seat", message.value("seat", 0)},
                          {"players", message.value("players", 0)},
                          {"booster", Json::array()},
                          {"round", 0},
                          {"config", message.value("config", Json::object())}});
  } else if (type == "booster") {
    roomView["deadline"] = remain();
    roomView["round"] = message.value("round", 0);
    roomView["onBreak"] = false;
    roomView["breakReadyCount"] = 0;
    roomView["breakTotal"] = 0;
    out.events.push_back(eventFrom(message, "booster"));
  } else if (type == "break") {
    roomView["onBreak"] = true;
    roomView["deadline"] = remain();
    roomView["round"] = message.value("round", 0);
    roomView["breakReadyCount"] = message.value("ready", 0);
    roomView["breakTotal"] = message.value("total", 0);
  } else if (type == "status") {
    roomView["players"] = message.value("players", Json::array());
    if (message.value("paused", false)) {
      roomView["paused"] = true;
      roomView["pausedRemainMs"] = message.value("remainMs", 0);
      roomView["deadline"] = 0;
    } else {
      roomView["paused"] = false;
      roomView["deadline"] = remain();
    }
  } else if (type == "resume") {
    roomView["phase"] = message.value("phase", "drafting");
    roomView["mySeat"] = message.value("seat", 0);
    roomView["deadline"] = remain();
    roomView["hostGone"] = false;
    out.events.push_back(eventFrom(message, "resume"));
  } else if (type == "finish") {
    roomView["phase"] = "finished";
    roomView["deadline"] = 0;
    roomView["roster"] = message.value("roster", Json::array());
    out.deleteGuestKey = true;
    // The other seats' names: the roster without oneself and without a referee.
    Json names = Json::array();
    for (const Json& entry : roomView["roster"]) {
      if (entry.value("seat", -1) == roomView["mySeat"].get<int>() || entry.value("referee", false)) continue;
      names.push_back(entry.value("name", ""));
    }
    Json event = eventFrom(message, "finish");
    event["names"] = std::move(names);
    out.events.push_back(std::move(event));
  } else if (type == "host_resumed") {
    roomView["hostGone"] = false;
  }
  return out;
}

Json RoomGuest::pickMessage(int round, int pickNo, int index, const std::string& cardId) const {
  return {{"v", kProtocolVersion}, {"t", "pick"},    {"round", round},
          {"pickNo", pickNo},      {"index", index}, {"card_id", cardId}};
}

Json RoomGuest::breakReadyMessage() const {
  return {{"v", kProtocolVersion}, {"t", "break_ready"}};
}

}  // namespace zyrk::core::online
