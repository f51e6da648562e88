#include "decks/camera_choice.h"

#include <gtest/gtest.h>

using namespace zyrk::core::camera;

namespace {

Device cam(const char* id, const char* label, std::optional<Capabilities> learnt = std::nullopt) {
  return {id, label, std::move(learnt)};
}
Capabilities facing(std::vector<std::string> modes, std::optional<double> minFocus = std::nullopt,
                    std::optional<double> width = std::nullopt) {
  return {std::move(modes), minFocus, width};
}

TEST(CameraChoice, FrontCamerasAreKnownByFacingModeOrElseByLabel) {
  const std::vector<std::pair<Device, bool>> cases = {
      {cam("a", "Back Camera"), true},
      {cam("b", "FaceTime HD Camera (Front)"), false},
      {cam("c", "Фронтальная камера"), false},
      {cam("d", "ПЕРЕДНЯЯ"), false},
      {cam("e", "Селфи-камера"), false},
      {cam("f", "camera2 1, facing front", facing({})), false},   // no modes: the label decides
      {cam("g", "Front camera", facing({"environment"})), true},  // the modes outrank the label
      {cam("h", "Rear", facing({"user"})), false},
      {cam("i", "Both", facing({"environment", "user"})), false},
  };
  for (const auto& [device, environment] : cases) EXPECT_EQ(facesEnvironment(device), environment) << device.label;
}

TEST(CameraChoice, RankingPrefersCloseFocusPlainLabelsAndWideSensors) {
  struct Case {
    const char* label;
    std::vector<Device> devices;
    std::vector<std::string> ranked;
  };
  const std::vector<Case> cases = {
      {"ties: the second camera first, then the first, third, fourth",
       {cam("0", "a"), cam("1", "b"), cam("2", "c"), cam("3", "d")},
       {"1", "0", "2", "3"}},
      {"front cameras are left out",
       {cam("0", "front"), cam("1", "back 1"), cam("2", "selfie"), cam("3", "back 2")},
       {"3", "1"}},
      {"only front cameras: all of them", {cam("0", "Front"), cam("1", "User facing")}, {"1", "0"}},
      {"a lens with a special label goes after plain ones",
       {cam("0", "Telephoto camera"), cam("1", "Ультраширокая"), cam("2", "camera"), cam("3", "Macro")},
       {"2", "1", "0", "3"}},
      {"a camera that cannot focus close goes last; the wider sensor wins",
       {cam("0", "back", facing({"environment"}, 0.5, 4000)), cam("1", "back", facing({"environment"}, 0.1, 1920)),
        cam("2", "back", facing({"environment"}, 0.1, 4032))},
       {"2", "1", "0"}},
      {"widths above 8000 count as 8000",
       {cam("0", "x", facing({}, std::nullopt, 9000)), cam("1", "y", facing({}, std::nullopt, 12000))},
       {"1", "0"}},
  };
  for (const Case& c : cases) EXPECT_EQ(rank(c.devices), c.ranked) << c.label;
}

TEST(CameraChoice, ProbingNextCameraAndFocus) {
  const std::vector<Device> unknown = {cam("0", "a"), cam("1", "b"), cam("2", "c"), cam("3", "d"), cam("4", "e")};
  EXPECT_EQ(toProbe(unknown), (std::vector<std::string>{"1", "0", "2", "3"}));
  EXPECT_TRUE(toProbe({cam("0", "a")}).empty()) << "one camera is never probed";
  EXPECT_TRUE(toProbe({cam("0", "a", facing({})), cam("1", "b", facing({}))}).empty()) << "all learnt";
  EXPECT_TRUE(toProbe({cam("0", "front"), cam("1", "back")}).empty()) << "one camera in the ranked list";

  EXPECT_EQ(next(unknown, "1"), "0");
  EXPECT_EQ(next(unknown, "4"), "1") << "cyclic";
  EXPECT_EQ(next(unknown, "gone"), "1");
  EXPECT_EQ(next({}, "1"), "");

  EXPECT_EQ(focusMode({"manual", "single-shot", "continuous"}), "continuous");
  EXPECT_EQ(focusMode({"manual", "single-shot"}), "manual");
  EXPECT_EQ(focusMode({}), "");
  EXPECT_EQ(hints(true).size(), 3U);
  EXPECT_EQ(hints(false),
            (std::vector<std::string>{"Наведите на QR-код колоды.", "Ближе 15 см камера не сфокусируется."}));
}

TEST(CameraChoice, FailuresSayWhatHappened) {
  struct Case {
    const char *name, *message, *text;
    bool refused, missing;
  };
  const std::vector<Case> cases = {
      {"NotAllowedError", "Permission denied", "Нет доступа к камере — разрешите его в настройках браузера", true,
       false},
      {"NotFoundError", "Requested device not found", "Камера не найдена", false, true},
      {"OverconstrainedError", "", "Камера не открылась: OverconstrainedError", false, true},
      {"NotReadableError", "Could not start video source", "Камера не открылась: Could not start video source", false,
       false},
      {"SecurityError", "blocked", "Камера не открылась: blocked", true, false},
      {"", "", "Камера не открылась: неизвестная ошибка", false, false},
  };
  for (const Case& c : cases) {
    const Failure f = failure(c.name, c.message);
    EXPECT_EQ(f.text, c.text) << c.name;
    EXPECT_EQ(f.refused, c.refused) << c.name;
    EXPECT_EQ(f.missing, c.missing) << c.name;
  }
}

}  // namespace
