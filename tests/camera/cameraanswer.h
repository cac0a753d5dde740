#pragma once

#include "cameracontroller.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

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

// Connects in the background and waits until the camera is connected with live view running.
inline bool connectWithLiveView(CameraController &controller, int connectTimeoutMs)
{
    QSignalSpy finished(&controller, &CameraController::connectFinished);
    controller.connectAsync();
    if (!finished.wait(connectTimeoutMs) || !finished.first().first().toBool())
        return false;
    QDeadlineTimer deadline(connectTimeoutMs);
    while (!(controller.isConnected() && controller.isLiveViewActive()) && !deadline.hasExpired())
        QTest::qWait(20);
    return controller.isConnected() && controller.isLiveViewActive();
}
