#pragma once

#include "bridge_methods.h"
#include "local_storage.h"

namespace zyrk::host {

// The online room: connecting as host or guest, the lobby's operations, the draft's clock
// controls; the room's events drive "draft_options" and reach the page as "room:view" and
// "draft:effects".
void registerRoomMethods(Bridge& bridge, const BridgeServices& services, app::LocalStorage* localStorage);

}  // namespace zyrk::host
