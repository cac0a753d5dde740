#pragma once

#include <QString>

// Chooses the scene-graph back-end when none is forced: "d3d11" where a
// hardware Direct3D 11 device of feature level 11_0 or higher can be created,
// "software" everywhere else (always off Windows).
QString probeRenderingBackend();
