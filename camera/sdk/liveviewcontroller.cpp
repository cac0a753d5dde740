/*
 * Switches the camera's live view on and off and moves its JPEG frames to a callback. A download
 * thread puts each frame into a one-frame slot in Pipeline, and a second thread delivers from
 * there at a set pace, so a slow receiver loses frames but does not hold up the camera. Core
 * carries what lasts longer than one run: the camera reference, the reusable stream and image, and
 * the counters. Threads own shared pointers to the state they use, so a detached one can finish
 * alone. start() prepares the camera before startStreaming() launches the threads; stop() ends
 * streaming before it releases anything.
 */
#include "liveviewcontroller.h"

#include "cameradevice.h"
#include "cameralog.h"
#include "platformshims.h"
#include "timedcall.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace CameraApp {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Also the plausibility limit for the frame size that downloadFrameInto() reads from the stream
// position.
constexpr EdsUInt64 kStreamCapacity = 0x200000; // 2 MiB
constexpr int32_t kDefaultIntervalMs = 40;
// Counts failures in a row; a successful download resets it. From the 21st failure on each one
// adds a pause of kStuckBackOffMs, and the 150th ends the run.
constexpr uint64_t kStuckLimit = 150;
constexpr uint64_t kBackOffAfter = 20;
constexpr int kStuckBackOffMs = 100;
// Three calls have two waits between them, 30 ms in all, which is still below the default frame
// interval.
constexpr int kBusyRetryMs = 15;
constexpr int kBusyCalls = 3;
constexpr int kAfIdleMs = 10;
// The library's limit for one camera call (the command queue's and the retry loops'). A frame
// normally arrives within one frame interval; a download that takes this long is stuck.
constexpr int kCallLimitMs = 3000;
// Consecutive downloads abandoned this often mean the camera no longer answers at all: the
// stream stops so that the controller's frame watchdog reconnects.
constexpr uint64_t kStuckTimeouts = 3;

std::string threadText()
{
    std::ostringstream text;
    text << std::this_thread::get_id();
    return text.str();
}

std::string rateText(uint64_t count, SteadyClock::time_point start)
{
    // Whole seconds only: 200 frames after 8.9 s print as 25. During the first second the rate is
    // given as 0, which avoids dividing by zero.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(SteadyClock::now() - start).count();
    char text[32];
    std::snprintf(text, sizeof text, "%.6f",
                  seconds > 0 ? static_cast<double>(count) / static_cast<double>(seconds) : 0.0);
    return text;
}

// GDI+ is started once per process on the first streaming start and never used here; the
// shim keeps the log lines of the start-up.
void startGdiplusOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        int status = 0;
        const uintptr_t token = gdiplusStartup(status);
        if (status == 0)
            logInfo("[GDI+] GdiplusStartup OK (token=" + std::to_string(token) + ")");
        else
            logError("[GDI+] GdiplusStartup FAILED status=" + std::to_string(status));
    });
}

} // namespace

LiveViewFrame::~LiveViewFrame() = default; // bitmap is never set on this platform

// One run of the two pipeline threads. Each run has its own flag and hand-off, so a thread
// that was left to finish on its own never mixes with the next run's threads.
struct Pipeline
{
    // Cleared by stopStreaming(), or by the download loop when it gives up; both loops test it.
    std::atomic<bool> running{true};
    std::mutex frameMutex;
    std::condition_variable frameAvailable;
    // A single slot, not a queue: a new frame replaces one not yet delivered. frameMutex guards it
    // together with hasNewFrame.
    std::vector<uint8_t> pendingJpeg;
    bool hasNewFrame = false;
    std::thread downloadThread;
    std::thread deliverThread;
    // This run's own copy, so the deliver thread can call it without taking pipelineMutex.
    LiveViewController::FrameCallback callback;
    // Copied when the run starts, so setIntervalMs() takes effect with the next startStreaming().
    int32_t intervalMs = kDefaultIntervalMs;
};

struct LiveViewController::Core
{
    // Runs when the last owner lets go, which can be a detached download thread after the
    // controller is gone. The image is released before the stream it was created on.
    ~Core()
    {
        if (evfImage)
            EdsRelease(evfImage);
        if (evfStream)
            EdsRelease(evfStream);
    }

