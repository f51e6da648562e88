/*
 * Keeps a guest's picture of the room up to date and tells the caller what to send, which events
 * to raise and whether to save or delete the guest key. The caller reports a link with joined, a
 * lost or refused one with hostUnreachable, and passes each host message to received. There a
 * message is checked for validity, read into its type and tested against the bounds before a
 * handler changes roomView. The phase stored in roomView decides how a lost link is shown. Once
 * stop has run, those three calls return empty output.
 */
#include "online/room_guest.h"

#include "online/room_messages.h"
#include "online/room_protocol.h"

namespace zyrk::core::online {

namespace {

// A host message handed on to the draft screen as an event of that name.
template <class Message>
Json eventFrom(const Message& message, const char* name) {
  // The wire's own members "v" and "t" are removed, so the screen gets the message's fields plus
  // the event name.
  Json event = message.toJson();
  event.erase("v");
  event.erase("t");
  event["event"] = name;
  return event;
}

template <class Entry>
Json listJson(const std::vector<Entry>& entries) {
  Json out = Json::array();
  for (const Entry& entry : entries) out.push_back(entry.toJson());
  return out;
}

// Joins several lambdas into one object whose call picks the handler by argument type. If a
// message type has no handler that accepts it, the std::visit below doesn't compile.
template <class... Handlers>
struct Overloaded : Handlers... {
  using Handlers::operator()...;
};
// Spelled out for compilers without deduction for aggregates.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

}  // namespace

// The fields start with values of their usual type, since later code reads some before any message
// has set them: phase is compared on a lost link and mySeat is read as a number at the finish.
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
  // The parameter hides the member and has been moved from by now, so the member has to be named
  // through this.
  roomView["roomKey"] = this->roomKey;
  roomView["connecting"] = true;
}

// Serves a first link and a later one alike: the host gets a Hello each time. The phase is left as
// it was, so a link restored during a draft doesn't put the page back in the lobby.
GuestOutput RoomGuest::joined() {
  GuestOutput out;
  if (isStopped) return out;
  isLinked = true;
  roomView["connecting"] = false;
  roomView["hostGone"] = false;
  roomView["error"] = nullptr;
  out.sends.push_back(Hello{.uuid = self.uuid, .name = self.name}.toJson());
  out.saveGuestKey = true;
  return out;
}

GuestOutput RoomGuest::hostUnreachable(bool noRoom) {
  GuestOutput out;
  // Cleared before the stop check, so linked() is right even for a stopped guest. During a draft
  // the view keeps its data and marks the host as gone; in the lobby it shows an error or goes on
  // connecting; after a finish the view isn't touched.
  isLinked = false;
  if (isStopped) return out;
  if (roomView["phase"] == "drafting") {
    roomView["hostGone"] = true;
    out.events.push_back({{"event", "host_gone"}});
  } else if (roomView["phase"] == "lobby" && noRoom) {
    roomView["error"] = "Комната не найдена. Проверьте ключ — или организатор ещё не открыл комнату.";
    roomView["connecting"] = false;
  } else if (roomView["phase"] == "lobby") {
    roomView["connecting"] = true;
  }
  return out;
}

GuestOutput RoomGuest::stop(const std::string& error, const std::string& reason) {
  GuestOutput out;
  // Nothing sets this back to false, so joining again takes a new RoomGuest.
  isStopped = true;
  isLinked = false;
  roomView["error"] = error;
  roomView["connecting"] = false;
  out.deleteGuestKey = true;
  out.events.push_back({{"event", "rejected"}, {"reason", reason}});
  return out;
}

