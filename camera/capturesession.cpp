/*
 * Holds the state of a shooting session: the photo slots, the current index, and a queue of slots
 * whose files are awaited. A shutter marks its slot captured and queues it, and deliverFile gives
 * the next file to the oldest queued slot, so files have to come in shutter order. A current index
 * equal to the slot count means that shooting is past the last slot. Methods that change slots
 * take the captured count first and report through slotsChanged, whose signals also refresh the
 * cached answer of continueOffered.
 */
#include "capturesession.h"

#include <QtQml/qqml.h>

#include <algorithm>

namespace {
constexpr int kDefaultPhotos = 3;
}

CaptureSession::CaptureSession(QObject *parent)
    : QObject(parent)
    , m_slots(kDefaultPhotos)
{
    // continueOffered depends on the captured count, the slot count and the payment and mode
    // settings, so a change in one of them has it worked out again.
    connect(this, &CaptureSession::capturedCountChanged,
            this, &CaptureSession::updateContinueOffered);
    connect(this, &CaptureSession::totalPhotosChanged,
            this, &CaptureSession::updateContinueOffered);
    connect(this, &CaptureSession::flavourChanged,
            this, &CaptureSession::updateContinueOffered);
    // Gives the cache its starting value, so that continueOfferedChanged is sent only when the
    // answer really flips.
    m_continueOffered = continueOffered();
}

void CaptureSession::registerQmlType()
{
    qmlRegisterType<CaptureSession>("com.photobooth.camera", 1, 0, "CaptureSession");
}

// The list is a snapshot: changing it or its maps leaves the slots as they are.
QVariantList CaptureSession::sessionPhotos() const
{
    QVariantList list;
    list.reserve(m_slots.size());
    for (const Slot &slot : m_slots) {
        list.append(QVariantMap{{QStringLiteral("path"), slot.path},
                                {QStringLiteral("captured"), slot.captured},
                                {QStringLiteral("realPath"), slot.realPath},
                                {QStringLiteral("prevPath"), slot.prevPath},
                                {QStringLiteral("prevRealPath"), slot.prevRealPath}});
    }
    return list;
}

void CaptureSession::setTotalPhotos(int count)
{
    count = std::max(0, count);
    if (count == m_slots.size())
        return;
    const int oldCaptured = capturedCount();
    const int oldTotal = m_slots.size();
    // Cuts or adds at the end whatever the slots hold, while changeTotalPhotos and
    // resizeKeepingCaptured spare the captured ones.
    m_slots.resize(count);
    slotsChanged(oldCaptured, oldTotal);
}

void CaptureSession::setCurrentPhotoIndex(int index)
{
    if (index == m_currentPhotoIndex)
        return;
    m_currentPhotoIndex = index;
    emit currentPhotoIndexChanged();
}

void CaptureSession::setCapturingIndex(int index)
{
    if (index == m_capturingIndex)
        return;
    m_capturingIndex = index;
    emit capturingIndexChanged();
}

int CaptureSession::capturedCount() const
{
    return int(std::count_if(m_slots.cbegin(), m_slots.cend(),
                             [](const Slot &slot) { return slot.captured; }));
}

bool CaptureSession::allCaptured() const
{
    // Without the first test a session with no slots would count as complete, since 0 >= 0.
    return !m_slots.isEmpty() && capturedCount() >= m_slots.size();
}

QVariantList CaptureSession::downloadQueue() const
{
    QVariantList list;
    for (int index : m_downloadQueue)
        list.append(index);
    return list;
}

// Call it after the change, with the counts taken before it. The slot list is announced each time
// but the two counts only when they differ, so a delivered file, which changes just paths, raises
// sessionPhotosChanged alone.
void CaptureSession::slotsChanged(int oldCaptured, int oldTotal)
{
    emit sessionPhotosChanged();
    if (oldTotal != m_slots.size())
        emit totalPhotosChanged();
    if (oldCaptured != capturedCount())
        emit capturedCountChanged();
}