    EdsCameraRef cameraRef = nullptr;
    std::atomic<int32_t> intervalMs{kDefaultIntervalMs};
    std::atomic<uint64_t> frameCount{0};
    // Shared by the seek and allocation failures: the first three since startStreaming() last
    // reset it are logged, the rest pass silently.
    std::atomic<uint64_t> failureLogCount{0};
    // Used by the download thread while streaming, by callers otherwise.
    EdsStreamRef evfStream = nullptr;
    EdsEvfImageRef evfImage = nullptr;
    std::atomic<bool> afPaused{false};
    std::atomic<bool> hasFrameCallback{false};
    std::mutex pipelineMutex; // guards pipeline and frameCallback
    std::shared_ptr<Pipeline> pipeline;
    FrameCallback frameCallback;
};

namespace {

using Core = LiveViewController::Core;

// One frame download on a call thread of its own, waited for at most kCallLimitMs. The call
// holds its own references to the image and its stream, so a download abandoned inside the SDK
// keeps writing into objects that the pipeline no longer uses; the last release frees them.
EdsError timedDownload(EdsCameraRef camera, EdsEvfImageRef image, EdsStreamRef stream)
{
    // Retained before the call thread exists: after a timeout the caller may drop its own
    // references at once, while the SDK is still writing. The lambda gives these two back whenever
    // the call finally returns, and captures by value because this function may have ended by
    // then.
    EdsRetain(image);
    EdsRetain(stream);
    const EdsError code = callEdsWithTimeout(
        [camera, image, stream] {
            const EdsError result = EdsDownloadEvfImage(camera, image);
            EdsRelease(image);
            EdsRelease(stream);
            return result;
        },
        kCallLimitMs, kTimeoutCode);
    return code;
}

std::string downloadTimeoutText()
{
    return "EdsDownloadEvfImage did not respond within 3s — abandoning the frame (underlying "
           "call left running on a leaked thread)";
}

void releasePerFrame(EdsEvfImageRef image, EdsStreamRef stream)
{
    if (image)
        EdsRelease(image);
    if (stream)
        EdsRelease(stream);
}

// Fetches one frame: choose a stream and image, download, locate the bytes, hand them over. The
// persistent pair is used when both halves exist and the stream can be rewound; otherwise a pair
// is made for this frame alone and has to be released on every way out. `frame` is filled only
// after a successful download.
Result downloadFrameInto(Core &core, LiveViewFrame &frame)
{
    const bool streaming = core.hasFrameCallback;
    EdsStreamRef stream = nullptr;
    EdsEvfImageRef image = nullptr;
    bool persistent = false;
    if (core.evfStream && core.evfImage) {
        // Rewinding lets the new frame overwrite the old one. It also keeps the position usable as
        // the frame's size further down; without it the position would add up over the frames.
        const EdsError seek = EdsSeek(core.evfStream, 0, kEdsSeek_Begin);
        if (seek == EDS_ERR_OK) {
            stream = core.evfStream;
            image = core.evfImage;
            persistent = true;
        } else if (core.failureLogCount++ <= 2) {
            logWarning("EdsSeek reset failed (0x" + hex8(seek)
                       + "), falling back to per-frame alloc");
        }
    }
    if (!persistent) {
        EdsError code = EdsCreateMemoryStream(kStreamCapacity, &stream);
        if (code != EDS_ERR_OK) {
            if (core.failureLogCount++ <= 2)
                logError("EdsCreateMemoryStream FAILED: 0x" + hex8(code) + " ("
                         + errorToString(code) + ")");
            return makeError(code, "EdsCreateMemoryStream(EVF)");
        }
        code = EdsCreateEvfImageRef(stream, &image);
        if (code != EDS_ERR_OK) {
            if (core.failureLogCount++ <= 2)
                logError("EdsCreateEvfImageRef FAILED: 0x" + hex8(code) + " (" + errorToString(code)
                         + ")");
            EdsRelease(stream);
            return makeError(code, "EdsCreateEvfImageRef");
        }
    }
    auto releaseOwn = [&] {
        if (!persistent)
            releasePerFrame(image, stream);
    };
    // A stuck download keeps its own references to the objects it writes into: the pipeline
    // lets go of them (the persistent pair too, which later frames no longer share with it).
    auto abandon = [&] {
        const std::string text = downloadTimeoutText();
        logWarning(text);
        if (persistent) {
            EdsRelease(core.evfImage);
            EdsRelease(core.evfStream);
            // With the pair gone, the following frames of this run take the per-frame path above.
            core.evfImage = nullptr;
            core.evfStream = nullptr;
        } else {
            releasePerFrame(image, stream);
        }
        return Result{kTimeoutCode, text};
    };

    const EdsCameraRef camera = core.cameraRef;
    // With a frame callback set, a busy camera gets a few quick tries and then the frame is
    // skipped, since another will be asked for right away. Without one, retryOnBusy() does the
    // waiting. In both cases a timeout must go to abandon() and not to releaseOwn(), which would
    // leave the persistent pair shared with a call still writing into it.
    if (streaming) {
        EdsError code = EDS_ERR_OK;
        for (int call = 1; call <= kBusyCalls; ++call) {
            code = timedDownload(camera, image, stream);
            if (code != EDS_ERR_DEVICE_BUSY && code != EDS_ERR_OBJECT_NOTREADY)
                break;
            if (call < kBusyCalls)
                std::this_thread::sleep_for(std::chrono::milliseconds(kBusyRetryMs));
        }
        if (code == kTimeoutCode)
            return abandon();
        if (code != EDS_ERR_OK) {
            const uint64_t count = core.frameCount;
            if (core.failureLogCount <= 5 || count % 300 == 0)
                logWarning("EVF frame skipped (camera busy) #" + std::to_string(count) + ": "
                           + errorToString(code));
            releaseOwn();
            return {code, "EVF frame skipped"};
        }
    } else {
        const Result result = retryOnBusy("DownloadEvfImage", [camera, image, stream] {
            return timedDownload(camera, image, stream);
        });
        if (result.code == kTimeoutCode)
            return abandon();
        if (!result.ok()) {
            if (core.failureLogCount <= 5)
                logError("EdsDownloadEvfImage FAILED (#" + std::to_string(core.frameCount)
                         + "): " + result.message);
            releaseOwn();
            return result;
        }
    }

    void *pointer = nullptr;
    EdsUInt64 size = 0;
    // After the download the write position marks the end of the frame. If it is 0 or beyond the
    // capacity it cannot be the size, and the stream's length is taken instead.
    EdsGetPointer(stream, &pointer);
    EdsGetPosition(stream, &size);
    if (size == 0 || size > kStreamCapacity)
        EdsGetLength(stream, &size);
    const auto *bytes = static_cast<const uint8_t *>(pointer);

    const uint64_t count = core.frameCount;
    if (count <= 2) {
        char text[64];
        std::snprintf(text, sizeof text, "0x%p", pointer);
        logDebug("Frame #" + std::to_string(count) + ": ptr=" + text
                 + " size=" + std::to_string(size) + "B" + " persist=" + (persistent ? "Y" : "N"));
    } else if (count % 100 == 0) {
        logTagged("LiveViewController::downloadFrame",
                  "Frame #" + std::to_string(count) + " size=" + std::to_string(size) + "B");
    }

    // These extra camera library calls are left out while a callback is set, because deliverLoop()
    // passes on nothing but the JPEG bytes. Of these reads only the histogram records whether it
    // worked.
    if (!streaming) {
        EdsGetPropertyData(image, kEdsPropID_Evf_Zoom, 0, sizeof frame.zoom, &frame.zoom);
        EdsGetPropertyData(image, kEdsPropID_Evf_ImagePosition, 0, sizeof frame.imagePosition,
                           frame.imagePosition);
        EdsGetPropertyData(image, kEdsPropID_Evf_ZoomRect, 0, sizeof frame.zoomRect,
                           frame.zoomRect);
        EdsGetPropertyData(image, kEdsPropID_Evf_CoordinateSystem, 0, sizeof frame.coordinateSystem,
                           frame.coordinateSystem);
        frame.histogramValid = EdsGetPropertyData(image, kEdsPropID_Evf_Histogram, 0,
                                                  static_cast<EdsUInt32>(frame.histogram.size()),
                                                  frame.histogram.data())
                               == EDS_ERR_OK;
    }

    if (bytes && size > 0) {
        // A wrong start marker is logged, but the frame is still passed on.
        if (size >= 2 && !(bytes[0] == 0xFF && bytes[1] == 0xD8)) {
            char text[32];
            std::snprintf(text, sizeof text, "0x%02X 0x%02X", bytes[0], bytes[1]);
            logWarning(std::string("INVALID JPEG HEADER! Expected 0xFF 0xD8, got ") + text
                       + " — frame may be corrupted");
        }
        // The view points straight into the persistent stream and holds only until the next rewind
        // or release, so downloadLoop() copies it at once. A per-frame stream is released a few
        // lines below, so its bytes have to be copied here.
        if (streaming && persistent) {
            frame.dataView = bytes;
            frame.dataViewSize = static_cast<size_t>(size);
        } else {
            frame.jpegData.assign(bytes, bytes + size);
        }
    }
    releaseOwn();
    ++core.frameCount;
    return {};
}

void downloadLoop(std::shared_ptr<Core> core, std::shared_ptr<Pipeline> pipeline)
{
    const auto start = SteadyClock::now();
    logInfo("LiveView downloadLoop started on " + threadText());
    uint64_t failures = 0;
    uint64_t timeouts = 0;
    uint64_t downloaded = 0;
    while (pipeline->running) {
        pumpMessages();
        // A notification handled just now may have stopped this run: leave the camera alone.
        if (!pipeline->running)
            break;
        // autofocus() sets this flag. It is tested between frames only, so a download already
        // under way runs to its end.
        if (core->afPaused) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kAfIdleMs));
            continue;
        }
        LiveViewFrame frame;
        const Result result = downloadFrameInto(*core, frame);
        if (!result.ok()) {
            ++failures;
            // Timeouts have a streak of their own, which any other error breaks. Three in a row,
            // about 9 s, end the run long before 150 failures would.
            timeouts = result.code == kTimeoutCode ? timeouts + 1 : 0;
            if (failures == 1 || failures % 50 == 0)
                logWarning("Frame download ERROR #" + std::to_string(failures) + ": "
                           + result.message);
            if (failures >= kStuckLimit || timeouts >= kStuckTimeouts) {
                logError("EVF STUCK after " + std::to_string(failures)
                         + " errors — stopping stream to allow reconnect");
                // isStreaming() now reports false although the Pipeline object is still in place;
                // its threads are joined later by stopStreaming().
                pipeline->running = false;
                pipeline->frameAvailable.notify_all();
                break;
            }
            if (failures > kBackOffAfter)
                sleepFor(kStuckBackOffMs);
            continue;
        }
        const size_t size = frame.size();
        if (size > 0) {
            {
                std::lock_guard<std::mutex> lock(pipeline->frameMutex);
                // Copies the bytes out of the stream before the next rewind. A frame still waiting
                // in the slot is overwritten, so the receiver gets the newest one.
                pipeline->pendingJpeg.assign(frame.bytes(), frame.bytes() + size);
                pipeline->hasNewFrame = true;
            }
            pipeline->frameAvailable.notify_one();
            ++downloaded;
            if (downloaded == 1)
                logInfo("FIRST FRAME in pipeline: jpeg_size=" + std::to_string(size));
            if (downloaded % 200 == 0)
                logTagged("LiveViewController::downloadLoop",
                          "downloaded=" + std::to_string(downloaded)
                              + " avg_dl_fps=" + rateText(downloaded, start));
        }
        // Reached after any successful call, even one that brought no bytes.
        failures = 0;
        timeouts = 0;
    }
    {
        // Locking and unlocking closes a gap: the deliver thread may have seen `running` still
        // true but not yet be waiting. Once this lock has been held, that thread is either waiting
        // or will see the new value, so the notification cannot be lost.
        std::lock_guard<std::mutex> lock(pipeline->frameMutex);
    }
    pipeline->frameAvailable.notify_all();
    logInfo("downloadLoop STOPPED. total_downloaded=" + std::to_string(downloaded));
}

