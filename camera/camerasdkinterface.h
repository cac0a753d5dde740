#pragma once

// The camera library's controller-facing interface (ICameraSDK, CameraSettingsSnapshot): the
// library's own header when it ships one, else the stand-in declaration beside this file.
#ifdef CAMERA_HAVE_SDK_INTERFACE
#include "icamerasdk.h"
#else
#include "compat/icamerasdk.h"
#endif
