#pragma once

#include "cameracontroller.h"

#include <QDeadlineTimer>
#include <QSignalSpy>

// Asked on the GUI thread, a camera setter only takes the request: this waits for the camera's
// answer to the request the last call queued (false when it was not taken or never answered).
inline bool cameraAnswer(CameraController &controller, bool taken, int timeoutMs = 10000)
{
    if (!taken)
        return false;
    const int id = controller.lastRequestId();
    if (id == 0)
        return true; // answered at once
    QSignalSpy finished(&controller, &CameraController::requestFinished);
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        for (const QList<QVariant> &arguments : finished) {
            if (arguments.at(0).toInt() == id)
                return arguments.at(1).toBool();
        }
        if (deadline.hasExpired())
            return false;
        finished.wait(50);
    }
}