void deliverLoop(std::shared_ptr<Pipeline> pipeline)
{
    // setIntervalMs() allows 0; here it means the default of 40 ms, although the log line shows
    // the stored value.
    const int32_t stored = pipeline->intervalMs;
    const auto interval = std::chrono::milliseconds(stored > 0 ? stored : kDefaultIntervalMs);
    logInfo("LiveView deliverLoop started on " + threadText()
            + " target_interval=" + std::to_string(stored) + "ms");
    const auto start = SteadyClock::now();
    auto base = start;
    uint64_t delivered = 0;
    std::vector<uint8_t> bytes;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(pipeline->frameMutex);
            // The loop ends only when no frame is pending, so one that arrived just before the
            // stop is still delivered.
            pipeline->frameAvailable.wait(lock, [&] {
                return pipeline->hasNewFrame || !pipeline->running;
            });
            if (!pipeline->hasNewFrame)
                break; // stopped with nothing pending
            // Swapping keeps both buffers' capacity for the next frames.
            bytes.swap(pipeline->pendingJpeg);
            pipeline->pendingJpeg.clear();
            pipeline->hasNewFrame = false;
        }
        if (!bytes.empty() && pipeline->callback) {
            LiveViewFrame frame;
            // The callback runs without a lock, so a slow receiver does not block the download
            // thread, and it may itself call stopStreaming(). The second swap takes the buffer
            // back for reuse once the callback has returned.
            frame.jpegData.swap(bytes);
            pipeline->callback(frame);
            frame.jpegData.swap(bytes);
            ++delivered;
            if (delivered % 100 == 0)
                logTagged("LiveViewController::deliverLoop",
                          "delivered=" + std::to_string(delivered)
                              + " avg_fps=" + rateText(delivered, start));
        }
        if (!pipeline->running)
            break;
        // Deadlines build on the previous deadline and not on the wake-up time, so sleeping
        // slightly too long does not add up. With 40 ms and base 0, a frame done at 10 sleeps
        // until 40. If the next is done at 95, past its deadline of 80, base restarts at 95 and no
        // burst of frames follows to catch up.
        const auto deadline = base + interval;
        const auto now = SteadyClock::now();
        if (now >= deadline) {
            base = now;
        } else {
            std::this_thread::sleep_until(deadline);
            base = deadline;
        }
    }
    logInfo("deliverLoop STOPPED. delivered=" + std::to_string(delivered));
}

} // namespace

