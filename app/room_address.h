#pragma once

#include <QString>
#include <expected>
#include <string>

#include "common/error.h"

namespace zyrk::app {

// A relay's address as a user types it or an invitation carries it: "ws://" or "wss://", a host,
// an optional port and path; no user name, no spaces, at most kMaxRelayAddress characters. The
// answer is the address trimmed; an empty text stays empty (the built-in relay).
inline constexpr qsizetype kMaxRelayAddress = 2048;
std::expected<QString, core::Error> checkRelayAddress(const QString& text);

// An invitation to a room: "drakvelzyrk://room?relay=<address>&key=<room key>".
struct RoomInvitation {
  QString relay;
  std::string key;
};
inline constexpr qsizetype kMaxInvitationKey = 200;
QString invitationLink(const RoomInvitation& invitation);
bool isInvitationLink(const std::string& link);
std::expected<RoomInvitation, core::Error> readInvitation(const std::string& link);

// This computer's address for friends on the local network: the first IPv4 address of an
// interface that is up and not a loopback, or 127.0.0.1 when there is none.
QString localNetworkAddress();

}  // namespace zyrk::app
