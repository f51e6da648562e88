/*
 * Checks which OpenGL renderer names count as software, and that a choice made in the environment
 * survives.
 */
#include "rendering.h"

#include <gtest/gtest.h>

#include <QQuickWindow>

using namespace zyrk::host;

TEST(Rendering, OnlyRenderersThatDrawOnTheCpuAreSoftware) {
  // The Radeon's name contains "LLVM 15.0.6" just as llvmpipe's does, so a match on LLVM alone
  // would fail here.
  struct Case {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"Microsoft Basic Render Driver", true},
      {"GDI Generic", true},
      {"Google SwiftShader", true},
      {"Apple Software Renderer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"virgl (Mesa Intel(R) UHD Graphics 620)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(isSoftwareGlRenderer(c.renderer), c.software);
  }
}

TEST(Rendering, ARendererChosenInTheEnvironmentIsKept) {
  qputenv("QT_QUICK_BACKEND", "rhi");
  // Read after the variable is set, so the comparison below covers the call alone.
  const QSGRendererInterface::GraphicsApi before = QQuickWindow::graphicsApi();
  EXPECT_EQ(chooseSceneRenderer(), "как задано в окружении");
  EXPECT_EQ(QQuickWindow::graphicsApi(), before);
  // Later tests in this process would otherwise inherit the choice.
  qunsetenv("QT_QUICK_BACKEND");
}
