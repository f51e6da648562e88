#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The QR scanner's camera rules: which camera to open first, which to probe, which comes
// next, the focus mode to select, the hints and the error texts. The page only talks to the
// cameras.
namespace zyrk::core::camera {

// What a camera told about itself once opened (kept between runs).
struct Capabilities {
  std::vector<std::string> facingModes;
  std::optional<double> minFocusDistance;
  std::optional<double> maxWidth;
};

struct Device {
  std::string id, label;
  std::optional<Capabilities> learnt;
};

// Front-facing by its label: "front", "user", "фронт", "перед", "селфи", "selfie" in any case.
bool frontByLabel(std::string_view label);
// Facing the environment and not the user: by the facing modes when known, else by the label.
bool facesEnvironment(const Device& device);
// Lower is better: +100 for a known minimum focus distance of 0.3 or more, +50 for a telephoto,
// wide, depth or monochrome label, minus min(maximum width, 8000) / 10000.
double weight(const Device& device);
// The environment-facing cameras (all when there are none) by weight, ties in the order of
// positions 1, 0, 2, 3, …; answers their ids.
std::vector<std::string> rank(const std::vector<Device>& devices);
// The cameras to open briefly to learn their capabilities: the first four of the ranked list,
// when it has at least two and some have not been learnt; else none.
std::vector<std::string> toProbe(const std::vector<Device>& devices);
// "Другая камера": the camera after the current one in the ranked list, cyclically (the first
// when the current one is not in it).
std::string next(const std::vector<Device>& devices, std::string_view current);

// "continuous" when offered, else the first mode offered, else none.
std::string focusMode(const std::vector<std::string>& modes);
std::vector<std::string> hints(bool focusControl);

// A failed camera open, by the browser's error name and message.
struct Failure {
  std::string text;
  bool refused = false;  // permission refused or a security error: never retried
  bool missing = false;  // no such camera, or the constraint cannot be met
};
Failure failure(std::string_view name, std::string_view message);
// Shown when the page has no camera access at all.
inline constexpr std::string_view kInsecure = "Камера работает только по https. Откройте сайт по защищённому адресу.";

}  // namespace zyrk::core::camera