LiveViewController::LiveViewController(std::shared_ptr<CameraDevice> device)
    : m_device(std::move(device))
    , m_core(std::make_shared<Core>())
{
    // Read once here: if the device later takes another camera reference, this controller keeps
    // using the old one.
    m_core->cameraRef = m_device ? m_device->cameraRef() : nullptr;
    logTagged("LiveViewController::ctor",
              "Created, cameraRef="
                  + std::to_string(reinterpret_cast<uintptr_t>(m_core->cameraRef)));
}

LiveViewController::~LiveViewController()
{
    logTagged("LiveViewController::dtor", "Destroying, calling stop()");
    stop();
}

void LiveViewController::setIntervalMs(int32_t ms)
{
    m_core->intervalMs = ms < 0 ? 0 : ms;
}

int32_t LiveViewController::intervalMs() const
{
    return m_core->intervalMs;
}

bool LiveViewController::isStreaming() const
{
    std::lock_guard<std::mutex> lock(m_core->pipelineMutex);
    return m_core->pipeline && m_core->pipeline->running;
}

bool LiveViewController::isPipelineThread() const
{
    // Tells a caller that it is running on one of the two threads, for example inside the frame
    // callback, where stopStreaming() detaches instead of joining. Once stopStreaming() has taken
    // the pipeline out, the answer is false even on its threads.
    std::lock_guard<std::mutex> lock(m_core->pipelineMutex);
    const auto self = std::this_thread::get_id();
    return m_core->pipeline
           && (m_core->pipeline->downloadThread.get_id() == self
               || m_core->pipeline->deliverThread.get_id() == self);
}

