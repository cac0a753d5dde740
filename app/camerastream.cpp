#include "camerastream.h"

#include "camera/cameracontroller.h" // the UI-facing controller, not the library's
#include "httpbridge.h"

#include <QJsonObject>
#include <QThread>

#include <memory>

namespace CameraStream {

void connect(CameraController *camera, HttpBridge *bridge)
{
    QObject::connect(camera, &CameraController::imageCaptured, bridge,
                     [bridge](const QString &path) {
                         bridge->broadcastEvent(QStringLiteral("imageCaptured"),
                                                {{QStringLiteral("path"), path}});
                     });
    QObject::connect(camera, &CameraController::error, bridge, [bridge](const QString &message) {
        bridge->broadcastEvent(QStringLiteral("cameraError"),
                               {{QStringLiteral("message"), message}});
    });
    // One event per change of the state, in order: the state is read where the change is
    // announced (the camera worker stops and starts live view back to back, so reading it
    // later on the bridge's thread would see the last state twice), then sent there. A
    // notification that repeats the state already sent (live view is off at start) is not
    // sent again.
    auto sent = std::make_shared<bool>(false);
    QObject::connect(
        camera, &CameraController::isLiveViewActiveChanged, bridge,
        [bridge, camera, sent] {
            const bool active = camera->isLiveViewActive();
            auto send = [bridge, sent, active] {
                if (active == *sent)
                    return;
                *sent = active;
                bridge->broadcastEvent(active ? QStringLiteral("liveViewStarted")
                                              : QStringLiteral("liveViewStopped"),
                                       QJsonObject());
            };
            // Queued like the other camera events when announced on another thread, so that
            // all of them keep the order in which they happened.
            if (QThread::currentThread() == bridge->thread())
                send();
            else
                QMetaObject::invokeMethod(bridge, send, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}

} // namespace CameraStream