void CaptureSession::setRetake(bool retaking, int retakeIndex, int resumeIndex)
{
    if (retaking == m_isRetaking && retakeIndex == m_retakeIndex
        && resumeIndex == m_resumeIndex)
        return;
    // All three fields are set before the one signal, so a listener does not see a half-changed
    // retake. An index of -1 means none.
    m_isRetaking = retaking;
    m_retakeIndex = retakeIndex;
    m_resumeIndex = resumeIndex;
    emit retakeChanged();
}

void CaptureSession::setFailCount(int count)
{
    if (count == m_consecutiveFailCount)
        return;
    m_consecutiveFailCount = count;
    emit consecutiveFailCountChanged();
}

void CaptureSession::addRetaken(const QString &url)
{
    m_retakenPhotoPaths.append(url);
    emit retakenPhotoPathsChanged();
}

// A new session forgets the photos set aside earlier and counts retake uploads from the start
// again, which restartWithSlots does not do.
void CaptureSession::start(int count)
{
    resetSlots(count);
    if (!m_retakenPhotoPaths.isEmpty() || m_retakeImmediateCount != 0) {
        m_retakenPhotoPaths.clear();
        m_retakeImmediateCount = 0;
        emit retakenPhotoPathsChanged();
    }
    setFailCount(0);
}

void CaptureSession::resetSlots(int count)
{
    const int oldCaptured = capturedCount();
    const int oldTotal = m_slots.size();
    // A fresh vector and not a resize, so no slot keeps paths or a captured mark from before. A
    // negative count gives no slots.
    m_slots = QVector<Slot>(std::max(0, count));
    slotsChanged(oldCaptured, oldTotal);
    setCurrentPhotoIndex(0);
    setCapturingIndex(-1);
    // With the queue emptied, a file still on its way finds no slot in deliverFile, as long as no
    // new shutter has been queued.
    if (!m_downloadQueue.isEmpty()) {
        m_downloadQueue.clear();
        emit downloadQueueChanged();
    }
    setRetake(false, -1, -1);
}

// A negative start counts as 0, and a start past the end gives -1.
int CaptureSession::firstUncapturedFrom(int start) const
{
    for (int i = std::max(0, start); i < m_slots.size(); ++i) {
        if (!m_slots.at(i).captured)
            return i;
    }
    return -1;
}

bool CaptureSession::isCaptured(int index) const
{
    return validIndex(index) && m_slots.at(index).captured;
}

// Makes sure the current index stands on a slot that still needs a photo, and returns false when
// there is none. A captured slot is left by searching ahead first and then from the beginning.
// With 4 slots, 0 and 2 captured and the index at 2, slot 3 is chosen; were 3 captured too, slot 1
// would be.
bool CaptureSession::prepareCountdown()
{
    if (m_currentPhotoIndex >= m_slots.size())
        return false;
    if (isCaptured(m_currentPhotoIndex)) {
        int next = firstUncapturedFrom(m_currentPhotoIndex + 1);
        if (next < 0)
            next = firstUncapturedFrom(0);
        if (next < 0) {
            setCurrentPhotoIndex(m_slots.size());
            return false;
        }
        setCurrentPhotoIndex(next);
    }
    return true;
}

void CaptureSession::advance()
{
    setCurrentPhotoIndex(m_currentPhotoIndex + 1);
}

int CaptureSession::markShutter(int index)
{
    if (!validIndex(index))
        return ShutterIgnored;
    const int oldCaptured = capturedCount();
    // Captured means that the shutter fired. The file comes later, so until deliverFile runs the
    // slot has no realPath and waits in the queue.
    m_slots[index].captured = true;
    slotsChanged(oldCaptured, m_slots.size());
    m_downloadQueue.append(index);
    emit downloadQueueChanged();
    // Tested before the position, so a retake of the last slot is reported as a retake and leaves
    // the current index alone.
    if (m_isRetaking)
        return RetakeShot;
    // With 3 slots, index 0 or 1 returns here with the current index unchanged, while index 2 goes
    // on and sets it to 3, past the end.
    if (index < m_slots.size() - 1)
        return NextShotDue;
    setCurrentPhotoIndex(std::min(int(m_slots.size()), index + 1));
    return LastShotTaken;
}