// Puts the camera into live view but starts no threads. The mode and the output device must both
// be accepted; zoom and the pre-allocated objects are optional, and their failure is just logged.
// If live view is already active, the call succeeds without doing anything.
Result LiveViewController::start()
{
    const std::string tag = "LiveViewController::start";
    logInfo("========== LiveViewController::start() CALLED ==========");
    bool active = false;
    {
        // The device lock covers only the flag, because the camera calls below can take seconds
        // and would hold up everyone else who needs it.
        std::lock_guard<std::mutex> lock(m_device->mutex());
        active = m_device->cache().evfActive;
    }
    const EdsCameraRef ref = m_core->cameraRef;
    logTagged(tag, std::string("PRE-STATE: isEvfActive=") + (active ? "Y" : "N") + " cameraRef=0x"
                       + hex8(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ref)))
                       + " sessionOpen=" + (m_device->isSessionOpen() ? "Y" : "N"));
    if (active) {
        logWarning("EVF already active, skipping init");
        return {};
    }
    if (!m_device->isSessionOpen()) {
        logError("CANNOT START EVF - session not open!");
        return {kNotConnectedCode, "Session not open"};
    }

    logInfo("[EVF Step 1] Setting Evf_Mode property to 1");
    const EdsUInt32 mode = 1;
    Result result = callWithRetry(
        "StartEVF_Mode",
        [ref, mode] { return EdsSetPropertyData(ref, kEdsPropID_Evf_Mode, 0, sizeof mode, &mode); },
        true);
    if (!result.ok()) {
        logError("FAILED at Evf_Mode: " + result.message + " (0x" + hex8(result.code) + ")");
        return result;
    }
    logInfo("SUCCESS - Evf_Mode=1");

    uint32_t current = 0;
    getCachedValue(m_device->cache(), kEdsPropID_Evf_OutputDevice, current);
    logInfo("[EVF Step 2] Setting output to PC-ONLY: current=0x" + hex8(current)
            + " (LCD off -> less camera workload)");
    // The PC value is written alone, not added to the current outputs, so the others go off. The
    // old value was read only for the log.
    const EdsUInt32 output = kEdsEvfOutputDevice_PC;
    result = callWithRetry(
        "StartEVF_Output",
        [ref, output] {
            return EdsSetPropertyData(ref, kEdsPropID_Evf_OutputDevice, 0, sizeof output, &output);
        },
        true);
    if (!result.ok()) {
        logError("FAILED at Evf_OutputDevice: " + result.message + " (0x" + hex8(result.code)
                 + ")");
        return result;
    }
    logInfo("SUCCESS - OutputDevice=0x" + hex8(output));
    {
        std::lock_guard<std::mutex> lock(m_device->mutex());
        // Set only after the camera has accepted both properties, so after a failed start the next
        // call runs through all the steps again.
        m_device->cache().evfActive = true;
    }
    setCachedValue(m_device->cache(), kEdsPropID_Evf_OutputDevice, output);

    const EdsUInt32 zoom = 1;
    const EdsError zoomCode = callEdsWithTimeout(
        [ref, zoom] { return EdsSetPropertyData(ref, kEdsPropID_Evf_Zoom, 0, sizeof zoom, &zoom); },
        kCallLimitMs, kTimeoutCode);
    if (zoomCode != EDS_ERR_OK)
        logWarning("[EVF OPT4] Could not set Evf_Zoom (0x" + hex8(zoomCode)
                   + ") — non-fatal, continuing");
    else
        logInfo("[EVF OPT4] Zoom set to 1 (fit) — smaller USB frames");

    // Pre-allocation: one stream and image reused for every frame.
    Core &core = *m_core;
    // Each object is created only if it is missing, the stream first because the image is built on
    // it. If either fails, downloadFrameInto() does without the pair and allocates for every
    // frame.
    bool ready = true;
    if (!core.evfStream) {
        const EdsError code = EdsCreateMemoryStream(kStreamCapacity, &core.evfStream);
        if (code != EDS_ERR_OK) {
            logWarning("EVF pre-alloc: EdsCreateMemoryStream failed 0x" + hex8(code));
            core.evfStream = nullptr;
            ready = false;
        }
    }
    if (ready && !core.evfImage) {
        const EdsError code = EdsCreateEvfImageRef(core.evfStream, &core.evfImage);
        if (code != EDS_ERR_OK) {
            logWarning("EVF pre-alloc: EdsCreateEvfImageRef failed 0x" + hex8(code));
            core.evfImage = nullptr;
            ready = false;
        }
    }
    if (ready)
        logInfo("EVF pre-alloc: persistent stream+image ready (" + std::to_string(2048) + " KB)");
    logInfo("========== LiveView STARTED SUCCESSFULLY ==========");
    return {};
}

