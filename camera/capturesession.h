#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

// What a delivered file did: the slot it fills (-1 when it fills none), the earlier take it
// replaces that is now listed for upload ("" when none), and whether it was kept with the
// session's photos without a slot (the photo of a capture that no longer holds one).
struct CaptureDelivery
{
    Q_GADGET
    QML_VALUE_TYPE(captureDelivery)
    Q_PROPERTY(int index MEMBER index)
    Q_PROPERTY(QString replaced MEMBER replaced)
    Q_PROPERTY(bool kept MEMBER kept)
public:
    int index = -1;
    QString replaced;
    bool kept = false;
};

// After a file: whether the retake ended and whether to start the resume pause.
struct RetakeEnd
{
    Q_GADGET
    QML_VALUE_TYPE(retakeEnd)
    Q_PROPERTY(bool finished MEMBER finished)
    Q_PROPERTY(bool resume MEMBER resume)
public:
    bool finished = false;
    bool resume = false;
};

// A camera error as the page handles it: ignored (no slot is being shot), reshoot (a pending
// file will not come), exhausted (ask the guest) and the toast's text.
struct CameraFailure
{
    Q_GADGET
    QML_VALUE_TYPE(cameraFailure)
    Q_PROPERTY(bool ignored MEMBER ignored)
    Q_PROPERTY(bool reshoot MEMBER reshoot)
    Q_PROPERTY(bool exhausted MEMBER exhausted)
    Q_PROPERTY(QString text MEMBER text)
public:
    bool ignored = true;
    bool reshoot = false;
    bool exhausted = false;
    QString text;
};

// A free-mode photo count change: whether it was made, whether the first new slot should
// start and whether the slot being counted was removed.
struct PhotoCountChange
{
    Q_GADGET
    QML_VALUE_TYPE(photoCountChange)
    Q_PROPERTY(bool changed MEMBER changed)
    Q_PROPERTY(bool startNew MEMBER startNew)
    Q_PROPERTY(bool countingRemoved MEMBER countingRemoved)
public:
    bool changed = false;
    bool startNew = false;
    bool countingRemoved = false;
};

// The bookkeeping of one guided capture session, apart from its page: which shutter's file
// fills which slot, retakes and the numbers their earlier takes are uploaded under, the retry
// policy after camera errors and when the session may move on. The page owns the timers, the
// camera calls and the texts on screen; it asks this object what to do and binds to its state.
class CaptureSession : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One map per slot, in slot order: path, captured, realPath, prevPath, prevRealPath.
    Q_PROPERTY(QVariantList sessionPhotos READ sessionPhotos NOTIFY sessionPhotosChanged)
    Q_PROPERTY(int totalPhotos READ totalPhotos WRITE setTotalPhotos NOTIFY totalPhotosChanged)
    Q_PROPERTY(int currentPhotoIndex READ currentPhotoIndex WRITE setCurrentPhotoIndex NOTIFY
                   currentPhotoIndexChanged)
    Q_PROPERTY(
        int capturingIndex READ capturingIndex WRITE setCapturingIndex NOTIFY capturingIndexChanged)
    Q_PROPERTY(int capturedCount READ capturedCount NOTIFY capturedCountChanged)
    Q_PROPERTY(bool allCaptured READ allCaptured NOTIFY capturedCountChanged)
    Q_PROPERTY(QVariantList downloadQueue READ downloadQueue NOTIFY downloadQueueChanged)
    Q_PROPERTY(bool isRetaking READ isRetaking NOTIFY retakeChanged)
    Q_PROPERTY(int retakeIndex READ retakeIndex NOTIFY retakeChanged)
    Q_PROPERTY(int resumeIndex READ resumeIndex NOTIFY retakeChanged)
    // Lists reach QML as plain arrays (QVariantList), not as list wrappers.
    Q_PROPERTY(
        QVariantList retakenPhotoPaths READ retakenPhotoPaths NOTIFY retakenPhotoPathsChanged)
    Q_PROPERTY(int retakeImmediateCount READ retakeImmediateCount NOTIFY retakenPhotoPathsChanged)
    Q_PROPERTY(
        int consecutiveFailCount READ consecutiveFailCount NOTIFY consecutiveFailCountChanged)
    Q_PROPERTY(int maxRetries READ maxRetries CONSTANT)
    // The session's flavour, set by the page: paid (studio) mode and the event's shooting
    // mode (0 automatic, 1 manual, 2 template).
    Q_PROPERTY(
        bool paymentEnabled READ paymentEnabled WRITE setPaymentEnabled NOTIFY flavourChanged)
    Q_PROPERTY(int shootingMode READ shootingMode WRITE setShootingMode NOTIFY flavourChanged)
    // The continue button of the paid bar or of template mode is offered.
    Q_PROPERTY(bool continueOffered READ continueOffered NOTIFY continueOfferedChanged)

