#include "bridge_methods.h"

namespace zyrk::host {

void registerBridgeMethods(Bridge& bridge, app::Program& program) {
  bridge.answerAfterWrites(program.stores);
  registerHostServiceMethods(bridge, program);
  registerCollectionMethods(bridge, program);
  registerFiltersMethods(bridge, program);
  registerDeckMethods(bridge, program);
  registerDealMethods(bridge, program);
  registerDraftMethods(bridge, program);
  registerRoomMethods(bridge, program);
  registerImportMethods(bridge, program);
  registerScannerMethods(bridge, program);
  registerUpdateMethods(bridge, program);
}

}  // namespace zyrk::host
