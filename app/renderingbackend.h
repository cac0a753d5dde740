#pragma once

#include <QString>

// Chooses Qt Quick's scene-graph back-end after the application object (the
// probe needs its platform) and before any window exists: a QSG_RHI_BACKEND
// from the environment stays, otherwise the rendering probe decides. "software" selects Qt Quick's software
// adaptation (no value of QSG_RHI_BACKEND does), every other choice is passed
// on as QSG_RHI_BACKEND. A QT_QUICK_BACKEND from the environment is the
// operator's own choice and is left to Qt. Returns the choice; `renderer`,
// when given, receives the OpenGL renderer the probe found (empty when the
// probe did not run or found none).
QString selectRenderingBackend(QString *renderer = nullptr);

class QQuickWindow;

// The graphics API a window's scene graph uses: "software", "opengl",
// "vulkan", "d3d11", "metal", "null" or "unknown".
QString sceneGraphApiName(const QQuickWindow *window);
