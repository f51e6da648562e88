// Import.*: pasted text and deep links the page hands over; dropped files come straight from
// the window, and the page asks for each next one. Scanner.*: the deck builder's QR scanner.
// Update.*: the update check's result; App.*: the about popup.
#include "bridge_methods.h"

namespace zyrk::host {

void registerImportMethods(Bridge& bridge, app::Program& program) {
  app::ImportService& imports = program.imports;
  bridge.handle("Import", "Paste", [&imports](std::string text) { imports.paste(text); });
  bridge.handle("Import", "Link", [&imports](std::string link) { imports.link(link); });
  bridge.handle("Import", "StartFiles", [&imports] { imports.startFiles(); });
  bridge.handle("Import", "NextFile", [&imports] { imports.nextFile(); });
}

void registerScannerMethods(Bridge& bridge, app::Program& program) {
  app::ScannerService& scanner = program.scanner;
  using Devices = std::vector<app::protocol::CameraDevice>;
  bridge.handle("Scanner", "Stored", [&scanner] { return scanner.storedCamera(); });
  bridge.handle("Scanner", "Choose", [&scanner](std::string id) { scanner.choose(id); });
  bridge.handle("Scanner", "Forget", [&scanner] { scanner.forget(); });
  bridge.handle("Scanner", "Opened",
                [&scanner](std::string id, app::protocol::CameraCapabilities caps,
                           std::vector<std::string> focusModes) { return scanner.opened(id, caps, focusModes); });
  bridge.handle("Scanner", "Plan",
                [&scanner](Devices devices, std::string current) { return scanner.plan(devices, current); });
  bridge.handle("Scanner", "Failure",
                [](std::string name, std::string message) { return app::ScannerService::failure(name, message); });
  bridge.handle("Scanner", "Insecure", [] { return app::ScannerService::insecure(); });
  bridge.handle("Scanner", "Read", [&scanner](std::string text) { return scanner.read(text); });
}

}  // namespace zyrk::host

namespace zyrk::host {

void registerUpdateMethods(Bridge& bridge, app::Program& program) {
  app::UpdateService& updates = program.updates;
  bridge.handle("Update", "Result", [&updates] { return updates.result(); });
  bridge.handle("Update", "MayNotify", [&updates](std::string version) { return updates.mayNotify(version); });
  bridge.handle("Update", "Later", [&updates](std::string version) { updates.later(version); });
  // The about popup: the build's texts, and the identifier its version button copies.
  bridge.handle("App", "About", [] { return app::UpdateService::aboutTexts(); });
  bridge.handle("App", "UserId", [&program] { return program.online.userId(); });
}

}  // namespace zyrk::host