int CaptureSession::confirmShutter()
{
    // A shutter that fired ends the run of failures, which cameraError counts.
    setFailCount(0);
    return markShutter(m_capturingIndex);
}

QVariantMap CaptureSession::deliverFile(const QString &url)
{
    QVariantMap result{{QStringLiteral("index"), -1}, {QStringLiteral("replaced"), QString()}};
    // A file that no shutter is waiting for changes nothing and is answered with index -1.
    if (m_downloadQueue.isEmpty())
        return result;
    const int index = m_downloadQueue.takeFirst();
    emit downloadQueueChanged();
    if (!validIndex(index))
        return result;
    Slot &slot = m_slots[index];
    // Read before the slot is overwritten below: this is the earlier take that beginRetake moved
    // aside.
    const QString replaced = slot.prevRealPath.isEmpty() ? slot.prevPath : slot.prevRealPath;
    // The earlier take is set aside once only: not when the same url comes again, and not when the
    // list has it already.
    const bool replacedNew = !replaced.isEmpty() && replaced != url
                             && !m_retakenPhotoPaths.contains(replaced);
    const int oldCaptured = capturedCount();
    slot.path = url;
    slot.realPath = url;
    slot.prevPath.clear();
    slot.prevRealPath.clear();
    slotsChanged(oldCaptured, m_slots.size());
    if (replacedNew)
        addRetaken(replaced);
    result.insert(QStringLiteral("index"), index);
    result.insert(QStringLiteral("replaced"), replacedNew ? replaced : QString());
    return result;
}

// Counts up before adding, so the first number after start() is kRetakeUploadBase + 1. resetSlots
// keeps the count, so numbers go on rising through a restart with other slots.
int CaptureSession::takeRetakeUploadIndex()
{
    ++m_retakeImmediateCount;
    emit retakenPhotoPathsChanged();
    return kRetakeUploadBase + m_retakeImmediateCount;
}

QVariantMap CaptureSession::finishRetakeWith(int index)
{
    QVariantMap result{{QStringLiteral("finished"), false}, {QStringLiteral("resume"), false}};
    // Only the slot being retaken ends the retake; a photo for another slot leaves everything as
    // it is.
    if (!m_isRetaking || index != m_retakeIndex)
        return result;
    result.insert(QStringLiteral("finished"), true);
    const int resume = m_resumeIndex;
    // The resume index is where shooting stood when the retake began, or -1 if all slots were
    // captured then. If that slot has been captured since, the next open one after it is taken:
    // with resume 1 captured and slot 2 open, the index becomes 2. With none open after it, the
    // index goes past the end.
    if (resume >= 0 && resume < m_slots.size()) {
        const int target = !m_slots.at(resume).captured ? resume : firstUncapturedFrom(resume + 1);
        if (target >= 0) {
            setCurrentPhotoIndex(target);
            result.insert(QStringLiteral("resume"), true);
        } else {
            setCurrentPhotoIndex(m_slots.size());
        }
    } else if (allCaptured()) {
        setCurrentPhotoIndex(m_slots.size());
    }
    setRetake(false, -1, -1);
    return result;
}

// A captured slot without a realPath is still waiting for its file. With nothing captured the
// answer is true.
bool CaptureSession::allCapturedHaveFiles() const
{
    return std::none_of(m_slots.cbegin(), m_slots.cend(), [](const Slot &slot) {
        return slot.captured && slot.realPath.isEmpty();
    });
}

// The match is case-sensitive and may be anywhere in the text, so "AF failed" is a focus failure
// and "af failed" is not.
int CaptureSession::classifyError(const QString &message)
{
    // The camera reports a failed autofocus with "AF" in its text (e.g. "AF failed"); every
    // other failure is a plain capture error.
    return message.contains(QLatin1String("AF")) ? FocusFailure : CaptureFailure;
}

