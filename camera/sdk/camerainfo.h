#pragma once

#include "camerasdk.h"

#include <cstdint>
#include <string>

namespace CameraApp {

// One enumerated camera. Copying or destroying the record does not release cameraRef: whoever
// drops the records releases their references.
struct CameraInfo
{
    std::string deviceName;
    std::string portName;
    std::string reserved; // never filled
    uint32_t deviceSubType = 0;
    EdsCameraRef cameraRef = nullptr;
};

enum SaveTarget : uint32_t { SaveToCamera = 1, SaveToHost = 2, SaveToBoth = 3 };

} // namespace CameraApp
