#include "decks/camera_choice.h"

#include <algorithm>
#include <array>
#include <ranges>

#include "common/utf8.h"

namespace zyrk::core::camera {

namespace {

bool labelHas(std::string_view label, std::span<const std::string_view> words) {
  const std::string lower = toLower(label);
  return std::ranges::any_of(words, [&](std::string_view word) { return lower.find(word) != std::string::npos; });
}

constexpr std::array<std::string_view, 6> kFrontWords{"front", "user", "фронт", "перед", "селфи", "selfie"};
constexpr std::array<std::string_view, 11> kSpecialWords{"tele",  "теле",   "ultra", "ультра",   "macro", "макро",
                                                         "depth", "глубин", "mono",  "infrared", "инфра"};

bool hasMode(const std::vector<std::string>& modes, std::string_view mode) {
  return std::ranges::find(modes, mode) != modes.end();
}

// Tie order of positions: 1 first, then 0, 2, 3, …
std::size_t tieRank(std::size_t position) {
  if (position == 1) return 0;
  if (position == 0) return 1;
  return position;
}

}  // namespace

bool frontByLabel(std::string_view label) {
  return labelHas(label, kFrontWords);
}

bool facesEnvironment(const Device& device) {
  if (device.learnt && !device.learnt->facingModes.empty()) {
    const auto& modes = device.learnt->facingModes;
    return hasMode(modes, "environment") && !hasMode(modes, "user");
  }
  return !frontByLabel(device.label);
}

double weight(const Device& device) {
  double total = 0;
  if (device.learnt && device.learnt->minFocusDistance && *device.learnt->minFocusDistance >= 0.3) total += 100;
  if (labelHas(device.label, kSpecialWords)) total += 50;
  if (device.learnt && device.learnt->maxWidth) total -= std::min(*device.learnt->maxWidth, 8000.0) / 10000;
  return total;
}

namespace {

std::vector<const Device*> ranked(const std::vector<Device>& devices) {
  std::vector<const Device*> taken;
  for (const Device& device : devices) {
    if (facesEnvironment(device)) taken.push_back(&device);
  }
  if (taken.empty()) {
    for (const Device& device : devices) taken.push_back(&device);
  }
  std::vector<std::size_t> order(taken.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    const double wa = weight(*taken[a]), wb = weight(*taken[b]);
    if (wa != wb) return wa < wb;
    return tieRank(a) < tieRank(b);
  });
  std::vector<const Device*> out;
  for (const std::size_t i : order) out.push_back(taken[i]);
  return out;
}

}  // namespace

std::vector<std::string> rank(const std::vector<Device>& devices) {
  std::vector<std::string> ids;
  for (const Device* device : ranked(devices)) ids.push_back(device->id);
  return ids;
}

std::vector<std::string> toProbe(const std::vector<Device>& devices) {
  const auto list = ranked(devices);
  if (list.size() < 2 || std::ranges::all_of(list, [](const Device* d) { return d->learnt.has_value(); })) return {};
  std::vector<std::string> ids;
  for (const Device* device : list | std::views::take(4)) ids.push_back(device->id);
  return ids;
}

std::string next(const std::vector<Device>& devices, std::string_view current) {
  const std::vector<std::string> ids = rank(devices);
  if (ids.empty()) return {};
  const auto at = std::ranges::find(ids, current);
  if (at == ids.end()) return ids.front();
  return std::next(at) == ids.end() ? ids.front() : *std::next(at);
}

std::string focusMode(const std::vector<std::string>& modes) {
  if (hasMode(modes, "continuous")) return "continuous";
  return modes.empty() ? std::string() : modes.front();
}

std::vector<std::string> hints(bool focusControl) {
  std::vector<std::string> lines{"Наведите на QR-код колоды."};
  if (focusControl) lines.emplace_back("Коснитесь рамки, чтобы навести фокус.");
  lines.emplace_back("Ближе 15 см камера не сфокусируется.");
  return lines;
}

Failure failure(std::string_view name, std::string_view message) {
  if (name == "NotAllowedError" || name == "PermissionDeniedError") {
    return {"Нет доступа к камере — разрешите его в настройках браузера", true, false};
  }
  if (name == "NotFoundError" || name == "DevicesNotFoundError") return {"Камера не найдена", false, true};
  const std::string reason = !message.empty() ? std::string(message)
                             : !name.empty()  ? std::string(name)
                                              : std::string("неизвестная ошибка");
  const bool overconstrained = name == "OverconstrainedError" || name == "ConstraintNotSatisfiedError";
  return {"Камера не открылась: " + reason, name == "SecurityError", overconstrained};
}

}  // namespace zyrk::core::camera
