#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class CameraController;

// Hands every photo a visit asked for to that visit's upload, beneath the pages: a photo that
// lands while another guest shoots, during the saving popup or after its page ended still goes
// up with its own session. The shooting page names its visit's route when it starts (guided
// visits upload under their event with the slot's number, self-booth visits under the
// self-booth gallery) and, for a guided slot, the number the capture uploads under; the
// camera controller says which visit each photo belongs to (visitPhotoCaptured).
class CaptureHandover : public QObject
{
    Q_OBJECT

public:
    // Guided: (sessionId, eventId, path, uploadIndex). Self booth: (path, sessionId).
    using GuidedUpload = std::function<void(const QString &, int, const QString &, int)>;
    using SelfBoothUpload = std::function<void(const QString &, const QString &)>;
    // (sessionId, path): offered every photo of a visit; a photo that lands once its
    // session was saved joins that session's saved photos there.
    using SavedSessionPhoto = std::function<void(const QString &, const QString &)>;

    // Photos beyond the slots (earlier captures kept without one) upload above this number.
    static constexpr int kExtraUploadBase = 200;

    explicit CaptureHandover(CameraController *camera, QObject *parent = nullptr);

    void setGuidedUpload(GuidedUpload upload) { m_guidedUpload = std::move(upload); }
    void setSelfBoothUpload(SelfBoothUpload upload) { m_selfBoothUpload = std::move(upload); }
    void setSavedSessionPhoto(SavedSessionPhoto store) { m_savedSessionPhoto = std::move(store); }

    // The visit's route, named by its page when it starts shooting.
    Q_INVOKABLE void routeGuided(const QString &sessionId, int eventId);
    Q_INVOKABLE void routeSelfBooth(const QString &sessionId);
    // The number a guided capture's photo uploads under (the slot's); without one a photo
    // uploads above kExtraUploadBase.
    Q_INVOKABLE void setUploadIndex(int captureId, int uploadIndex);

    // A photo of the visit `sessionId` (controller's thread).
    void handOver(const QString &sessionId, int captureId, const QString &path);

signals:
    // The photo went to its visit's upload (uploadIndex 0 for self-booth photos).
    void photoHandedOver(const QString &sessionId, int captureId, const QString &path,
                         int uploadIndex);

private:
    struct Route
    {
        int eventId = 0; // 0: self booth
        int extraUploads = 0;
    };

    QHash<QString, Route> m_routes;
    QHash<int, int> m_uploadIndexes; // capture -> its slot's upload number
    GuidedUpload m_guidedUpload;
    SelfBoothUpload m_selfBoothUpload;
    SavedSessionPhoto m_savedSessionPhoto;
};