QVariantMap CaptureSession::cameraError(const QString &message)
{
    QVariantMap result{{QStringLiteral("ignored"), true}};
    // With no capture under way the result holds just "ignored", so callers must test that before
    // reading the other keys.
    if (m_capturingIndex < 0)
        return result;
    result.insert(QStringLiteral("ignored"), false);
    // A failed download: the oldest shutter whose file is awaited will not get one, so that
    // slot is shot again and later files still land in their own slots.
    bool reshoot = false;
    if (!m_downloadQueue.isEmpty()) {
        const int failed = m_downloadQueue.takeFirst();
        emit downloadQueueChanged();
        // A slot that has its file already is not opened again; the failure is then only counted.
        if (validIndex(failed) && m_slots.at(failed).realPath.isEmpty()) {
            const int oldCaptured = capturedCount();
            m_slots[failed].captured = false;
            m_slots[failed].path.clear();
            slotsChanged(oldCaptured, m_slots.size());
            // Shooting goes back if it had passed the failed slot: with slot 1 failed, index 2
            // becomes 1. An index of 0 stays, as slot 1 still lies ahead.
            if (m_currentPhotoIndex >= m_slots.size() || m_currentPhotoIndex > failed)
                setCurrentPhotoIndex(failed);
            setCapturingIndex(failed);
            reshoot = true;
        }
    }
    setFailCount(m_consecutiveFailCount + 1);
    // This failure is counted already, so the one that brings the run to kMaxRetries is reported
    // as exhausted.
    const bool exhausted = m_consecutiveFailCount >= kMaxRetries;
    const bool focus = classifyError(message) == FocusFailure;
    QString text;
    if (exhausted) {
        text = QStringLiteral("Không thể lấy nét (%1 lần). Kiểm tra ống kính hoặc chế độ MF/AF.")
                   .arg(kMaxRetries);
    } else {
        text = (focus ? QStringLiteral("Không lấy nét! Thử lại. (%1/%2)")
                      : QStringLiteral("Lỗi chụp ảnh! Thử lại. (%1/%2)"))
                   .arg(m_consecutiveFailCount)
                   .arg(kMaxRetries);
    }
    result.insert(QStringLiteral("reshoot"), reshoot);
    result.insert(QStringLiteral("exhausted"), exhausted);
    result.insert(QStringLiteral("focus"), focus);
    result.insert(QStringLiteral("text"), text);
    return result;
}

void CaptureSession::retrySlot()
{
    // A slot captured in the meantime is not shot again, and an index outside the slots changes
    // nothing.
    if (validIndex(m_capturingIndex) && !m_slots.at(m_capturingIndex).captured)
        setCurrentPhotoIndex(m_capturingIndex);
}

void CaptureSession::resetFailures()
{
    setFailCount(0);
}

int CaptureSession::skipSlot()
{
    setFailCount(0);
    const int skipped = m_capturingIndex;
    if (skipped < 0)
        return SkipIgnored;
    // Before the last slot, the current index is put on the skipped slot itself and not on the one
    // after it.
    if (skipped < m_slots.size() - 1) {
        setCurrentPhotoIndex(skipped);
        return SkipToNextShot;
    }
    setCurrentPhotoIndex(m_slots.size());
    return SkipLastSlot;
}

bool CaptureSession::beginRetake(int index)
{
    if (!validIndex(index))
        return false;
    // Worked out before the slot is opened again below. Afterwards the captured count would be
    // under the total, and a finished session would look as if it had shooting to resume.
    const int resume = capturedCount() < m_slots.size() ? m_currentPhotoIndex : -1;
    Slot &slot = m_slots[index];
    // The old take moves to the prev fields, from which restorePreviousTakes can bring it back or
    // deliverFile set it aside. A slot that is not captured has nothing to move.
    if (slot.captured) {
        const int oldCaptured = capturedCount();
        slot.prevPath = slot.path;
        slot.prevRealPath = slot.realPath;
        slot.path.clear();
        slot.realPath.clear();
        slot.captured = false;
        slotsChanged(oldCaptured, m_slots.size());
    }
    setRetake(true, index, resume);
    setCurrentPhotoIndex(index);
    return true;
}