public:
    // What a confirmed shutter asks of the page.
    enum ShutterOutcome {
        ShutterIgnored, // no slot is being shot
        NextShotDue,    // start the pause before the next slot
        LastShotTaken,  // every slot is done; the page waits for the guest
        RetakeShot,     // a retake: nothing moves on until its file arrives
        ShutterNoted    // the shutter of a slot other than the one being shot now (that one
                        // is shot again after a failure): the slot is marked, nothing moves on
    };
    Q_ENUM(ShutterOutcome)

    enum ErrorKind { FocusFailure, CaptureFailure };
    Q_ENUM(ErrorKind)

    enum SkipOutcome { SkipIgnored, SkipToNextShot, SkipLastSlot };
    Q_ENUM(SkipOutcome)

    // Earlier takes are uploaded above every slot number (slots upload as index + 1).
    static constexpr int kRetakeUploadBase = 100;
    static constexpr int kMaxRetries = 3;

    explicit CaptureSession(QObject *parent = nullptr);

    // The page creates its own session object as "CaptureSession" of com.photobooth.camera.
    static void registerQmlType();

    QVariantList sessionPhotos() const;
    int totalPhotos() const { return m_slots.size(); }
    void setTotalPhotos(int count);
    int currentPhotoIndex() const { return m_currentPhotoIndex; }
    void setCurrentPhotoIndex(int index);
    int capturingIndex() const { return m_capturingIndex; }
    void setCapturingIndex(int index);
    int capturedCount() const;
    bool allCaptured() const;
    QVariantList downloadQueue() const;
    bool isRetaking() const { return m_isRetaking; }
    int retakeIndex() const { return m_retakeIndex; }
    int resumeIndex() const { return m_resumeIndex; }
    QVariantList retakenPhotoPaths() const { return toList(m_retakenPhotoPaths); }
    int retakeImmediateCount() const { return m_retakeImmediateCount; }
    int consecutiveFailCount() const { return m_consecutiveFailCount; }
    int maxRetries() const { return kMaxRetries; }
    bool paymentEnabled() const { return m_paymentEnabled; }
    void setPaymentEnabled(bool enabled);
    int shootingMode() const { return m_shootingMode; }
    void setShootingMode(int mode);
    bool continueOffered() const;

    // A fresh session of `count` empty slots: counters, queue, retakes and failures cleared.
    Q_INVOKABLE void start(int count);
    // Empty slots only (the earlier takes and the failure count are kept).
    Q_INVOKABLE void resetSlots(int count);
    Q_INVOKABLE int firstUncapturedFrom(int start) const;
    Q_INVOKABLE bool isCaptured(int index) const;

    // Before a countdown: moves off a slot that is already captured (to the first uncaptured
    // one after it, else before it). False when every slot is done.
    Q_INVOKABLE bool prepareCountdown();
    Q_INVOKABLE void advance();

    // The shutter fired for `index`: the slot is captured and its file awaited.
    Q_INVOKABLE int markShutter(int index);
    // The camera confirmed the shutter of the slot being shot.
    Q_INVOKABLE int confirmShutter();

    // The camera capture `captureId` was asked for slot `index`: its shutter, file and failure
    // are that slot's, whatever else arrives in between.
    Q_INVOKABLE void bindCapture(int index, int captureId);
    // The camera confirmed the shutter of the capture.
    Q_INVOKABLE int confirmCaptureShutter(int captureId);
    // The file (as a URL) of a capture. A capture that still holds its slot fills it; one of
    // this session's that no longer does (given up, failed, dropped) is kept with the session's
    // photos, listed for upload, and never put into a slot; a capture this session never asked
    // for (another visit's, the local API's) is none of its business. 0 is a file nobody asked
    // for: it fills the slot the camera's own button released (markShutter), if any.
    Q_INVOKABLE CaptureDelivery deliverFile(int captureId, const QString &url);
    // The upload number of the next replaced take: 101, 102, ...
    Q_INVOKABLE int takeRetakeUploadIndex();
    Q_INVOKABLE int slotUploadIndex(int index) const { return index + 1; }
    // After a file: ends the retake when it was the retaken slot's and picks where to resume.
    Q_INVOKABLE RetakeEnd finishRetakeWith(int index);
    Q_INVOKABLE bool allCapturedHaveFiles() const;

    static int classifyError(const QString &message);
    // A failed capture (or one the watchdog gave up): its slot is shot again, the failure
    // counted. A capture that holds no slot is ignored.
    Q_INVOKABLE CameraFailure cameraError(int captureId, const QString &message);
    // Before shooting the failed slot again.
    Q_INVOKABLE void retrySlot();
    Q_INVOKABLE void resetFailures();
    Q_INVOKABLE int skipSlot();

    // Starts a retake of `index`; false when the slot does not exist.
    Q_INVOKABLE bool beginRetake(int index);
    Q_INVOKABLE void endRetake();
    // Slots without a new file get their previous take back; returns their indexes.
    Q_INVOKABLE QVariantList restorePreviousTakes();
    // Captured slots whose file never came become empty; the queue is cleared.
    Q_INVOKABLE void dropMissingFiles();
    // File URLs of the captured slots, in slot order.
    Q_INVOKABLE QVariantList finalPhotos() const;
    // The photos followed by every earlier take not listed yet.
    Q_INVOKABLE QVariantList uploadList(const QVariantList &photos) const;

    // Free-mode photo count.
    Q_INVOKABLE PhotoCountChange changeTotalPhotos(int count, bool countingDown);
    Q_INVOKABLE void resizeKeepingCaptured(int count);
    // A new layout: every captured take is kept for upload and the slots start over.
    Q_INVOKABLE void restartWithSlots(int count);

    // Moving on: the session time ran out, the last slot was skipped, a continue button was
    // pressed (ask first while photos are missing), a paused session may count again.
    Q_INVOKABLE bool timeUpCompletes(bool processing) const;
    Q_INVOKABLE bool skipCompletes(bool processing) const;
    Q_INVOKABLE bool needsContinueConfirmation() const;
    Q_INVOKABLE bool photosRemain() const;

