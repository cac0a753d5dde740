#pragma once

#include "camerasdk.h"
#include "filedownloader.h"
#include "result.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace CameraApp {

class CameraDevice;
class CommandQueue;

enum ShutterAction : uint32_t {
    ShutterButton_Off = 0,
    ShutterButton_Completely = 3,
    ShutterButton_Completely_NonAF = 0x10003,
};

// Drives the shutter as prioritised commands and is the transfer handler: every transfer
// request becomes a queued download into the save folder.
class CaptureController
{
public:
    CaptureController(std::shared_ptr<CameraDevice> device,
                      std::shared_ptr<FileDownloader> downloader);
    ~CaptureController();
    CaptureController(const CaptureController &) = delete;
    CaptureController &operator=(const CaptureController &) = delete;

    Result takePicture();
    Result takePictureNoAF();
    Result bulbStart();
    Result bulbEnd();
    Result pressShutter(uint32_t action);

    void onTransferRequest(EdsBaseRef item);

    void setCommandQueue(CommandQueue *queue) { m_transfer->commandQueue = queue; }
    void setAutoDownload(bool on) { m_transfer->autoDownload = on; }
    bool autoDownload() const { return m_transfer->autoDownload; }
    // Called after each release with the number the release got (1, 2, ...).
    void setShutterFiredCallback(std::function<void(uint32_t)> callback);
    // Called when the camera asks for the transfer of one of our releases, with its number.
    void setPictureMadeCallback(std::function<void(uint32_t)> callback);
    DownloadedFile lastDownload() const;
    // The camera raised a capture error: its last release makes no file. Returns that
    // release's number (0 when none is awaiting its file).
    uint32_t takeFailedShot();
    // The caller gave up waiting for the file of release `shot` (it never asked for its
    // transfer): its number is dropped, so a later transfer is never counted as that release.
    void abandonShot(uint32_t shot);

private:
    // What a transfer request needs, shared with the installed handler and with queued
    // downloads, which may run after this controller is gone.
    struct TransferState
    {
        std::shared_ptr<FileDownloader> downloader;
        std::atomic<CommandQueue *> commandQueue{nullptr};
        std::atomic<bool> autoDownload{true};
        std::mutex mutex; // guards lastDownload, nextShot and pendingShots
        DownloadedFile lastDownload;
        // Releases whose file the camera has not yet asked to transfer, oldest first. The
        // camera makes its pictures in the order of the releases and asks for each transfer in
        // that order, whenever the downloads themselves finish; so the n-th request belongs to
        // the n-th release still waiting, and the number travels with the download.
        uint32_t nextShot = 0;
        std::deque<uint32_t> pendingShots;
        std::function<void(uint32_t)> pictureMade; // guarded by mutex
    };
    // The number a release gets as its press reaches the camera; closed once the press has
    // returned.
    struct ReleaseNumbering
    {
        std::mutex mutex;
        uint32_t shot = 0;
        bool closed = false;
    };
    void dropShot(uint32_t shot);
    Result finishRelease(Result result, uint32_t shot);
    // The full press of a release: the release's number is taken when the command reaches the
    // camera, never while it waits behind other commands, so a file the camera's own button
    // made before it never takes that number.
    Result pressRelease(uint32_t action, uint32_t &shot);
    Result pressShutterWith(uint32_t action, const std::shared_ptr<ReleaseNumbering> &numbering);
    static void handleTransfer(const std::shared_ptr<TransferState> &state, EdsBaseRef item);

    Result sendCommand(const std::string &name, EdsCameraCommand command, EdsInt32 param,
                       const std::string &operation, const std::function<void()> &beforeSend = {});

    std::shared_ptr<CameraDevice> m_device;
    std::shared_ptr<TransferState> m_transfer;
    std::function<void(uint32_t)> m_shutterFiredCallback;
};

} // namespace CameraApp
