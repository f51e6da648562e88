/*
 * Picks between OpenGL and Qt's software painting by asking a temporary context for its renderer's
 * name. The environment's choice comes first, and then no context is made.
 */
#include "rendering.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStringList>
#include <algorithm>

namespace zyrk::host {

bool isSoftwareGlRenderer(const QString& renderer) {
  // Mesa's CPU renderers, and the names Windows and macOS give theirs.
  static const QStringList software = {
      "llvmpipe",    "softpipe",    "swrast",        "software rasterizer", "microsoft basic render",
      "gdi generic", "swiftshader", "apple software"};
  const QString name = renderer.toLower();
  // The list must stay in lower case, as only the driver's name is lowered: "GDI Generic" becomes
  // "gdi generic" and matches. Any substring counts, so version details around the word do not
  // matter.
  return std::ranges::any_of(software, [&name](const QString& word) { return name.contains(word); });
}

namespace {

// The renderer of a throwaway context, or an empty name when none can be made.
QString glRenderer() {
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  if (!context.create() || !context.makeCurrent(&surface)) return {};
  const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  // Copied while the context is alive, since the driver owns the string.
  const QString renderer = name ? QString::fromLatin1(name) : QString();
  context.doneCurrent();
  return renderer;
}

}  // namespace

QString chooseSceneRenderer() {
  if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
    return "как задано в окружении";
  const QString renderer = glRenderer();
  if (!renderer.isEmpty() && !isSoftwareGlRenderer(renderer)) return "OpenGL, " + renderer;
  // Reached with an empty name or a CPU renderer; it has to run before the first Qt Quick window
  // exists.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return renderer.isEmpty() ? "программная (OpenGL нет)" : "программная (OpenGL на процессоре: " + renderer + ")";
}

}  // namespace zyrk::host