Result LiveViewController::stop()
{
    const std::string tag = "LiveViewController::stop";
    logTagged(tag, "Stop LiveView - stopping streaming first...");
    // Has to come first: the download thread works with the image and stream that are released
    // next.
    stopStreaming();
    Core &core = *m_core;
    if (core.evfImage) {
        EdsRelease(core.evfImage);
        core.evfImage = nullptr;
    }
    if (core.evfStream) {
        EdsRelease(core.evfStream);
        core.evfStream = nullptr;
    }
    bool active = false;
    {
        std::lock_guard<std::mutex> lock(m_device->mutex());
        active = m_device->cache().evfActive;
    }
    if (!active) {
        logTagged(tag, "EVF not active, nothing to stop");
        return {};
    }
    uint32_t current = 0;
    getCachedValue(m_device->cache(), kEdsPropID_Evf_OutputDevice, current);
    logTagged(tag, "Removing PC from outputDevice=0x" + hex8(current));
    // Clears just the PC bit and leaves other outputs as they are. After start() the cached value
    // is PC alone, so this gives 0.
    const EdsUInt32 output = current & ~kEdsEvfOutputDevice_PC;
    const EdsCameraRef ref = core.cameraRef;
    const Result result = callWithRetry(
        "StopEVF",
        [ref, output] {
            return EdsSetPropertyData(ref, kEdsPropID_Evf_OutputDevice, 0, sizeof output, &output);
        },
        true);
    {
        // Cleared even when the camera refused the change, so that a later start() is not skipped
        // as already active. The caller still gets the error.
        std::lock_guard<std::mutex> lock(m_device->mutex());
        m_device->cache().evfActive = false;
    }
    setCachedValue(m_device->cache(), kEdsPropID_Evf_OutputDevice, output);
    logInfo("Live View stopped");
    return result;
}

