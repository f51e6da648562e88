// Import.*: pasted text and deep links the page hands over (dropped files come straight from
// the window).
#include "bridge_methods.h"

namespace zyrk::host {

void registerImportMethods(Bridge& bridge, app::Program& program) {
  app::ImportService& imports = program.imports;
  bridge.handle("Import", "Paste", [&imports](std::string text) { imports.paste(text); });
  bridge.handle("Import", "Link", [&imports](std::string link) { imports.link(link); });
}

}  // namespace zyrk::host