signals:
    void sessionPhotosChanged();
    void totalPhotosChanged();
    void currentPhotoIndexChanged();
    void capturingIndexChanged();
    void capturedCountChanged();
    void downloadQueueChanged();
    void retakeChanged();
    void retakenPhotoPathsChanged();
    void consecutiveFailCountChanged();
    void flavourChanged();
    void continueOfferedChanged();

private:
    struct Slot
    {
        QString path;
        bool captured = false;
        QString realPath;
        QString prevPath;
        QString prevRealPath;
    };

    static QVariantList toList(const QStringList &list);
    void slotsChanged(int oldCaptured, int oldTotal);
    void setRetake(bool retaking, int retakeIndex, int resumeIndex);
    void setFailCount(int count);
    void addRetaken(const QString &url);
    bool validIndex(int index) const { return index >= 0 && index < m_slots.size(); }

    bool composition() const { return m_shootingMode == 1 || m_shootingMode == 2; }
    void updateContinueOffered();

    // The slot's shutter fired: it counts as captured and waits for its file.
    void awaitFile(int index);
    void removeAwaited(int index);

    QVector<Slot> m_slots;
    QVector<int> m_downloadQueue;   // slots whose file is awaited, in shutter order
    QHash<int, int> m_captureSlots; // camera capture -> the slot it was asked for
    QSet<int> m_ownCaptures;        // every camera capture this session asked for
    int m_currentPhotoIndex = 0;
    int m_capturingIndex = -1;
    bool m_isRetaking = false;
    int m_retakeIndex = -1;
    int m_resumeIndex = -1;
    QStringList m_retakenPhotoPaths;
    int m_retakeImmediateCount = 0;
    int m_consecutiveFailCount = 0;
    bool m_paymentEnabled = false;
    int m_shootingMode = 0;
    bool m_continueOffered = false;
};
