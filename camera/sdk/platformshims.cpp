/*
 * Satisfies the platform hooks with fixed success values or empty bodies; pumping messages runs
 * the simulated SDK's due notifications.
 */
#include "platformshims.h"

#include "camerasdk.h"

namespace CameraApp {

bool comInitialize()
{
    return true;
}

void comUninitialize() {}

void debuggerOutput(const std::string &) {}

uintptr_t gdiplusStartup(int &status)
{
    status = 0;
    return 1;
}

void gdiplusShutdown(uintptr_t) {}

void pumpMessages()
{
    EdsGetEvent();
}

} // namespace CameraApp