void LiveViewController::startStreaming(FrameCallback callback)
{
    logTagged("LiveViewController::startStreaming", "START - stopping existing stream first...");
    // Two runs must not share the persistent stream. The former run is therefore stopped first and
    // its threads joined, except for one that is making this call.
    stopStreaming();
    Core &core = *m_core;
    auto pipeline = std::make_shared<Pipeline>();
    pipeline->callback = callback;
    pipeline->intervalMs = core.intervalMs;
    core.frameCount = 0;
    core.failureLogCount = 0;
    startGdiplusOnce();
    logTagged("LiveViewController::startStreaming", "Launching download+deliver pipeline, interval="
                                                        + std::to_string(core.intervalMs) + "ms");
    // Held until both thread objects are assigned, so stopStreaming() and isPipelineThread()
    // cannot see a run that is only half set up.
    std::lock_guard<std::mutex> lock(core.pipelineMutex);
    core.frameCallback = std::move(callback);
    core.hasFrameCallback = static_cast<bool>(core.frameCallback);
    core.pipeline = pipeline;
    // The lambdas capture shared pointers and not `this`, which keeps the state alive for a thread
    // that outlasts the controller.
    std::shared_ptr<Core> shared = m_core;
    pipeline->downloadThread = std::thread([shared, pipeline] {
        // COM is set up per thread, so this belongs inside the new thread, and it is undone only
        // if it succeeded.
        const bool com = comInitialize();
        logTagged("LiveViewController::downloadThread", "started");
        downloadLoop(shared, pipeline);
        if (com)
            comUninitialize();
    });
    pipeline->deliverThread = std::thread([pipeline] {
        logTagged("LiveViewController::deliverThread", "started");
        deliverLoop(pipeline);
    });
}

void LiveViewController::stopStreaming()
{
    const std::string tag = "LiveViewController::stopStreaming";
    std::shared_ptr<Pipeline> pipeline;
    {
        std::lock_guard<std::mutex> lock(m_core->pipelineMutex);
        // Taking the pipeline out under the lock leaves one caller in charge of stopping it; a
        // second caller finds nothing and returns at once, perhaps before the threads have ended.
        // The joins below run without the lock, so a pipeline thread that needs it, for instance
        // in isStreaming(), can still finish.
        pipeline = std::move(m_core->pipeline);
        m_core->pipeline.reset();
    }
    if (!pipeline)
        return;
    if (pipeline->running.exchange(false))
        logTagged(tag, "Signaling pipeline threads to stop...");
    {
        // Prevents a lost wake-up in the same way as the lock at the end of downloadLoop().
        std::lock_guard<std::mutex> lock(pipeline->frameMutex);
    }
    pipeline->frameAvailable.notify_all();
    const auto self = std::this_thread::get_id();
    // A pipeline thread that stops its own run is never joined by itself: it is let go and
    // ends on its own, holding the shared state it still uses.
    if (pipeline->downloadThread.joinable()) {
        if (pipeline->downloadThread.get_id() == self) {
            pipeline->downloadThread.detach();
            logTagged(tag, "downloadThread stops itself, released to finish on its own");
        } else {
            pipeline->downloadThread.join();
            logTagged(tag, "downloadThread joined");
        }
    }
    if (pipeline->deliverThread.joinable()) {
        if (pipeline->deliverThread.get_id() == self) {
            pipeline->deliverThread.detach();
            logTagged(tag, "deliverThread stops itself, released to finish on its own");
        } else {
            pipeline->deliverThread.join();
            logTagged(tag, "deliverThread joined");
        }
    }
}

