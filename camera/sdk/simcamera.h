#pragma once

// Controls of the simulated camera behind camerasdk.h. The program reads the simulator's
// settings from BOOTH_SIMCAM_* environment variables (Settings::fromEnvironment); tests drive it
// in-process: they reconfigure it, inject faults, power cameras off and on and read the journal
// of SDK calls.

#include "camerasdk.h"

#include <chrono>
#include <string>
#include <vector>

namespace SimCamera {

struct Settings
{
    int cameraCount = 1;
    std::string productName = "SimCam DX-1";
    int frameIntervalMs = 33; // a live-view download blocks until the next frame is due
    int frameWidth = 1024;
    int frameHeight = 680;
    int captureWidth = 1200;
    int captureHeight = 800;
    int captureDelayMs = 300;     // shutter release to the item-created/transfer events
    int warmupFrames = 3;         // first downloads after enabling live view answer "not ready"
    int transferMs = 0;           // how long one file download takes, spread over its chunks
    int fallbackDeliveryMs = 100; // notifications nobody pumped for this long are delivered
                                  // by the simulator's own thread
    // Files whose bytes the shots deliver in turn (shot n gets file (n - 1) mod count), as a
    // camera delivers a photograph; empty (or a file that cannot be read): a drawn picture of
    // captureWidth x captureHeight with the shot number.
    std::vector<std::string> captureFiles;

    // Calls that hang: each of the next `count` calls of `call` (as "EdsDownloadEvfImage")
    // blocks for `ms` before doing its work. From BOOTH_SIMCAM_HANG, a comma-separated list of
    // "call:ms" or "call:ms:count" (as "EdsDownloadEvfImage:45000,EdsOpenSession:2000:3").
    struct Hang
    {
        std::string call;
        int ms = 0;
        int count = 1;
    };
    std::vector<Hang> hangs;

    // Defaults overridden by BOOTH_SIMCAM_COUNT, BOOTH_SIMCAM_NAME, BOOTH_SIMCAM_FRAME_MS,
    // BOOTH_SIMCAM_FRAME_SIZE (WxH), BOOTH_SIMCAM_CAPTURE_SIZE (WxH),
    // BOOTH_SIMCAM_CAPTURE_DELAY_MS, BOOTH_SIMCAM_WARMUP_FRAMES, BOOTH_SIMCAM_TRANSFER_MS and
    // BOOTH_SIMCAM_FALLBACK_MS; hangs from BOOTH_SIMCAM_HANG.
    static Settings fromEnvironment();
};

// Rebuilds the cameras with new settings and clears faults, journal and queued notifications.
// Objects handed out before stay valid but belong to the old cameras.
void configure(const Settings &settings);
void reset(); // configure(Settings::fromEnvironment())
Settings settings();

enum class BadFrame { Empty, Truncated, NotJpeg };

// The next count calls of the named SDK function (as "EdsOpenSession") return code.
void failNext(const std::string &call, EdsError code, int count = 1);
// The next count calls of the named SDK function block for ms before doing their work.
void hangNext(const std::string &call, int ms, int count = 1);
// The next count live-view downloads deliver a broken frame.
void badFrames(BadFrame kind, int count);
// The next shutter press fails: the camera raises the capture-error state event with code.
void failNextCapture(EdsError code);
// The next count file downloads wait until released, one releaseHeldDownload() each, in the
// order they started: a photo that comes as late as a test wants. configure() and
// clearFaults() release them all.
void holdDownloads(int count = 1);
void releaseHeldDownload();
int heldDownloads(); // downloads waiting for their release now
// The file name of the next captured item (default "IMG_%04d.JPG" with the shot number).
void setNextFileName(const std::string &name);
void clearFaults();

void powerOff(int index);
void powerOn(int index);
bool isPoweredOn(int index);
bool isSessionOpen(int index);
bool isLiveViewOn(int index);
bool isUiLocked(int index);
int shotsTaken(int index);
uint64_t framesServed(int index);

// A change made on the camera body: sets the value and raises the property-changed event.
void changeProperty(int index, EdsPropertyID id, EdsUInt32 value);
// Replaces the allowed values; raises the descriptor-changed event when notify is set.
void setDescriptor(int index, EdsPropertyID id, const std::vector<EdsInt32> &values,
                   EdsInt32 access = 3, bool notify = false);
void raiseStateEvent(int index, EdsStateEvent event, EdsUInt32 data);
EdsUInt32 propertyValue(int index, EdsPropertyID id);

// Live SDK objects (camera lists, cameras, streams, images, items) not yet released.
int liveObjects();
// The kinds of the live objects, for test messages (as "camera:1 item:2").
std::string liveObjectSummary();
int pendingNotifications();

struct JournalEntry
{
    std::chrono::steady_clock::time_point at;
    std::string call;
    EdsError code;
    uint32_t argument;
};
std::vector<JournalEntry> journal();
void clearJournal();
int callCount(const std::string &call);

} // namespace SimCamera
