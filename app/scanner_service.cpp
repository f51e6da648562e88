#include "scanner_service.h"

#include "common/json_read.h"
#include "decks/camera_choice.h"
#include "decks/deck_formats.h"

namespace zyrk::app {

namespace {

constexpr char kCameraKey[] = "qr-scanner-camera";
constexpr char kCapabilitiesKey[] = "qr-scanner-caps";

std::optional<core::camera::Capabilities> learntOf(const core::Json& known, const std::string& id) {
  const auto it = known.find(id);
  if (it == known.end() || !it->is_object()) return std::nullopt;
  core::camera::Capabilities caps;
  caps.facingModes = core::textsOf(it->value("facingModes", core::Json()));
  if (const auto f = it->find("minFocusDistance"); f != it->end() && f->is_number())
    caps.minFocusDistance = f->get<double>();
  if (const auto w = it->find("maxWidth"); w != it->end() && w->is_number()) caps.maxWidth = w->get<double>();
  return caps;
}

}  // namespace

std::string ScannerService::storedCamera() const {
  return local.get(kCameraKey).value_or("");
}

void ScannerService::choose(const std::string& deviceId) {
  (void)local.set(kCameraKey, deviceId);
}

void ScannerService::forget() {
  local.remove(kCameraKey);
}

core::Json ScannerService::knownCapabilities() const {
  core::Json known = core::readJson(local.get(kCapabilitiesKey).value_or("")).value_or(core::Json());
  return known.is_object() ? known : core::Json::object();
}

protocol::CameraOpened ScannerService::opened(const std::string& deviceId,
                                              const protocol::CameraCapabilities& capabilities,
                                              const std::vector<std::string>& focusModes) {
  if (!deviceId.empty()) {
    core::Json known = knownCapabilities();
    core::Json entry = {{"facingModes", capabilities.facingModes}};
    if (capabilities.minFocusDistance) entry["minFocusDistance"] = *capabilities.minFocusDistance;
    if (capabilities.maxWidth) entry["maxWidth"] = *capabilities.maxWidth;
    if (known.value(deviceId, core::Json()) != entry) {
      known[deviceId] = std::move(entry);
      (void)local.set(kCapabilitiesKey, known.dump());
    }
  }
  const bool tapFocus = std::ranges::find(focusModes, "single-shot") != focusModes.end();
  return {core::camera::focusMode(focusModes), tapFocus, core::camera::hints(tapFocus)};
}

protocol::CameraPlan ScannerService::plan(const std::vector<protocol::CameraDevice>& listed,
                                          const std::string& current) {
  const core::Json known = knownCapabilities();
  std::vector<core::camera::Device> devices;
  core::Json kept = core::Json::object();
  for (const protocol::CameraDevice& device : listed) {
    devices.push_back({device.deviceId, device.label, learntOf(known, device.deviceId)});
    if (known.contains(device.deviceId)) kept[device.deviceId] = known[device.deviceId];
  }
  // What cameras no longer listed told is dropped: the browser may name the same camera anew.
  if (kept.size() != known.size()) (void)local.set(kCapabilitiesKey, kept.dump());
  protocol::CameraPlan out{core::camera::rank(devices), core::camera::toProbe(devices),
                           core::camera::next(devices, current), false};
  if (const std::string stored = storedCamera(); !stored.empty()) {
    out.storedListed = std::ranges::any_of(listed, [&](const auto& d) { return d.deviceId == stored; });
    if (!out.storedListed) forget();
  }
  return out;
}

protocol::CameraFailure ScannerService::failure(const std::string& name, const std::string& message) {
  const core::camera::Failure f = core::camera::failure(name, message);
  return {f.text, f.refused, f.missing};
}

std::string ScannerService::insecure() {
  return std::string(core::camera::kInsecure);
}

bool ScannerService::read(const std::string& text) {
  const auto cards = library.loaded();
  const auto selected = decks.selected();
  if (!cards || !selected) return false;
  const auto lists = core::readDeckCode(text, cards->constants.setIds());
  return lists && !lists->main.empty() && decks.replaceLists(*selected, lists->main, lists->side);
}

}  // namespace zyrk::app
