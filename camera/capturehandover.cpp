/*
 * Sends a visit's photo to the upload callback of its route. handOver runs on the camera's
 * visitPhotoCaptured and reads what was set beforehand: the session's route and, for a guided
 * slot, the upload number. The callbacks are optional, and photoHandedOver is emitted for a routed
 * photo whether or not one is set.
 */
#include "capturehandover.h"

#include "cameracontroller.h"

#include <QDebug>

CaptureHandover::CaptureHandover(CameraController *camera, QObject *parent)
    : QObject(parent)
{
    if (camera)
        connect(camera, &CameraController::visitPhotoCaptured, this, &CaptureHandover::handOver);
}

void CaptureHandover::routeGuided(const QString &sessionId, int eventId)
{
    if (sessionId.isEmpty() || eventId <= 0)
        return;
    Route &route = m_routes[sessionId];
    // Just the event id is set, so naming a route again keeps its extraUploads count and extra
    // numbers do not start over.
    route.eventId = eventId;
}

void CaptureHandover::routeSelfBooth(const QString &sessionId)
{
    if (sessionId.isEmpty())
        return;
    m_routes[sessionId].eventId = 0;
}

void CaptureHandover::setUploadIndex(int captureId, int uploadIndex)
{
    if (captureId > 0 && uploadIndex > 0)
        m_uploadIndexes.insert(captureId, uploadIndex);
}

void CaptureHandover::handOver(const QString &sessionId, int captureId, const QString &path)
{
    // take removes the entry, so a number serves one photo. It gives 0 when none was set, which
    // setUploadIndex cannot store.
    const int slotIndex = m_uploadIndexes.take(captureId);
    // Whatever page shows: the session's save may have stored its photos already.
    if (!sessionId.isEmpty() && !path.isEmpty() && m_savedSessionPhoto)
        m_savedSessionPhoto(sessionId, path);
    const auto found = m_routes.find(sessionId);
    if (sessionId.isEmpty() || path.isEmpty() || found == m_routes.end()) {
        qWarning() << "CaptureHandover: no upload known for session" << sessionId
                   << "- photo kept locally:" << path;
        return;
    }
    Route &route = found.value();
    if (route.eventId == 0) {
        qDebug() << "CaptureHandover: self-booth photo of" << sessionId << path;
        if (m_selfBoothUpload)
            m_selfBoothUpload(path, sessionId);
        emit photoHandedOver(sessionId, captureId, path, 0);
        return;
    }
    // A session's first photo without a slot number uploads as 201, the next as 202.
    const int uploadIndex = slotIndex > 0 ? slotIndex : kExtraUploadBase + ++route.extraUploads;
    qDebug() << "CaptureHandover: photo" << uploadIndex << "of" << sessionId << path;
    if (m_guidedUpload)
        m_guidedUpload(sessionId, route.eventId, path, uploadIndex);
    emit photoHandedOver(sessionId, captureId, path, uploadIndex);
}