void CaptureSession::endRetake()
{
    // Ends just the retake state. A slot that was opened for it stays open, with the old take in
    // its prev fields.
    setRetake(false, -1, -1);
}

QVariantList CaptureSession::restorePreviousTakes()
{
    QVariantList restored;
    const int oldCaptured = capturedCount();
    for (int i = 0; i < m_slots.size(); ++i) {
        Slot &slot = m_slots[i];
        // An empty realPath means that the new take's file has not come, even if its shutter
        // fired, so the old take goes back in. Where the new file did arrive, deliverFile has
        // cleared the prev fields.
        if (slot.realPath.isEmpty() && !slot.prevPath.isEmpty()) {
            slot.path = slot.prevPath;
            slot.realPath = slot.prevRealPath;
            slot.captured = true;
            slot.prevPath.clear();
            slot.prevRealPath.clear();
            restored.append(i);
        }
    }
    if (!restored.isEmpty())
        slotsChanged(oldCaptured, m_slots.size());
    return restored;
}

void CaptureSession::dropMissingFiles()
{
    const int oldCaptured = capturedCount();
    bool changed = false;
    for (Slot &slot : m_slots) {
        // Fired but never delivered: the slot opens again, so that it no longer counts as a photo.
        if (slot.captured && slot.realPath.isEmpty()) {
            slot.captured = false;
            slot.path.clear();
            changed = true;
        }
    }
    if (changed)
        slotsChanged(oldCaptured, m_slots.size());
    // No file is awaited any more, so one that comes late is not matched to a slot.
    if (!m_downloadQueue.isEmpty()) {
        m_downloadQueue.clear();
        emit downloadQueueChanged();
    }
}

QVariantList CaptureSession::toList(const QStringList &list)
{
    QVariantList result;
    result.reserve(list.size());
    for (const QString &text : list)
        result.append(text);
    return result;
}

// Follows slot order and leaves out open slots, so a position in this list need not be the slot's
// index.
QVariantList CaptureSession::finalPhotos() const
{
    QStringList photos;
    for (const Slot &slot : m_slots) {
        if (slot.captured)
            photos.append(slot.realPath.isEmpty() ? slot.path : slot.realPath);
    }
    return toList(photos);
}

QVariantList CaptureSession::uploadList(const QVariantList &photos) const
{
    QVariantList result = photos;
    // Photos set aside go after the given ones, so those keep their positions. Empty urls and ones
    // already listed are left out.
    for (const QString &url : m_retakenPhotoPaths) {
        if (!url.isEmpty() && !result.contains(QVariant(url)))
            result.append(url);
    }
    return result;
}

QVariantMap CaptureSession::changeTotalPhotos(int count, bool countingDown)
{
    QVariantMap result{{QStringLiteral("changed"), false},
                       {QStringLiteral("startNew"), false},
                       {QStringLiteral("countingRemoved"), false}};
    const int oldTotal = m_slots.size();
    const int oldCaptured = capturedCount();
    // A count below the captured photos is refused, so a shrink that goes on always finds enough
    // open slots to remove.
    if (count < 1 || count < oldCaptured || count == oldTotal)
        return result;
    result.insert(QStringLiteral("changed"), true);
    if (count > oldTotal) {
        // Shooting was over if the index stood past the old last slot with no countdown running.
        // Going from 3 slots to 5 then puts the index on 3, the first new slot, and startNew tells
        // the caller to go on shooting.
        const bool allDone = m_currentPhotoIndex >= oldTotal && !countingDown;
        m_slots.resize(count);
        slotsChanged(oldCaptured, oldTotal);
        if (allDone) {
            setCurrentPhotoIndex(oldTotal);
            result.insert(QStringLiteral("startNew"), true);
        }
        return result;
    }
    // Uncaptured slots go, from the end; captured ones stay.
    QVector<int> removed;
    // Going from the end, a removal does not move the slots still to be visited, so removed holds
    // indexes as they were before the change. The test of the current index and the queue shift
    // below rely on that.
    for (int j = m_slots.size() - 1; j >= 0 && m_slots.size() > count; --j) {
        if (!m_slots.at(j).captured) {
            m_slots.remove(j);
            removed.append(j);
        }
    }
    result.insert(QStringLiteral("countingRemoved"),
                  countingDown && removed.contains(m_currentPhotoIndex));
    // Awaited files keep their slots: indexes after a removed slot move down.
    for (int &index : m_downloadQueue) {
        // Removing slots 1 and 3 turns an awaited index 2 into 1, and 4 into 2.
        const auto shift = std::count_if(removed.cbegin(), removed.cend(),
                                         [index](int gone) { return gone < index; });
        index -= int(shift);
    }
    emit downloadQueueChanged();
    slotsChanged(oldCaptured, oldTotal);
    setCurrentPhotoIndex(std::min(m_currentPhotoIndex, int(m_slots.size())));
    return result;
}