GuestOutput RoomGuest::received(const Json& json) {
  GuestOutput out;
  if (isStopped || !json.is_object()) return out;
  if (!isValidMessage(json)) {
    // An older or newer host: its reject tells which side must update.
    if (const auto reject = ForeignReject::fromJson(json)) return stop(rejectText("version", reject->hostV), "version");
    return out;
  }
  // What does not read as a message of the catalogue is dropped.
  const Result<HostMessage> message = readHostMessage(json);
  if (!message) return out;
  if (outOfBounds(*message)) {
    // A lobby or a start past the room's bounds leaves nothing to take part in: the guest stops
    // and says why in the lobby. A draft message past them is dropped; the next puts it right.
    if (std::holds_alternative<Start>(*message) || std::holds_alternative<Welcome>(*message) ||
        std::holds_alternative<Lobby>(*message)) {
      return stop(std::string(kInvalidRoomText), "invalid");
    }
    return out;
  }
  // The host sends the time left and not a clock reading, so the two clocks needn't agree. With
  // now() at 1000000 and 30000 ms left, the deadline is 1030000.
  const auto deadlineIn = [&](std::int64_t remainMs) { return now() + remainMs; };
  std::visit(Overloaded{
                 [&](const Welcome& welcome) {
                   roomView["mySeat"] = welcome.seat;
                   roomView["roster"] = listJson(welcome.roster);
                   roomView["phase"] = welcome.phase;
                   roomView["connecting"] = false;
                   roomView["error"] = nullptr;
                 },
                 [&](const Lobby& lobby) {
                   roomView["roster"] = listJson(lobby.roster);
                   roomView["bots"] = lobby.bots;
                   roomView["total"] = lobby.total;
                   // The host opened the lobby again after a finished draft: the room is kept
                   // for the next one.
                   if (roomView["phase"] == "finished") {
                     roomView["phase"] = "lobby";
                     // Finish asked for the key to be deleted, so it has to be saved again for the
                     // next draft.
                     out.saveGuestKey = true;
                   }
                 },
                 [&](const Reject& reject) {
                   const auto hostV = reject.hostV ? std::optional(static_cast<double>(*reject.hostV)) : std::nullopt;
                   // Assigning replaces the whole output with the one stop built, which carries
                   // the "rejected" event and the request to delete the key.
                   out = stop(reject.reason == "version" ? rejectText(reject.reason, hostV) : rejectText(reject.reason),
                              reject.reason);
                 },
                 [&](const Start& start) {
                   roomView["phase"] = "drafting";
                   roomView["mySeat"] = start.seat;
                   // The draft screen opens with no cards and round 0; cards follow in a "booster"
                   // event.
                   out.events.push_back({{"event", "start"},
                                         {"seat", start.seat},
                                         {"players", start.players},
                                         {"booster", Json::array()},
                                         {"round", 0},
                                         {"config", start.config.toJson()}});
                 },
                 [&](const Booster& booster) {
                   roomView["deadline"] = deadlineIn(booster.remainMs);
                   roomView["round"] = booster.round;
                   // A booster also ends a break, so the break's counters are reset here.
                   roomView["onBreak"] = false;
                   roomView["breakReadyCount"] = 0;
                   roomView["breakTotal"] = 0;
                   out.events.push_back(eventFrom(booster, "booster"));
                 },
                 [&](const Break& pause) {
                   roomView["onBreak"] = true;
                   roomView["deadline"] = deadlineIn(pause.remainMs);
                   roomView["round"] = pause.round;
                   roomView["breakReadyCount"] = pause.ready;
                   roomView["breakTotal"] = pause.total;
                 },
                 [&](const Status& status) {
                   roomView["players"] = listJson(status.players);
                   roomView["paused"] = status.paused;
                   // While paused the deadline is 0 and the time left stands still in
                   // pausedRemainMs. When play goes on, a new deadline is set but pausedRemainMs
                   // keeps its old value, so read it only while paused is true.
                   if (status.paused) {
                     roomView["pausedRemainMs"] = status.remainMs;
                     roomView["deadline"] = 0;
                   } else {
                     roomView["deadline"] = deadlineIn(status.remainMs);
                   }
                 },
                 [&](const Resume& resume) {
                   roomView["phase"] = resume.phase;
                   roomView["mySeat"] = resume.seat;
                   // The next pick is sent for this round: a program started again knows no other.
                   roomView["round"] = resume.round;
                   roomView["deadline"] = deadlineIn(resume.remainMs);
                   // A resume proves the host is there again, so the mark set by hostUnreachable
                   // is taken away.
                   roomView["hostGone"] = false;
                   out.events.push_back(eventFrom(resume, "resume"));
                 },
                 [&](const Finish& finish) {
                   roomView["phase"] = "finished";
                   roomView["deadline"] = 0;
                   roomView["roster"] = listJson(finish.roster);
                   out.deleteGuestKey = true;
                   // The other seats' names: the roster without oneself and without a referee.
                   const std::int64_t mySeat = roomView["mySeat"].get<std::int64_t>();
                   Json names = Json::array();
                   for (const RosterEntry& entry : finish.roster) {
                     // With seats 1, 2 and 3, mySeat 2 and a referee in seat 3, just the name from
                     // seat 1 is left. mySeat must already hold the seat from an earlier Welcome,
                     // Start or Resume.
                     if (entry.seat != mySeat && !entry.referee) names.push_back(entry.name);
                   }
                   Json event = eventFrom(finish, "finish");
                   event["names"] = std::move(names);
                   out.events.push_back(std::move(event));
                 },
                 [&](const HostResumed&) { roomView["hostGone"] = false; },
             },
             *message);
  return out;
}

// Builds the message and changes nothing: neither the link, the phase nor the round is checked, so
// the caller decides when a pick may be sent and passes the current round.
Json RoomGuest::pickMessage(int round, int pickNo, int index, const std::string& cardId) const {
  return Pick{.round = round, .pickNo = pickNo, .index = index, .cardId = cardId}.toJson();
}

Json RoomGuest::breakReadyMessage() const {
  return BreakReady{}.toJson();
}

}  // namespace zyrk::core::online
