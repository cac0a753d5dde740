/*
 * Sends shutter and bulb commands to the camera and turns its transfer requests into downloads. A
 * release gets a number as its press is sent, and that number waits in a list until the camera
 * asks to transfer a file; the oldest waiting number then goes with the download. Commands and
 * downloads go through the command queue when one is set, otherwise they run on the calling
 * thread. The transfer state is shared by pointer, so a queued download can finish after the
 * controller is destroyed.
 */
#include "capturecontroller.h"

#include "cameradevice.h"
#include "cameralog.h"
#include "commandqueue.h"
#include "eventdispatcher.h"
#include "timedcall.h"

#include <algorithm>
#include <sstream>

namespace CameraApp {

namespace {

// Returns the digits without a prefix; the callers write 0x themselves.
std::string hexPointer(const void *pointer)
{
    std::ostringstream text;
    text << std::hex << std::uppercase << reinterpret_cast<uintptr_t>(pointer);
    return text.str();
}

std::string decimalPointer(const void *pointer)
{
    return std::to_string(reinterpret_cast<uintptr_t>(pointer));
}

// One download on whichever thread runs it; the item reference is taken over.
EdsError runDownload(const std::shared_ptr<FileDownloader> &downloader, EdsBaseRef item,
                     DownloadedFile &file, uint32_t shot)
{
    // Set before the download starts, so the downloader receives the record with its release
    // number already filled in.
    file.shot = shot;
    const Result result = downloader->download(item, file);
    if (!result.ok()) {
        logError("Download FAILED: " + result.message + " (0x" + hex8(result.code) + ")");
        return result.code;
    }
    return EDS_ERR_OK;
}

} // namespace

CaptureController::CaptureController(std::shared_ptr<CameraDevice> device,
                                     std::shared_ptr<FileDownloader> downloader)
    : m_device(std::move(device))
    , m_transfer(std::make_shared<TransferState>())
{
    m_transfer->downloader = std::move(downloader);
    logTagged("CaptureController::ctor", "Registering transfer request handler on dispatcher");
    // The handler captures the shared state and not the controller, so a request already being
    // handled does not touch a destroyed object. The controller's address is passed only as the
    // key under which the destructor clears the handler again.
    std::shared_ptr<TransferState> state = m_transfer;
    m_device->dispatcher().setTransferHandler(
        [state](EdsBaseRef item) { handleTransfer(state, item); }, this);
}

CaptureController::~CaptureController()
{
    logTagged("CaptureController::dtor", "Unregistering transfer handler");
    m_device->dispatcher().clearTransferHandler(this);
}

void CaptureController::setShutterFiredCallback(std::function<void(uint32_t)> callback)
{
    m_shutterFiredCallback = std::move(callback);
}

void CaptureController::setPictureMadeCallback(std::function<void(uint32_t)> callback)
{
    // The callback is copied out under this same mutex when a transfer request arrives, possibly
    // on another thread.
    std::lock_guard<std::mutex> lock(m_transfer->mutex);
    m_transfer->pictureMade = std::move(callback);
}

void CaptureController::dropShot(uint32_t shot)
{
    std::lock_guard<std::mutex> lock(m_transfer->mutex);
    auto &pending = m_transfer->pendingShots;
    const auto found = std::find(pending.begin(), pending.end(), shot);
    // The number may be gone already, because the transfer request took it or because the press
    // never got one; then nothing changes.
    if (found != pending.end())
        pending.erase(found);
}

void CaptureController::abandonShot(uint32_t shot)
{
    // Numbers start at 1, so 0 means that there is no release to drop.
    if (shot != 0)
        dropShot(shot);
}

uint32_t CaptureController::takeFailedShot()
{
    std::lock_guard<std::mutex> lock(m_transfer->mutex);
    auto &pending = m_transfer->pendingShots;
    if (pending.empty())
        return 0;
    // The newest release is the one that failed, while transfers take the oldest: with 4 and 5
    // waiting, this returns 5 and leaves 4 for the next request.
    const uint32_t shot = pending.back();
    pending.pop_back();
    return shot;
}

Result CaptureController::finishRelease(Result result, uint32_t shot)
{
    if (!result.ok()) {
        // A release the camera refused takes no picture.
        dropShot(shot);
        return result;
    }
    // Runs on the thread that took the picture, after the shutter button has been let go. The
    // transfer request may have come in before that, so the picture-made callback can precede this
    // one.
    if (m_shutterFiredCallback)
        m_shutterFiredCallback(shot);
    return result;
}

DownloadedFile CaptureController::lastDownload() const
{
    std::lock_guard<std::mutex> lock(m_transfer->mutex);
    return m_transfer->lastDownload;
}

Result CaptureController::sendCommand(const std::string &name, EdsCameraCommand command,
                                      EdsInt32 param, const std::string &operation,
                                      const std::function<void()> &beforeSend)
{
    const EdsCameraRef ref = m_device->cameraRef();
    // Everything is captured by value, because a call that exceeds the queue's time limit is left
    // running after this function has returned. A busy camera makes the body run again, so
    // beforeSend is repeated too and has to tolerate that.
    auto body = [ref, command, param, beforeSend]() {
        if (beforeSend)
            beforeSend();
        return EdsSendCommand(ref, command, param);
    };
    // Blocks until the command has run or been given up, which keeps a press ahead of the button
    // release that follows it. Without a queue the same body is retried on this thread.
    if (CommandQueue *queue = m_transfer->commandQueue)
        return makeError(queue->submitAndWait(CommandShutter, 0, name, body), operation);
    return retryOnBusy(operation, body);
}

Result CaptureController::pressShutter(uint32_t action)
{
    return pressShutterWith(action, nullptr);
}

Result CaptureController::pressRelease(uint32_t action, uint32_t &shot)
{
    // Shared with the command body, which may still be running when a timed-out press returns
    // here.
    auto numbering = std::make_shared<ReleaseNumbering>();
    const Result result = pressShutterWith(action, numbering);
    std::lock_guard<std::mutex> lock(numbering->mutex);
    // A press that timed out may still reach the camera later: it then takes no number.
    numbering->closed = true;
    // Stays 0 when the press never got as far as being sent, for instance because the queue was
    // stopped.
    shot = numbering->shot;
    return result;
}

Result CaptureController::pressShutterWith(uint32_t action,
                                           const std::shared_ptr<ReleaseNumbering> &numbering)
{
    const std::string tag = "CaptureController::pressShutter";
    logTagged(tag, "Lệnh chụp được gửi (action=" + std::to_string(action)
                       + " cameraRef=" + decimalPointer(m_device->cameraRef()) + ")");
    const std::string name = "PressShutter(action=" + std::to_string(action) + ")";
    // Noted as the command reaches the camera (once, whatever busy retries follow): the camera
    // may ask for the file before the press returns.
    std::function<void()> beforeSend;
    if (numbering) {
        std::shared_ptr<TransferState> state = m_transfer;
        beforeSend = [numbering, state]() {
            std::lock_guard<std::mutex> lock(numbering->mutex);
            // A busy retry finds the number already set and leaves it: if the first attempt took
            // 1, the second attempt keeps 1 and the waiting list holds it once.
            if (numbering->closed || numbering->shot != 0)
                return;
            // The numbering mutex is taken first and the state mutex inside it; code that needs
            // both must keep this order to avoid a deadlock.
            std::lock_guard<std::mutex> stateLock(state->mutex);
            numbering->shot = ++state->nextShot;
            state->pendingShots.push_back(numbering->shot);
        };
    }
    const Result result = sendCommand(name, kEdsCameraCommand_PressShutterButton,
                                      static_cast<EdsInt32>(action), "PressShutter", beforeSend);
    if (m_transfer->commandQueue)
        logTagged(tag, "Queue result: " + result.message);
    else
        logTagged(tag, "Camera phản hồi: " + result.message);
    return result;
}

Result CaptureController::takePicture()
{
    logInfo("========== CaptureController::takePicture() START ==========");
    logDebug(std::string("PRE-STATE: autoDownload=") + (autoDownload() ? "Y" : "N")
             + " cameraRef=0x" + hexPointer(m_device->cameraRef()));
    uint32_t shot = 0;
    logInfo("[Capture Step 1] Sending PressShutterButton COMPLETELY (with AF)");
    // The number is taken during this press and not during the later button release, which goes
    // through pressShutter and carries no numbering.
    Result result = pressRelease(ShutterButton_Completely, shot);
    if (!result.ok()) {
        logError("FAILED at ShutterButton_Completely: " + result.message + " (0x"
                 + hex8(result.code) + ")");
        return finishRelease(result, shot);
    }
    logInfo("SUCCESS - Shutter pressed completely");
    logInfo("[Capture Step 2] Releasing shutter (ShutterButton OFF)");
    result = pressShutter(ShutterButton_Off);
    if (!result.ok()) {
        logError("FAILED at ShutterButton_Off: " + result.message);
        return finishRelease(result, shot);
    }
    logInfo("SUCCESS - Shutter released. NOW WAITING FOR TRANSFER CALLBACK FROM CAMERA...");
    return finishRelease({}, shot);
}

Result CaptureController::takePictureNoAF()
{
    const std::string tag = "CaptureController::takePictureNoAF";
    logTagged(tag, "START - Sending ShutterButton_Completely_NonAF");
    uint32_t shot = 0;
    Result result = pressRelease(ShutterButton_Completely_NonAF, shot);
    if (!result.ok()) {
        logTagged(tag, "FAILED at CompletelyNoAF: " + result.message);
        return finishRelease(result, shot);
    }
    logTagged(tag, "Sending ShutterButton_Off");
    result = pressShutter(ShutterButton_Off);
    return finishRelease(result, shot);
}

Result CaptureController::bulbStart()
{
    logTagged("CaptureController::bulbStart", "START");
    // Bulb commands take no release number. A file arriving while no release is waiting is
    // downloaded with shot 0 and does not trigger the picture-made callback.
    return sendCommand("BulbStart", kEdsCameraCommand_BulbStart, 0, "BulbStart");
}

Result CaptureController::bulbEnd()
{
    logTagged("CaptureController::bulbEnd", "END");
    return sendCommand("BulbEnd", kEdsCameraCommand_BulbEnd, 0, "BulbEnd");
}

void CaptureController::onTransferRequest(EdsBaseRef item)
{
    // Takes the same path as the installed handler, so the reference is used up here as well.
    handleTransfer(m_transfer, item);
}

void CaptureController::handleTransfer(const std::shared_ptr<TransferState> &state, EdsBaseRef item)
{
    logInfo("========== CaptureController::onTransferRequest() FIRED ==========");
    uint32_t shot = 0;
    std::function<void(uint32_t)> pictureMade;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        // Numbers are matched when the request arrives, not when the download ends. With 1 and 2
        // waiting, the first request gets 1, the second gets 2, and a third gets 0. The number is
        // used up even if the transfer is then cancelled.
        if (!state->pendingShots.empty()) {
            shot = state->pendingShots.front();
            state->pendingShots.pop_front();
            pictureMade = state->pictureMade;
        }
    }
    // Called after the lock is released: a callback that calls abandonShot or takeFailedShot locks
    // the same mutex and would otherwise deadlock.
    if (pictureMade)
        pictureMade(shot);
    logDebug("objectRef=0x" + hexPointer(item)
             + " autoDownload=" + (state->autoDownload ? "Y" : "N"));
    if (!state->autoDownload) {
        logWarning("Auto-download is DISABLED, cancelling transfer");
        EdsDownloadCancel(item);
        // No download will take over the reference on this path, so it has to be released here.
        EdsRelease(item);
        return;
    }
    // The job owns what it needs, so it may run after this connection has been torn down:
    // the picture still reaches the folder while the camera can deliver it.
    if (CommandQueue *queue = state->commandQueue) {
        logInfo("Queueing file download on executor thread (async, non-blocking)...");
        // The download takes over the item at its first attempt; a busy retry of the command
        // must not use the released reference again, so later attempts repeat the outcome.
        auto firstCode = std::make_shared<std::atomic<int64_t>>(-1);
        queue->submit(CommandDownload, 0, "FileDownload",
                      [state, item, firstCode, shot]() {
                          const int64_t earlier = firstCode->load();
                          if (earlier >= 0)
                              return static_cast<EdsError>(earlier);
                          DownloadedFile file;
                          const EdsError code = runDownload(state->downloader, item, file, shot);
                          *firstCode = code;
                          if (code == EDS_ERR_OK)
                              logInfo("Download COMPLETE: " + file.fileName
                                      + " size=" + std::to_string(file.size) + " bytes"
                                      + " saved_to=" + file.localPath);
                          // Locked only after the download, so lastDownload does not block while a
                          // file is being copied. The record is stored after a failure too. A
                          // download that outlasts the queue's time limit is reported there as
                          // timed out, yet it runs on and still stores its record here.
                          std::lock_guard<std::mutex> lock(state->mutex);
                          state->lastDownload = file;
                          return code;
                      },
                      {});
        // No completion was passed and nobody waits for the job; its outcome is seen through
        // lastDownload and the log.
        return;
    }
    logWarning("CommandQueue unavailable — downloading synchronously (may block UI)");
    DownloadedFile file;
    if (runDownload(state->downloader, item, file, shot) == EDS_ERR_OK)
        logInfo("Download COMPLETE: " + file.fileName);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->lastDownload = file;
}

} // namespace CameraApp
