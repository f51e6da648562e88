#pragma once

#include "bridge.h"
#include "program.h"

namespace zyrk::host {

// Registers every method the page may call: the host services with their own names, and the
// app services. Each adapter reads typed arguments, calls one service and writes its result.
void registerBridgeMethods(Bridge& bridge, app::Program& program);

void registerHostServiceMethods(Bridge& bridge, app::Program& program);
void registerCollectionMethods(Bridge& bridge, app::Program& program);
void registerFiltersMethods(Bridge& bridge, app::Program& program);
void registerDeckMethods(Bridge& bridge, app::Program& program);
void registerDealMethods(Bridge& bridge, app::Program& program);
void registerDraftMethods(Bridge& bridge, app::Program& program);
void registerRoomMethods(Bridge& bridge, app::Program& program);
void registerImportMethods(Bridge& bridge, app::Program& program);
void registerScannerMethods(Bridge& bridge, app::Program& program);
void registerUpdateMethods(Bridge& bridge, app::Program& program);

}  // namespace zyrk::host
