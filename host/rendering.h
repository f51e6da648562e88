#pragma once

#include <QString>

namespace zyrk::host {

// Whether an OpenGL renderer, by the name the driver gives (GL_RENDERER), draws on the CPU.
bool isSoftwareGlRenderer(const QString& renderer);

// Chooses how the window's scene is drawn; called after the application object is made and
// before the first window. Where OpenGL is drawn on the CPU (a virtual machine, a remote
// session, no graphics driver) or missing, Qt's own software renderer paints the page: it paints
// about twice as many frames and spends no start on compiling shaders, which the first start of
// a software OpenGL does for hundreds of milliseconds. A renderer named in QT_QUICK_BACKEND or
// QSG_RHI_BACKEND is left as it is. Returns what was chosen, in words for the log.
QString chooseSceneRenderer();

}  // namespace zyrk::host
