#pragma once

#include "bridge_methods.h"

namespace zyrk::host {

// Statistics, the tabletop export, the print page and the deal table.
void registerDeckToolMethods(Bridge& bridge, const BridgeServices& services);

}  // namespace zyrk::host
