#pragma once

#include <QString>

// Chooses the scene-graph back-end when none is forced. On Windows: "d3d11"
// where a hardware Direct3D 11 device of feature level 11_0 or higher can be
// created. Elsewhere: "opengl" where an OpenGL context can be made current and
// its renderer is a GPU's (isHardwareOpenGLRenderer). "software" otherwise.
// Off Windows the probe needs the application object; without one it answers
// "software". `renderer`, when given, receives the OpenGL renderer string.
QString probeRenderingBackend(QString *renderer = nullptr);

// Whether an OpenGL renderer string (GL_RENDERER) names a GPU: Mesa's CPU
// rasterisers (llvmpipe, softpipe, swrast) and an empty string do not.
bool isHardwareOpenGLRenderer(const QString &renderer);