Result LiveViewController::downloadFrame(LiveViewFrame &frame)
{
    // Runs on the caller's thread and uses the same persistent stream and image as the download
    // thread, so the two must not overlap.
    return downloadFrameInto(*m_core, frame);
}

// Sends the focus command while frame downloads are paused. The result tells whether the camera
// took the command, not whether the picture is in focus.
Result LiveViewController::autofocus(bool on)
{
    const std::string prefix = on ? "[AF] startAF: " : "[AF] stopAF: ";
    logInfo(prefix + "BEGIN - requesting EVF pause");
    m_core->afPaused = true;
    {
        std::lock_guard<std::mutex> lock(m_device->mutex());
        m_device->cache().afInProgress = true;
    }
    // Gives a frame already being downloaded time to finish, since the download thread notices the
    // pause only before its next frame.
    sleepFor(50);
    logDebug(prefix + "EVF paused, sending AF command");
    const EdsCameraRef ref = m_core->cameraRef;
    EdsError code = EDS_ERR_OK;
    // Only a busy camera is asked again, after 200 ms and then 400 ms; any other error, a timeout
    // included, ends the attempts.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const EdsInt32 parameter = on ? kEdsEvfAf_ON : kEdsEvfAf_OFF;
        code = callEdsWithTimeout(
            [ref, parameter] { return EdsSendCommand(ref, kEdsCameraCommand_DoEvfAf, parameter); },
            kCallLimitMs, kTimeoutCode);
        if (code == EDS_ERR_OK) {
            logDebug(prefix + "Command sent OK (attempt " + std::to_string(attempt) + ")");
            break;
        }
        if (code == EDS_ERR_DEVICE_BUSY) {
            logWarning(prefix + "Device busy (attempt " + std::to_string(attempt) + "/3)");
            if (attempt < 3)
                sleepFor(attempt * 200);
            continue;
        }
        logError(prefix + "Command failed with error 0x" + hex8(code));
        break;
    }
    sleepFor(100);
    logDebug(prefix + "AF command processing complete");
    // Reached after success and failure alike; otherwise the download thread would idle on and no
    // more frames would arrive.
    m_core->afPaused = false;
    {
        std::lock_guard<std::mutex> lock(m_device->mutex());
        m_device->cache().afInProgress = false;
        // Written on failure only, so an earlier error code stays in the cache after a later
        // success.
        if (code != EDS_ERR_OK)
            m_device->cache().lastAfCode = code;
    }
    if (code != EDS_ERR_OK) {
        logError(prefix + "FAILED with error 0x" + hex8(code));
        return {code, on ? "AF start failed" : "AF stop failed"};
    }
    logInfo(prefix + "SUCCESS (completed in ~100ms)");
    return {};
}

Result LiveViewController::startAF()
{
    return autofocus(true);
}

Result LiveViewController::stopAF()
{
    return autofocus(false);
}

Result LiveViewController::setZoom(uint32_t level)
{
    logTagged("LiveViewController::setZoom", "level=" + std::to_string(level));
    return m_device->properties().setUInt32(kEdsPropID_Evf_Zoom, level);
}

Result LiveViewController::driveLens(uint32_t direction)
{
    logTagged("LiveViewController::driveLens", "direction=" + std::to_string(direction));
    // Copied to a local so that the lambda holds the reference itself and does not depend on the
    // controller.
    const EdsCameraRef ref = m_core->cameraRef;
    return callWithRetry(
        "DriveLens",
        [ref, direction] {
            return EdsSendCommand(ref, kEdsCameraCommand_DriveLensEvf,
                                  static_cast<EdsInt32>(direction));
        },
        true);
}

} // namespace CameraApp
