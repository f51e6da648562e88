#pragma once

#include "app_scheme.h"
#include "bridge.h"
#include "config.h"

namespace zyrk::host {

// What the bridge methods are served by; owned by the caller and alive as long as the bridge.
struct BridgeServices {
  services::Config* config = nullptr;
  LibraryFuture library;
};

// Registers every method the page may call: the host services with their own names, and the
// app services that replace page-side logic.
void registerBridgeMethods(Bridge& bridge, const BridgeServices& services);

}  // namespace zyrk::host
