// Any bytes as relay frames: the relay's rooms, with a host and a guest registered, and the
// program's frame and message checks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "online/relay_rooms.h"
#include "online/room_protocol.h"

using namespace zyrk::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  relay::RelayRooms rooms;
  for (relay::ConnId conn : {1, 2, 3}) rooms.connected(conn, 0);
  (void)rooms.received(1, R"({"t":"host","room":"r"})", 0);
  (void)rooms.received(2, R"({"t":"join","room":"r"})", 0);
  for (relay::ConnId conn : {1, 2, 3}) (void)rooms.received(conn, text, 1);
  (void)rooms.tick(20000);
  (void)rooms.closed(1);
  if (const auto frame = online::parseFrame(text)) {
    (void)online::isValidMessage(*frame);
    if (frame->contains("d")) (void)online::isValidMessage((*frame)["d"]);
  }
  (void)online::normaliseRoomKey(text);
  return 0;
}
