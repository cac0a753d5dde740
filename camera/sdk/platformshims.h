#pragma once

#include <cstdint>
#include <string>

namespace CameraApp {

// Stand-ins for the Windows services the camera library was designed around. COM needs no
// per-thread set-up here, there is no debugger output channel and no GDI+; the message pump is
// the simulated SDK's notification queue (EdsGetEvent).
bool comInitialize();
void comUninitialize();
void debuggerOutput(const std::string &line);
// Returns a non-zero token on success and sets status to 0.
uintptr_t gdiplusStartup(int &status);
void gdiplusShutdown(uintptr_t token);
void pumpMessages();

} // namespace CameraApp