void CaptureSession::resizeKeepingCaptured(int count)
{
    const int oldTotal = m_slots.size();
    const int oldCaptured = capturedCount();
    while (m_slots.size() < count)
        m_slots.append(Slot());
    // Stops at the first captured slot from the end, so more than count slots may remain: 5 slots
    // with just slot 3 captured, asked down to 2, end up as 4.
    while (m_slots.size() > count && !m_slots.constLast().captured)
        m_slots.removeLast();
    slotsChanged(oldCaptured, oldTotal);
    setCurrentPhotoIndex(std::min(m_currentPhotoIndex, int(m_slots.size())));
}

void CaptureSession::restartWithSlots(int count)
{
    bool added = false;
    for (const Slot &slot : qAsConst(m_slots)) {
        const QString url = slot.realPath.isEmpty() ? slot.path : slot.realPath;
        // The photos taken so far join the set-aside list before resetSlots wipes their slots, so
        // uploadList still includes them. One already in the list is not added twice.
        if (slot.captured && !url.isEmpty() && !m_retakenPhotoPaths.contains(url)) {
            m_retakenPhotoPaths.append(url);
            added = true;
        }
    }
    if (added)
        emit retakenPhotoPathsChanged();
    resetSlots(count);
}

void CaptureSession::setPaymentEnabled(bool enabled)
{
    if (enabled == m_paymentEnabled)
        return;
    m_paymentEnabled = enabled;
    emit flavourChanged();
}

void CaptureSession::setShootingMode(int mode)
{
    if (mode == m_shootingMode)
        return;
    m_shootingMode = mode;
    emit flavourChanged();
}

bool CaptureSession::continueOffered() const
{
    const int captured = capturedCount();
    // Mode 2 comes before the free-mode rule, so without payment it still needs every slot. With
    // payment one photo is enough: 1 of 3 captured offers continue only when payment is on.
    if (m_shootingMode == 2)
        return allCaptured() || (m_paymentEnabled && captured >= 1);
    if (!m_paymentEnabled)
        return true; // free mode: the guest may finish at any time
    // Composition modes arrange whatever was taken; automatic mode composes every slot.
    return composition() ? captured >= 1 : allCaptured();
}

void CaptureSession::updateContinueOffered()
{
    const bool offered = continueOffered();
    if (offered == m_continueOffered)
        return;
    // Stored before the signal, so a change made by a listener is compared with the new answer.
    m_continueOffered = offered;
    emit continueOfferedChanged();
}

bool CaptureSession::timeUpCompletes(bool processing) const
{
    // With no photo taken there is nothing to finish with, and a photo still in processing holds
    // the end back.
    return capturedCount() >= 1 && !processing;
}

bool CaptureSession::skipCompletes(bool processing) const
{
    // The continue button of paid automatic mode needs every photo, so a skipped last slot
    // would leave the guest with no way on.
    return m_paymentEnabled && !composition() && capturedCount() >= 1 && !processing;
}

bool CaptureSession::needsContinueConfirmation() const
{
    return capturedCount() < m_slots.size();
}

bool CaptureSession::photosRemain() const
{
    // With no slots this is false, as 0 < 0 fails, although allCaptured is false as well.
    return capturedCount() < m_slots.size();
}
