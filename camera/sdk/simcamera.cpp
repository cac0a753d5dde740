/*
 * Implements the Eds* camera calls in-process against simulated bodies, plus the SimCamera
 * functions that steer them. Callers hold raw references; a registry maps each one to an owned
 * object, and camera, list and item objects share the Unit behind them. SDK calls and the steering
 * functions change units and queue notes under one state mutex, and deliverDue later runs the
 * client's handlers without it. A shutter release or a bulb end queues notes carrying an item,
 * which EdsGetDirectoryItemInfo renders and EdsDownload copies out. Live frames are paced and
 * drawn per unit in EdsDownloadEvfImage.
 */
#include "simcamera.h"

#include "jpegencoder.h"
#include "simcanvas.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Every SDK reference points at one of these; the registry below keeps the owning pointers.
struct __EdsObject
{
    // The virtual destructor makes the type polymorphic, which the dynamic casts in lookup() and
    // liveObjectSummary() depend on.
    virtual ~__EdsObject() = default;
    // The client's count, separate from the shared_ptr count. When it reaches zero the object
    // leaves the registry, but a call that has already looked it up keeps the memory alive until
    // it returns.
    int refs = 1;
};

namespace {

// Allowed values and access flags of one property. The default access 3 contains the bit value 2
// that marks a property as writable; an access of 1 does not.
struct Descriptor
{
    EdsInt32 access = 3;
    std::vector<EdsInt32> values;
};

// The live-view picture: a fixed background with the corner marker and a box in which the
// frame counter is redrawn; only the intervals touching the box are re-encoded per frame.
class LiveRenderer
{
public:
    // Paints what stays the same once, then sizes the counter box from the picture height. A
    // height of 480 gives scale 4, a box 44 high and a top edge at 480 - 44 - 8 = 428; heights
    // below 240 use scale 1. The max with 0 keeps the box's corner inside pictures too small for
    // the margin.
    LiveRenderer(int width, int height)
        : m_canvas(width, height)
        , m_encoder(width, height, 80)
    {
        m_canvas.paintGradient();
        m_canvas.paintMarker();
        m_scale = std::max(1, height / 120);
        // Room for eight digits plus a margin of two scaled pixels on either side, so counters up
        // to 99999999 stay inside the region that gets re-encoded.
        m_boxW = SimCanvas::digitsWidth("00000000", m_scale) + 4 * m_scale;
        m_boxH = 11 * m_scale;
        m_boxX = std::max(0, width - m_boxW - 8);
        m_boxY = std::max(0, height - m_boxH - 8);
    }

    int width() const { return m_canvas.width(); }
    int height() const { return m_canvas.height(); }

    // Clears the box, draws the new number and re-encodes that region into m_jpeg. Anything drawn
    // outside the box would not be covered by the region passed to the encoder. The returned
    // reference points at the member buffer, which the next call overwrites, so the caller copies
    // the bytes while it still holds the unit's renderMutex.
    const std::vector<uint8_t> &render(uint64_t frame)
    {
        m_canvas.fillRect(m_boxX, m_boxY, m_boxW, m_boxH, 20, 20, 20);
        m_canvas.drawDigits(std::to_string(frame), m_boxX + 2 * m_scale, m_boxY + 2 * m_scale,
                            m_scale, 255, 255, 255);
        m_encoder.encodeRegion(m_canvas.data(), m_boxX, m_boxY, m_boxX + m_boxW, m_boxY + m_boxH,
                               m_jpeg);
        return m_jpeg;
    }

private:
    using SimCanvas = CameraApp::SimCanvas;
    SimCanvas m_canvas;
    CameraApp::JpegEncoder m_encoder;
    int m_scale = 1;
    int m_boxX = 0;
    int m_boxY = 0;
    int m_boxW = 0;
    int m_boxH = 0;
    std::vector<uint8_t> m_jpeg;
};

// One simulated camera body. Camera, list and item objects and queued notes hold it through
// shared_ptr, so it outlives a rebuild of State::units. Apart from the renderer, its changing
// fields are guarded by State::mutex.
struct Unit
{
    int index = 0;
    bool powered = true;
    bool session = false;
    bool uiLocked = false;
    // Set by a complete press and turned into a picture by the release that follows; a failed
    // capture, a closed session or a power-off clears it, so that release then yields nothing.
    bool shutterPressed = false;
    bool bulb = false;
    int shots = 0;
    // Live-view downloads still to be answered with "not ready" after the viewfinder is switched
    // on.
    int warmup = 0;
    uint64_t frames = 0;
    // Earliest moment the next live frame may be handed out; each accepted frame request moves it
    // forward.
    Clock::time_point nextFrameDue;
    std::map<EdsPropertyID, EdsUInt32> values;
    std::map<EdsPropertyID, std::string> strings;
    std::map<EdsPropertyID, Descriptor> descriptors;
    EdsInt32 wbShift[2] = {0, 0};
    EdsObjectEventHandler objectHandler = nullptr;
    void *objectContext = nullptr;
    EdsPropertyEventHandler propertyHandler = nullptr;
    void *propertyContext = nullptr;
    EdsStateEventHandler stateHandler = nullptr;
    void *stateContext = nullptr;
    std::mutex renderMutex; // guards renderer; never taken with the state mutex held
    std::unique_ptr<LiveRenderer> renderer;
};

// A snapshot of the units that were powered when the list was requested; later power changes do
// not alter it.
struct CameraListObject : __EdsObject
{
    std::vector<std::shared_ptr<Unit>> units;
};

// One client reference to a body. Several can exist for the same Unit, and session, handlers and
// properties belong to the Unit, so they are seen through every one of them.
struct CameraObject : __EdsObject
{
    std::shared_ptr<Unit> unit;
};

// Either a file or a memory buffer, told apart by whether file is set. The buffer may be longer
// than length, because a shorter live frame does not shrink it; length is what counts as content.
struct StreamObject : __EdsObject
{
    ~StreamObject() override
    {
        if (file)
            std::fclose(file);
    }
    FILE *file = nullptr;        // file stream, or
    std::vector<uint8_t> memory; // memory stream
    size_t position = 0;
    size_t length = 0;
    EdsProgressCallback progress = nullptr;
    void *progressContext = nullptr;
};

// Keeps its stream alive, so the client may release the stream reference first and still download
// frames through the image.
struct EvfImageObject : __EdsObject
{
    std::shared_ptr<StreamObject> stream;
};

// One picture taken by a unit. The bytes stay empty until EdsGetDirectoryItemInfo renders them,
// and EdsDownload answers "not ready" while they are empty.
struct ItemObject : __EdsObject
{
    std::shared_ptr<Unit> unit;
    int shot = 0;
    std::string name;
    std::vector<uint8_t> data; // rendered on first use
    bool cancelled = false;
    bool completed = false;
};

// One queued notification. Which fields matter depends on kind: Object uses event and ref,
// Property uses event, id and param, State uses event and param, and Added calls the global
// handler with its context alone.
struct Note
{
    enum Kind { Added, Object, Property, State } kind = Added;
    std::shared_ptr<Unit> unit;
    uint32_t event = 0;
    EdsBaseRef ref = nullptr; // holds one count until delivered
    uint32_t id = 0;
    uint32_t param = 0;
    Clock::time_point due;
};

// One planned disturbance: value is an error code in the failures table and milliseconds in the
// hangs table, and count is how many calls it still applies to.
struct Fault
{
    uint32_t value;
    int count;
};

// Everything the simulation shares between threads. The mutex is not recursive, so helpers ending
// in Locked expect it to be held, while lookup(), addObject(), releaseRef() and Call::done() take
// it themselves and must be called without it.
struct State
{
    std::mutex mutex;
    SimCamera::Settings settings;
    std::vector<std::shared_ptr<Unit>> units;
    // Maps the raw reference given to the client to its owner. A reference is valid exactly as
    // long as it has an entry here, so an unknown or released pointer is recognised without being
    // dereferenced.
    std::map<__EdsObject *, std::shared_ptr<__EdsObject>> objects;
    // Queues keyed by SDK call name and used up front first. Two failures with code A followed by
    // one with code B make the next three calls of that name return A, A, B, and the fourth runs
    // normally.
    std::map<std::string, std::deque<Fault>> failures;
    std::map<std::string, std::deque<Fault>> hangs;
    std::deque<SimCamera::BadFrame> badFrames;
    EdsError nextCaptureError = 0;
    std::string nextFileName;
    std::deque<SimCamera::JournalEntry> journal;
    bool initialized = false;
    EdsCameraAddedHandler addedHandler = nullptr;
    void *addedContext = nullptr;
    std::deque<Note> notes;
    std::condition_variable notesChanged;
    bool fallbackStarted = false;
    // Claimed with an atomic exchange rather than the mutex, because it stays set while handlers
    // run with the mutex free.
    std::atomic<bool> delivering{false};
    // Held downloads: the next `downloadsToHold` downloads wait, each with its ticket, until
    // released in the order they started (late photos made on purpose).
    int downloadsToHold = 0;
    uint64_t heldTickets = 0;
    uint64_t releasedTickets = 0;
    int downloadsHeld = 0;
    std::condition_variable downloadReleased;
};

// Lets every held download go on; the caller holds the state mutex.
void releaseAllDownloadsLocked(State &s)
{
    // Raising releasedTickets to the last ticket issued satisfies the wait condition of each
    // waiting download at once; clearing downloadsToHold lets later ones pass without stopping.
    s.downloadsToHold = 0;
    s.releasedTickets = s.heldTickets;
    s.downloadReleased.notify_all();
}

// Arms the hangs a settings record asks for; the caller holds the state mutex (or owns the
// state alone).
void armHangsLocked(State &s, const SimCamera::Settings &settings)
{
    // Replaces the hangs armed so far instead of adding to them, so reconfiguring does not stack
    // old hangs onto new ones.
    s.hangs.clear();
    for (const SimCamera::Settings::Hang &hang : settings.hangs)
        s.hangs[hang.call].push_back({static_cast<uint32_t>(hang.ms), hang.count});
}

// Deliberately never destroyed: the fallback delivery thread and SDK calls abandoned on
// time-limited threads may still run while the process exits.
State &state()
{
    static State *s = [] {
        auto *created = new State;
        // Only the settings are filled in here. Units are built on first need by unitAt(),
        // EdsInitializeSDK() or EdsGetCameraList().
        created->settings = SimCamera::Settings::fromEnvironment();
        // The program never calls configure(): the hangs of BOOTH_SIMCAM_HANG count from the
        // first SDK call on.
        armHangsLocked(*created, created->settings);
        return created;
    }();
    return *s;
}

// Upper bound applied in Call::done(), which drops the oldest entry beyond it, so journal() and
// callCount() may miss calls from far back in a long run.
constexpr size_t kJournalLimit = 20000;

// Gives a unit its starting properties. An id must be in values before EdsSetPropertyData accepts
// it; ids in strings can be read but not written. Starting values of listed properties occur in
// their own lists: Tv 0x68 is at index 6, Av 0x30 at index 5 and exposure compensation 0 at index
// 9. Body ids follow the index, so unit 2 becomes SIM100002.
void fillUnit(Unit &unit, const SimCamera::Settings &settings)
{
    unit.values = {{kEdsPropID_BatteryLevel, 100},
                   {kEdsPropID_SaveTo, kEdsSaveTo_Camera},
                   {kEdsPropID_ImageQuality, 0x0013ff0f},
                   {kEdsPropID_WhiteBalance, 0},
                   {kEdsPropID_ColorTemperature, 5200},
                   {kEdsPropID_PictureStyle, 0x81},
                   {kEdsPropID_AEMode, 3},
                   {kEdsPropID_DriveMode, 0},
                   {kEdsPropID_ISOSpeed, 0x48},
                   {kEdsPropID_MeteringMode, 3},
                   {kEdsPropID_Av, 0x30},
                   {kEdsPropID_Tv, 0x68},
                   {kEdsPropID_ExposureCompensation, 0},
                   {kEdsPropID_AvailableShots, 999},
                   {kEdsPropID_AEModeSelect, 3},
                   {kEdsPropID_Evf_OutputDevice, kEdsEvfOutputDevice_TFT},
                   {kEdsPropID_Evf_Mode, 0},
                   {kEdsPropID_Evf_Zoom, 1},
                   {kEdsPropID_Evf_AFMode, 0}};
    unit.strings = {{kEdsPropID_ProductName, settings.productName},
                    {kEdsPropID_BodyIDEx, "SIM" + std::to_string(100000 + unit.index)}};
    // Value lists ordered so that a higher index gives a brighter picture.
    unit.descriptors = {
        {kEdsPropID_ISOSpeed, {3, {0x48, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80}}},
        {kEdsPropID_Tv,
         {3, {0x98, 0x90, 0x88, 0x80, 0x78, 0x70, 0x68, 0x60, 0x58, 0x50, 0x48, 0x40, 0x38}}},
        {kEdsPropID_Av, {3, {0x58, 0x50, 0x48, 0x40, 0x38, 0x30, 0x28, 0x20, 0x18}}},
        {kEdsPropID_ExposureCompensation,
         {3, {-24, -21, -19, -16, -13, -11, -8, -5, -3, 0, 3, 5, 8, 11, 13, 16, 19, 21, 24}}},
        {kEdsPropID_WhiteBalance, {3, {0, 1, 2, 3, 4, 5, 6, 8, 9}}},
        {kEdsPropID_AEMode, {1, {}}},
        {kEdsPropID_MeteringMode, {3, {1, 3, 4, 5}}},
        {kEdsPropID_ImageQuality, {3, {0x0013ff0f, 0x0113ff0f}}},
        {kEdsPropID_DriveMode, {3, {0, 1}}},
        {kEdsPropID_Evf_AFMode, {3, {0, 1, 2}}}};
}

// Discards the current bodies and creates fresh ones: powered, without session or handlers.
// References the client still holds keep pointing at the old bodies, which the index-based
// functions can no longer reach. A zero or negative camera count leaves no units. The caller holds
// the state mutex.
void rebuildUnits(State &s)
{
    s.units.clear();
    for (int i = 0; i < std::max(0, s.settings.cameraCount); ++i) {
        auto unit = std::make_shared<Unit>();
        unit->index = i;
        fillUnit(*unit, s.settings);
        s.units.push_back(unit);
    }
}

// Finds a unit by index, building the units if there are none yet; returns null for an index out
// of range. The caller holds the state mutex.
std::shared_ptr<Unit> unitAt(State &s, int index)
{
    if (s.units.empty())
        rebuildUnits(s);
    if (index < 0 || index >= static_cast<int>(s.units.size()))
        return nullptr;
    return s.units[static_cast<size_t>(index)];
}

// Turns a client reference into an owning pointer, or null when it is null, unknown, already
// released or of another type. The returned pointer keeps the object alive even if another thread
// releases the reference meanwhile. Takes the state mutex, so it must not be called with it held.
template <typename T> std::shared_ptr<T> lookup(EdsBaseRef ref)
{
    if (!ref)
        return nullptr;
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.objects.find(ref);
    if (it == s.objects.end())
        return nullptr;
    return std::dynamic_pointer_cast<T>(it->second);
}

// Registers a new object with one count; the caller holds the state mutex.
EdsBaseRef addObjectLocked(State &s, std::shared_ptr<__EdsObject> object)
{
    // Read the address before the move below empties the pointer.
    EdsBaseRef ref = object.get();
    s.objects[ref] = std::move(object);
    return ref;
}

// Same as addObjectLocked() for callers that do not hold the state mutex.
EdsBaseRef addObject(std::shared_ptr<__EdsObject> object)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return addObjectLocked(s, std::move(object));
}

void deliveryLoop();

void pushNoteLocked(State &s, Note note)
{
    // Kept ordered by due time; equal times stay in the order they were raised.
    auto it = s.notes.end();
    // Walks back from the end past later notes. With notes due at 100 and 300, a new one due at
    // 200 steps over 300 and lands between them. Because the comparison is strict, one due at 300
    // goes behind the existing 300.
    while (it != s.notes.begin() && std::prev(it)->due > note.due)
        --it;
    s.notes.insert(it, std::move(note));
    // The first note starts the fallback thread. It is detached and never ends, so the flag must
    // never be reset, or a second thread would be started.
    if (!s.fallbackStarted) {
        s.fallbackStarted = true;
        std::thread(deliveryLoop).detach();
    }
    s.notesChanged.notify_all();
}

// Gives back the count a note held; null is fine, as most kinds of note carry no reference.
// EdsRelease takes the state mutex, so call this without it.
void releaseRef(EdsBaseRef ref)
{
    if (ref)
        EdsRelease(ref);
}

// Delivers due notifications on the calling thread. Only one thread delivers at a time; a
// handler that pumps again, or a second pumping thread, returns at once.
void deliverDue(bool fallbackOnly)
{
    State &s = state();
    // Whoever finds the flag already set leaves without waiting. The running loop rechecks the
    // queue after each handler, so notes that become due in the meantime are normally picked up
    // there.
    if (s.delivering.exchange(true))
        return;
    for (;;) {
        Note note;
        EdsObjectEventHandler objectHandler = nullptr;
        EdsPropertyEventHandler propertyHandler = nullptr;
        EdsStateEventHandler stateHandler = nullptr;
        EdsCameraAddedHandler addedHandler = nullptr;
        void *context = nullptr;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (s.notes.empty())
                break;
            const auto now = Clock::now();
            // The fallback thread takes only notes that are overdue by fallbackDeliveryMs. With a
            // setting of 200, a note due at 1000 is left to pumping callers until 1200.
            const auto threshold = fallbackOnly ? now - milliseconds(s.settings.fallbackDeliveryMs)
                                                : now;
            // The queue is sorted by due time, so if the first note is not ready none behind it is
            // either.
            if (s.notes.front().due > threshold)
                break;
            note = std::move(s.notes.front());
            s.notes.pop_front();
            // The handler and its context are copied as a pair under the mutex, at delivery time
            // rather than when the note was raised. A handler registered after the event but
            // before its delivery therefore still receives it.
            switch (note.kind) {
            case Note::Added:
                addedHandler = s.addedHandler;
                context = s.addedContext;
                break;
            case Note::Object:
                objectHandler = note.unit->objectHandler;
                context = note.unit->objectContext;
                break;
            case Note::Property:
                propertyHandler = note.unit->propertyHandler;
                context = note.unit->propertyContext;
                break;
            case Note::State:
                stateHandler = note.unit->stateHandler;
                context = note.unit->stateContext;
                break;
            }
        }
        // Handlers run with the mutex released because they may call back into the SDK, and nearly
        // all of those calls lock it.
        switch (note.kind) {
        case Note::Added:
            if (addedHandler)
                addedHandler(context);
            break;
        case Note::Object:
            if (objectHandler)
                objectHandler(note.event, note.ref, context); // the handler owns the ref now
            else
                releaseRef(note.ref);
            break;
        case Note::Property:
            if (propertyHandler)
                propertyHandler(note.event, note.id, note.param, context);
            break;
        case Note::State:
            if (stateHandler)
                stateHandler(note.event, note.param, context);
            break;
        }
    }
    // Reached from both exits of the loop. If it were skipped, no thread could ever deliver again.
    s.delivering = false;
}

// Body of the fallback thread: it serves programs that do not pump, or whose pumping has stalled.
// The waits have no condition attached, because a spurious wake-up costs just one pass through
// deliverDue() that finds nothing ready.
void deliveryLoop()
{
    State &s = state();
    for (;;) {
        {
            // Idle until something is queued; then look every 10 ms for notifications that
            // nobody pumped in time.
            std::unique_lock<std::mutex> lock(s.mutex);
            if (s.notes.empty())
                s.notesChanged.wait(lock);
            else
                s.notesChanged.wait_for(lock, milliseconds(10));
        }
        deliverDue(true);
    }
}

// One SDK call: applies an injected hang and failure and writes the journal entry.
class Call
{
public:
    // Takes the next hang and the next failure queued for this call name. Both can hit the same
    // call, which then sleeps first and fails afterwards. The arrival time is stored before the
    // sleep, so the journal entry written by done() shows when the call began.
    explicit Call(const char *name, uint32_t argument = 0)
        : m_name(name)
        , m_argument(argument)
    {
        State &s = state();
        int hangMs = 0;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            m_at = Clock::now();
            auto hang = s.hangs.find(m_name);
            if (hang != s.hangs.end() && !hang->second.empty()) {
                hangMs = static_cast<int>(hang->second.front().value);
                // An entry armed with count 2 drops to 1 here and stays for the next call; when it
                // reaches 0 it is removed and the following entry moves up.
                if (--hang->second.front().count <= 0)
                    hang->second.pop_front();
            }
            auto failure = s.failures.find(m_name);
            if (failure != s.failures.end() && !failure->second.empty()) {
                m_injected = true;
                m_injectedCode = failure->second.front().value;
                if (--failure->second.front().count <= 0)
                    failure->second.pop_front();
            }
        }
        // Sleeps after the mutex has been released, so one hanging call does not block SDK calls
        // on other threads.
        if (hangMs > 0)
            std::this_thread::sleep_for(milliseconds(hangMs));
    }

    bool injected() const { return m_injected; }
    EdsError injectedCode() const { return m_injectedCode; }

    // Writes the journal entry and passes the code through, so a function can end with it in its
    // return statement. It locks the state mutex: callers must have released theirs first, and a
    // function that still holds it writes its entry directly instead.
    EdsError done(EdsError code)
    {
        State &s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.journal.push_back({m_at, m_name, code, m_argument});
        if (s.journal.size() > kJournalLimit)
            s.journal.pop_front();
        return code;
    }

private:
    std::string m_name;
    uint32_t m_argument;
    Clock::time_point m_at;
    bool m_injected = false;
    EdsError m_injectedCode = 0;
};

// Returns from the enclosing function with the injected code. Place it directly after the Call is
// created, before any argument check or lock: an injected failure then wins over real errors and
// has no other effect, and done() can take the mutex.
#define SIM_INJECT(call) \
    if ((call).injected()) \
    return (call).done((call).injectedCode())

// Power is checked before the session, so a camera that was switched off reports "disconnected"
// although powerOff() also closed its session. The caller holds the state mutex.
EdsError unitState(const Unit &unit, bool needsSession)
{
    if (!unit.powered)
        return EDS_ERR_COMM_DISCONNECTED;
    if (needsSession && !unit.session)
        return EDS_ERR_SESSION_NOT_OPEN;
    return EDS_ERR_OK;
}

// Produces the JPEG of one picture. Shots count from 1 and cycle through captureFiles: with three
// files, shot 4 uses index (4 - 1) % 3 = 0. A file that cannot be read or is empty falls through
// to a drawn picture with the shot number in the centre.
std::vector<uint8_t> renderCapture(int shot, const SimCamera::Settings &settings)
{
    if (!settings.captureFiles.empty()) {
        const std::string &name =
            settings.captureFiles[size_t(std::max(shot - 1, 0)) % settings.captureFiles.size()];
        std::ifstream file(name, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        if (!bytes.empty())
            return bytes;
    }
    CameraApp::SimCanvas canvas(settings.captureWidth, settings.captureHeight);
    canvas.paintGradient();
    canvas.paintMarker();
    const std::string text = std::to_string(shot);
    // Number size follows the picture height: 600 gives scale 20, and since a digit is 7 units
    // high the text starts at (600 - 140) / 2 = 230.
    const int scale = std::max(2, settings.captureHeight / 30);
    const int textWidth = CameraApp::SimCanvas::digitsWidth(text, scale);
    canvas.drawDigits(text, (settings.captureWidth - textWidth) / 2,
                      (settings.captureHeight - 7 * scale) / 2, scale, 255, 255, 255);
    CameraApp::JpegEncoder encoder(settings.captureWidth, settings.captureHeight, 85);
    return encoder.encode(canvas.data());
}

// Creates the item for a picture and queues its events, due captureDelayMs from now. The caller
// holds the state mutex throughout, so no delivery can start before the reference count below is
// final.
void scheduleCaptureLocked(State &s, const std::shared_ptr<Unit> &unit)
{
    auto item = std::make_shared<ItemObject>();
    item->unit = unit;
    item->shot = ++unit->shots;
    // A file name set in advance applies to this picture alone. Otherwise the name comes from the
    // shot number modulo 10000, so shot 10001 is IMG_0001.JPG again.
    if (!s.nextFileName.empty()) {
        item->name = s.nextFileName;
        s.nextFileName.clear();
    } else {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", item->shot % 10000);
        item->name = name;
    }
    item->refs = 2; // one for each event below
    EdsBaseRef ref = addObjectLocked(s, item);
    const auto due = Clock::now() + milliseconds(s.settings.captureDelayMs);
    Note created;
    created.kind = Note::Object;
    created.unit = unit;
    created.event = kEdsObjectEvent_DirItemCreated;
    created.ref = ref;
    created.due = due;
    pushNoteLocked(s, created);
    // Saving to the host, alone or together with the card, adds a transfer request after the
    // "created" event. Both have the same due time, so they are delivered in that order, and each
    // hands the handler one count on the same reference.
    const EdsUInt32 saveTo = unit->values[kEdsPropID_SaveTo];
    if (saveTo == kEdsSaveTo_Host || saveTo == kEdsSaveTo_Both) {
        Note transfer = created;
        transfer.event = kEdsObjectEvent_DirItemRequestTransfer;
        pushNoteLocked(s, transfer);
    } else {
        // With just the "created" event queued, a second count would never be given back and the
        // item would stay in the registry.
        item->refs = 1;
    }
}

// Queues a state event for a unit, due after delayMs. The caller holds the state mutex.
void pushStateLocked(State &s, const std::shared_ptr<Unit> &unit, EdsStateEvent event,
                     EdsUInt32 data, int delayMs = 0)
{
    Note note;
    note.kind = Note::State;
    note.unit = unit;
    note.event = event;
    note.param = data;
    note.due = Clock::now() + milliseconds(delayMs);
    pushNoteLocked(s, note);
}

void pushPropertyLocked(State &s, const std::shared_ptr<Unit> &unit, EdsPropertyEvent event,
                        EdsPropertyID id, EdsUInt32 param)
{
    Note note;
    note.kind = Note::Property;
    note.unit = unit;
    note.event = event;
    note.id = id;
    note.param = param;
    note.due = Clock::now();
    pushNoteLocked(s, note);
}

// True for anything that can be read, including the white-balance shift, which lives in its own
// two-element array rather than in the maps.
bool isPropertyKnown(const Unit &unit, EdsPropertyID id)
{
    return unit.values.count(id) || unit.strings.count(id) || id == kEdsPropID_WhiteBalanceShift;
}

// Reads a whole number from 0 to 1000000, or returns the fallback when the variable is unset,
// empty, not a number or out of range. Text after the digits is ignored, so "40ms" gives 40.
int envInt(const char *name, int fallback)
{
    const char *text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || value < 0 || value > 1000000)
        return fallback;
    return static_cast<int>(value);
}

// Reads "WIDTHxHEIGHT" and changes both values or neither. "640x480" is taken; "640x8" leaves both
// as they were, since each side must lie between 16 and 8192.
void envSize(const char *name, int &width, int &height)
{
    const char *text = std::getenv(name);
    if (!text)
        return;
    int w = 0;
    int h = 0;
    if (std::sscanf(text, "%dx%d", &w, &h) == 2 && w >= 16 && h >= 16 && w <= 8192 && h <= 8192) {
        width = w;
        height = h;
    }
}

// "call:ms[:count]" items separated by commas; malformed items are skipped.
std::vector<SimCamera::Settings::Hang> envHangs(const char *name)
{
    std::vector<SimCamera::Settings::Hang> hangs;
    const char *text = std::getenv(name);
    if (!text)
        return hangs;
    std::string all(text);
    size_t start = 0;
    // Setting start to end + 1 makes the last item push it past the size and end the loop. A
    // trailing comma yields one more, empty item, which is skipped for having no colon.
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string item = all.substr(start, end - start);
        start = end + 1;
        const size_t colon = item.find(':');
        if (colon == std::string::npos || colon == 0)
            continue;
        SimCamera::Settings::Hang hang;
        hang.call = item.substr(0, colon);
        long ms = 0;
        long count = 1;
        // The count is optional: "EdsOpenSession:300" reads one number and hangs one call, while
        // "EdsDownload:5000:2" reads two and hangs two calls for five seconds each.
        const int read = std::sscanf(item.c_str() + colon + 1, "%ld:%ld", &ms, &count);
        if (read < 1 || ms <= 0 || ms > 3600000 || count < 1 || count > 1000000)
            continue;
        hang.ms = static_cast<int>(ms);
        hang.count = read >= 2 ? static_cast<int>(count) : 1;
        hangs.push_back(hang);
    }
    return hangs;
}

} // namespace

namespace SimCamera {

// Starts from the defaults in Settings and overrides what the environment gives in valid form. The
// camera count is capped at 8 and the product name cut to 200 bytes.
Settings Settings::fromEnvironment()
{
    Settings settings;
    settings.cameraCount = std::min(8, envInt("BOOTH_SIMCAM_COUNT", settings.cameraCount));
    if (const char *name = std::getenv("BOOTH_SIMCAM_NAME"); name && *name)
        settings.productName = std::string(name).substr(0, 200);
    settings.frameIntervalMs = envInt("BOOTH_SIMCAM_FRAME_MS", settings.frameIntervalMs);
    envSize("BOOTH_SIMCAM_FRAME_SIZE", settings.frameWidth, settings.frameHeight);
    envSize("BOOTH_SIMCAM_CAPTURE_SIZE", settings.captureWidth, settings.captureHeight);
    settings.captureDelayMs = envInt("BOOTH_SIMCAM_CAPTURE_DELAY_MS", settings.captureDelayMs);
    settings.warmupFrames = envInt("BOOTH_SIMCAM_WARMUP_FRAMES", settings.warmupFrames);
    settings.transferMs = envInt("BOOTH_SIMCAM_TRANSFER_MS", settings.transferMs);
    settings.fallbackDeliveryMs = envInt("BOOTH_SIMCAM_FALLBACK_MS", settings.fallbackDeliveryMs);
    settings.hangs = envHangs("BOOTH_SIMCAM_HANG");
    return settings;
}

// Puts the simulation into a fresh state under new settings: new units, empty journal, no queued
// notes, no faults except the hangs the settings ask for. Held downloads are let go so that their
// threads do not wait for ever. References the client still owns stay registered.
void configure(const Settings &settings)
{
    State &s = state();
    std::deque<Note> dropped;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.settings = settings;
        rebuildUnits(s);
        s.failures.clear();
        armHangsLocked(s, settings);
        s.badFrames.clear();
        s.nextCaptureError = 0;
        s.nextFileName.clear();
        s.journal.clear();
        releaseAllDownloadsLocked(s);
        // The notes are moved out under the mutex and their references given back after it,
        // because releaseRef() locks it again.
        dropped.swap(s.notes);
    }
    for (Note &note : dropped)
        releaseRef(note.ref);
}

void reset()
{
    configure(Settings::fromEnvironment());
}

Settings settings()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.settings;
}

// Makes the next count calls of that name return the code, after any failures queued earlier for
// it. A count below 1 is treated as 1.
void failNext(const std::string &call, EdsError code, int count)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failures[call].push_back({code, std::max(1, count)});
}

// Delays calls in the same queued manner. A negative time becomes 0, which uses up a call without
// any sleep.
void hangNext(const std::string &call, int ms, int count)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.hangs[call].push_back({static_cast<uint32_t>(std::max(0, ms)), std::max(1, count)});
}

// Queues spoiled live frames. One is used up per frame that gets past the readiness checks and the
// wait, so "not ready" answers do not consume any.
void badFrames(BadFrame kind, int count)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (int i = 0; i < count; ++i)
        s.badFrames.push_back(kind);
}

// The next complete shutter press raises a capture error carrying this code in place of a picture.
// Zero cancels the request.
void failNextCapture(EdsError code)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.nextCaptureError = code;
}

void setNextFileName(const std::string &name)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.nextFileName = name;
}

// Drops planned failures, hangs, spoiled frames and the capture error, and lets held downloads
// continue. Settings, journal and a file name set in advance are kept, and hangs from the settings
// are not armed again.
void clearFaults()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failures.clear();
    s.hangs.clear();
    s.badFrames.clear();
    s.nextCaptureError = 0;
    releaseAllDownloadsLocked(s);
}

// Adds to the number of downloads still to be held, so two calls with 1 hold the next two.
void holdDownloads(int count)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.downloadsToHold += std::max(0, count);
}

void releaseHeldDownload()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The bound means a release cannot be saved up: with nothing held, both counters are equal and
    // the call has no effect on downloads that start later.
    if (s.releasedTickets < s.heldTickets)
        ++s.releasedTickets;
    s.downloadReleased.notify_all();
}

int heldDownloads()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.downloadsHeld;
}

// Simulates the cable or battery going: the session ends, the shutter and bulb are let go and live
// view is switched off. Running downloads and frame waits notice the cleared powered flag by
// themselves. A shutdown event is raised only if a session was open, and a second call does
// nothing.
void powerOff(int index)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto unit = unitAt(s, index);
    if (!unit || !unit->powered)
        return;
    unit->powered = false;
    const bool hadSession = unit->session;
    unit->session = false;
    unit->shutterPressed = false;
    unit->bulb = false;
    unit->values[kEdsPropID_Evf_Mode] = 0;
    unit->values[kEdsPropID_Evf_OutputDevice] = kEdsEvfOutputDevice_TFT;
    if (hadSession)
        pushStateLocked(s, unit, kEdsStateEvent_Shutdown, 0);
}

// Brings the unit back and announces it through the global "camera added" handler. The session
// stays closed until the client opens one; handlers set earlier on the unit are still in place.
void powerOn(int index)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto unit = unitAt(s, index);
    if (!unit || unit->powered)
        return;
    unit->powered = true;
    Note note;
    note.kind = Note::Added;
    note.unit = unit;
    note.due = Clock::now();
    pushNoteLocked(s, note);
}

// Expands to a complete function body and relies on a parameter called index. The value is
// computed while the mutex is held; an index without a unit gives the fallback.
#define SIM_UNIT_QUERY(expression, fallback) \
    State &s = state(); \
    std::lock_guard<std::mutex> lock(s.mutex); \
    auto unit = unitAt(s, index); \
    return unit ? (expression) : (fallback)

bool isPoweredOn(int index)
{
    SIM_UNIT_QUERY(unit->powered, false);
}
bool isSessionOpen(int index)
{
    SIM_UNIT_QUERY(unit->session, false);
}
bool isUiLocked(int index)
{
    SIM_UNIT_QUERY(unit->uiLocked, false);
}
int shotsTaken(int index)
{
    SIM_UNIT_QUERY(unit->shots, 0);
}
uint64_t framesServed(int index)
{
    SIM_UNIT_QUERY(unit->frames, uint64_t(0));
}
// Live view counts as on when the mode is 1 and the output device includes the PC bit, the same
// condition under which EdsDownloadEvfImage serves frames.
bool isLiveViewOn(int index)
{
    SIM_UNIT_QUERY(unit->values[kEdsPropID_Evf_Mode] == 1
                       && (unit->values[kEdsPropID_Evf_OutputDevice] & kEdsEvfOutputDevice_PC),
                   false);
}

EdsUInt32 propertyValue(int index, EdsPropertyID id)
{
    SIM_UNIT_QUERY(unit->values.count(id) ? unit->values[id] : 0u, 0u);
}

// Changes a value from the camera's side, as if turned on the body. Ids that are new to the unit
// are added, and the client hears of the change only while a session is open.
void changeProperty(int index, EdsPropertyID id, EdsUInt32 value)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto unit = unitAt(s, index);
    if (!unit)
        return;
    unit->values[id] = value;
    if (unit->session)
        pushPropertyLocked(s, unit, kEdsPropertyEvent_PropertyChanged, id, value);
}

void setDescriptor(int index, EdsPropertyID id, const std::vector<EdsInt32> &values,
                   EdsInt32 access, bool notify)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto unit = unitAt(s, index);
    if (!unit)
        return;
    unit->descriptors[id] = {access, values};
    // A property that did not exist yet also gets a current value, the first of its list or 0 for
    // an empty list, so that it can be read. An existing value is left alone.
    if (!unit->values.count(id) && !unit->strings.count(id))
        unit->values[id] = values.empty() ? 0 : static_cast<EdsUInt32>(values.front());
    if (notify && unit->session)
        pushPropertyLocked(s, unit, kEdsPropertyEvent_PropertyDescChanged, id, 0);
}

// Raises just the event: a shutdown event sent this way does not switch the unit off or close its
// session.
void raiseStateEvent(int index, EdsStateEvent event, EdsUInt32 data)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto unit = unitAt(s, index);
    if (unit)
        pushStateLocked(s, unit, event, data);
}

// Number of references not yet fully released; useful for checking that a client gives back what
// it obtains. Items carried by undelivered notes count too.
int liveObjects()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.objects.size());
}

// Lists the registered objects by kind in alphabetical order, for example "camera:1 stream:2".
// Whatever matches none of the tested types is reported as an item.
std::string liveObjectSummary()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::map<std::string, int> kinds;
    for (const auto &entry : s.objects) {
        const __EdsObject *object = entry.second.get();
        const char *kind = dynamic_cast<const CameraObject *>(object)       ? "camera"
                           : dynamic_cast<const CameraListObject *>(object) ? "list"
                           : dynamic_cast<const StreamObject *>(object)     ? "stream"
                           : dynamic_cast<const EvfImageObject *>(object)   ? "evfimage"
                                                                            : "item";
        ++kinds[kind];
    }
    std::string text;
    for (const auto &kind : kinds)
        text += (text.empty() ? "" : " ") + kind.first + ":" + std::to_string(kind.second);
    return text;
}

// Counts queued notes including those not yet due. A note whose handler is running has already
// left the queue.
int pendingNotifications()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(s.notes.size());
}

std::vector<JournalEntry> journal()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return {s.journal.begin(), s.journal.end()};
}

void clearJournal()
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.journal.clear();
}

// Counts finished calls with this name, including failed and injected ones. A call that is still
// hanging has no entry yet.
int callCount(const std::string &call)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return static_cast<int>(std::count_if(s.journal.begin(), s.journal.end(),
                                          [&](const JournalEntry &e) { return e.call == call; }));
}

} // namespace SimCamera

// ---- The SDK calls ----

EdsError EdsInitializeSDK()
{
    Call call("EdsInitializeSDK");
    SIM_INJECT(call);
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.units.empty())
            rebuildUnits(s);
        s.initialized = true;
    }
    return call.done(EDS_ERR_OK);
}

EdsError EdsTerminateSDK()
{
    Call call("EdsTerminateSDK");
    SIM_INJECT(call);
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.initialized = false;
    }
    return call.done(EDS_ERR_OK);
}

// Adds one count and returns the new total, or 0xFFFFFFFF for a reference that is not registered.
EdsUInt32 EdsRetain(EdsBaseRef ref)
{
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.objects.find(ref);
    if (it == s.objects.end())
        return 0xFFFFFFFF;
    return static_cast<EdsUInt32>(++it->second->refs);
}

// Gives back one count and returns how many remain; at zero the object leaves the registry. The
// local owner is declared before the lock and therefore destroyed after it, so closing a stream's
// file does not happen under the mutex.
EdsUInt32 EdsRelease(EdsBaseRef ref)
{
    std::shared_ptr<__EdsObject> last; // freed after the mutex is released
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = s.objects.find(ref);
    if (it == s.objects.end())
        return 0xFFFFFFFF;
    const int left = --it->second->refs;
    if (left <= 0) {
        last = std::move(it->second);
        s.objects.erase(it);
        return 0;
    }
    return static_cast<EdsUInt32>(left);
}

// The list contains powered units only, so its positions can differ from unit indices: with unit 0
// off and unit 1 on, child 0 is unit 1. The client owns one count on the returned list.
EdsError EdsGetCameraList(EdsCameraListRef *list)
{
    Call call("EdsGetCameraList");
    SIM_INJECT(call);
    if (!list)
        return call.done(EDS_ERR_INVALID_POINTER);
    auto object = std::make_shared<CameraListObject>();
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.units.empty())
            rebuildUnits(s);
        for (const auto &unit : s.units)
            if (unit->powered)
                object->units.push_back(unit);
        *list = addObjectLocked(s, object);
    }
    return call.done(EDS_ERR_OK);
}

EdsError EdsGetChildCount(EdsBaseRef ref, EdsUInt32 *count)
{
    Call call("EdsGetChildCount");
    SIM_INJECT(call);
    auto list = lookup<CameraListObject>(ref);
    if (!list)
        return call.done(EDS_ERR_INVALID_HANDLE);
    if (!count)
        return call.done(EDS_ERR_INVALID_POINTER);
    *count = static_cast<EdsUInt32>(list->units.size());
    return call.done(EDS_ERR_OK);
}

// Creates a new camera reference with its own count on each call, even for the same index, so each
// one has to be released separately.
EdsError EdsGetChildAtIndex(EdsBaseRef ref, EdsInt32 index, EdsBaseRef *child)
{
    Call call("EdsGetChildAtIndex", static_cast<uint32_t>(index));
    SIM_INJECT(call);
    auto list = lookup<CameraListObject>(ref);
    if (!list)
        return call.done(EDS_ERR_INVALID_HANDLE);
    if (!child)
        return call.done(EDS_ERR_INVALID_POINTER);
    if (index < 0 || index >= static_cast<EdsInt32>(list->units.size()))
        return call.done(EDS_ERR_INVALID_INDEX);
    auto camera = std::make_shared<CameraObject>();
    camera->unit = list->units[static_cast<size_t>(index)];
    *child = addObject(camera);
    return call.done(EDS_ERR_OK);
}

EdsError EdsGetDeviceInfo(EdsCameraRef ref, EdsDeviceInfo *info)
{
    Call call("EdsGetDeviceInfo");
    SIM_INJECT(call);
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    if (!info)
        return call.done(EDS_ERR_INVALID_POINTER);
    std::memset(info, 0, sizeof *info);
    State &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    const std::string port = "USB:SIMCAM-" + std::to_string(camera->unit->index);
    std::snprintf(info->szPortName, sizeof info->szPortName, "%s", port.c_str());
    std::snprintf(info->szDeviceDescription, sizeof info->szDeviceDescription, "%s",
                  camera->unit->strings[kEdsPropID_ProductName].c_str());
    info->deviceSubType = 1;
    // The mutex is still held here and done() would lock it a second time, so the entry is written
    // directly. The handler setters and some item calls below do the same.
    s.journal.push_back({Clock::now(), "EdsGetDeviceInfo", EDS_ERR_OK, 0});
    return EDS_ERR_OK;
}

EdsError EdsSetCameraAddedHandler(EdsCameraAddedHandler handler, void *context)
{
    Call call("EdsSetCameraAddedHandler");
    SIM_INJECT(call);
    State &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.addedHandler = handler;
        s.addedContext = context;
    }
    return call.done(EDS_ERR_OK);
}

// The event filter is not looked at: the handler receives all object events of the unit. It is
// stored on the unit, so setting one through another reference to the same body replaces it, and
// null turns delivery off.
EdsError EdsSetObjectEventHandler(EdsCameraRef ref, EdsObjectEvent, EdsObjectEventHandler handler,
                                  void *context)
{
    Call call("EdsSetObjectEventHandler");
    SIM_INJECT(call);
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    std::lock_guard<std::mutex> lock(state().mutex);
    camera->unit->objectHandler = handler;
    camera->unit->objectContext = context;
    state().journal.push_back({Clock::now(), "EdsSetObjectEventHandler", EDS_ERR_OK, 0});
    return EDS_ERR_OK;
}

EdsError EdsSetPropertyEventHandler(EdsCameraRef ref, EdsPropertyEvent,
                                    EdsPropertyEventHandler handler, void *context)
{
    Call call("EdsSetPropertyEventHandler");
    SIM_INJECT(call);
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    std::lock_guard<std::mutex> lock(state().mutex);
    camera->unit->propertyHandler = handler;
    camera->unit->propertyContext = context;
    state().journal.push_back({Clock::now(), "EdsSetPropertyEventHandler", EDS_ERR_OK, 0});
    return EDS_ERR_OK;
}

EdsError EdsSetCameraStateEventHandler(EdsCameraRef ref, EdsStateEvent,
                                       EdsStateEventHandler handler, void *context)
{
    Call call("EdsSetCameraStateEventHandler");
    SIM_INJECT(call);
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    std::lock_guard<std::mutex> lock(state().mutex);
    camera->unit->stateHandler = handler;
    camera->unit->stateContext = context;
    state().journal.push_back({Clock::now(), "EdsSetCameraStateEventHandler", EDS_ERR_OK, 0});
    return EDS_ERR_OK;
}

// Delivers due notes on the calling thread and reports success even if another thread is
// delivering already. It creates no Call, so it leaves no journal entry and takes no injected
// faults.
EdsError EdsGetEvent()
{
    deliverDue(false);
    return EDS_ERR_OK;
}

EdsError EdsOpenSession(EdsCameraRef ref)
{
    Call call("EdsOpenSession");
    SIM_INJECT(call);
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    Unit &unit = *camera->unit;
    // The comma expression unlocks before done() runs, which needs the same mutex.
    if (!unit.powered)
        return lock.unlock(), call.done(EDS_ERR_COMM_DISCONNECTED);
    if (unit.session)
        return lock.unlock(), call.done(EDS_ERR_SESSION_ALREADY_OPEN);
    unit.session = true;
    lock.unlock();
    return call.done(EDS_ERR_OK);
}

// Closing also undoes the UI lock and lets go of the shutter and bulb, so nothing pressed carries
// over into the next session. Handlers and property values stay.
EdsError EdsCloseSession(EdsCameraRef ref)
{
    Call call("EdsCloseSession");
    SIM_INJECT(call);
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    Unit &unit = *camera->unit;
    const EdsError code = unitState(unit, true);
    if (code == EDS_ERR_OK) {
        unit.session = false;
        unit.uiLocked = false;
        unit.shutterPressed = false;
        unit.bulb = false;
    }
    lock.unlock();
    return call.done(code);
}

EdsError EdsSendStatusCommand(EdsCameraRef ref, EdsCameraStatusCommand command, EdsInt32)
{
    Call call("EdsSendStatusCommand", command);
    SIM_INJECT(call);
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    EdsError code = unitState(*camera->unit, true);
    if (code == EDS_ERR_OK) {
        if (command == kEdsCameraStatusCommand_UILock)
            camera->unit->uiLocked = true;
        else if (command == kEdsCameraStatusCommand_UIUnLock)
            camera->unit->uiLocked = false;
        else
            code = EDS_ERR_INVALID_PARAMETER;
    }
    lock.unlock();
    return call.done(code);
}

// A picture takes two commands: a complete press arms shutterPressed, and OFF schedules the
// capture and clears it. An OFF without a press is accepted and takes nothing. Bulb exposures work
// alike with BulbStart and BulbEnd, except that a BulbEnd without a start is an error.
EdsError EdsSendCommand(EdsCameraRef ref, EdsCameraCommand command, EdsInt32 param)
{
    Call call("EdsSendCommand", command);
    SIM_INJECT(call);
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const std::shared_ptr<Unit> &unit = camera->unit;
    EdsError code = unitState(*unit, true);
    if (code == EDS_ERR_OK) {
        const auto action = static_cast<EdsUInt32>(param);
        switch (command) {
        // Accepted once power and session are in order, with no effect on the simulated unit.
        case kEdsCameraCommand_ExtendShutDownTimer:
        case kEdsCameraCommand_DoEvfAf:
        case kEdsCameraCommand_DriveLensEvf:
            break;
        case kEdsCameraCommand_BulbStart:
            unit->bulb = true;
            break;
        case kEdsCameraCommand_BulbEnd:
            if (!unit->bulb) {
                code = EDS_ERR_DEVICE_INVALID_PARAMETER;
                break;
            }
            unit->bulb = false;
            scheduleCaptureLocked(s, unit);
            break;
        case kEdsCameraCommand_PressShutterButton:
            if (action == kEdsCameraCommand_ShutterButton_Completely
                || action == kEdsCameraCommand_ShutterButton_Completely_NonAF) {
                // The planned error replaces the picture. It arrives after half the capture delay,
                // 200 ms for a delay of 400, and clearing shutterPressed makes the following OFF
                // take no picture.
                if (s.nextCaptureError) {
                    pushStateLocked(s, unit, kEdsStateEvent_CaptureError, s.nextCaptureError,
                                    s.settings.captureDelayMs / 2);
                    s.nextCaptureError = 0;
                    unit->shutterPressed = false;
                } else {
                    unit->shutterPressed = true;
                }
            } else if (action == kEdsCameraCommand_ShutterButton_OFF) {
                if (unit->shutterPressed)
                    scheduleCaptureLocked(s, unit);
                unit->shutterPressed = false;
            }
            break;
        default:
            code = EDS_ERR_INVALID_PARAMETER;
        }
    }
    lock.unlock();
    return call.done(code);
}

// The capacity itself is ignored; the call just checks that the camera is powered and has a
// session.
EdsError EdsSetCapacity(EdsCameraRef ref, EdsCapacity)
{
    Call call("EdsSetCapacity");
    SIM_INJECT(call);
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const EdsError code = unitState(*camera->unit, true);
    lock.unlock();
    return call.done(code);
}

namespace {

// Builds the answer as raw bytes first and copies it only if the caller's size matches exactly, so
// the buffer is never overrun. The answers derive from the settings: a 960 x 640 frame reports a
// zoom rectangle of 192 x 128 at the origin.
EdsError getEvfImageProperty(EvfImageObject &, EdsPropertyID id, EdsUInt32 size, void *data,
                             const SimCamera::Settings &settings)
{
    std::vector<uint8_t> bytes;
    auto put32 = [&bytes](EdsInt32 v) {
        const auto *p = reinterpret_cast<const uint8_t *>(&v);
        bytes.insert(bytes.end(), p, p + 4);
    };
    switch (id) {
    case kEdsPropID_Evf_Zoom:
        put32(1);
        break;
    case kEdsPropID_Evf_ImagePosition:
        put32(0);
        put32(0);
        break;
    case kEdsPropID_Evf_ZoomRect:
        put32(0);
        put32(0);
        put32(settings.frameWidth / 5);
        put32(settings.frameHeight / 5);
        break;
    case kEdsPropID_Evf_CoordinateSystem:
        put32(settings.frameWidth);
        put32(settings.frameHeight);
        break;
    case kEdsPropID_Evf_Histogram:
        // 4096 bytes in groups of 16, where the first byte of group n holds n and the rest are 0:
        // byte 16 is 1 and byte 4080 is 255. A reader can thus tell whether it has the order
        // right.
        bytes.assign(4096, 0);
        for (size_t i = 0; i < bytes.size(); i += 16)
            bytes[i] = static_cast<uint8_t>(i / 16);
        break;
    default:
        return EDS_ERR_PROPERTIES_UNAVAILABLE;
    }
    if (size != bytes.size())
        return EDS_ERR_PROPERTIES_MISMATCH;
    std::memcpy(data, bytes.data(), bytes.size());
    return EDS_ERR_OK;
}

} // namespace

EdsError EdsGetPropertyData(EdsBaseRef ref, EdsPropertyID id, EdsInt32, EdsUInt32 size, void *data)
{
    Call call("EdsGetPropertyData", id);
    SIM_INJECT(call);
    if (!data)
        return call.done(EDS_ERR_INVALID_POINTER);
    State &s = state();
    // Live-view images answer their own small set of properties, with no check of power or
    // session. This must come before the lock below, since settings() takes the same mutex.
    if (auto image = lookup<EvfImageObject>(ref)) {
        const SimCamera::Settings settings = SimCamera::settings();
        return call.done(getEvfImageProperty(*image, id, size, data, settings));
    }
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    std::unique_lock<std::mutex> lock(s.mutex);
    Unit &unit = *camera->unit;
    EdsError code = unitState(unit, true);
    if (code == EDS_ERR_OK) {
        if (id == kEdsPropID_WhiteBalanceShift) {
            if (size != sizeof unit.wbShift)
                code = EDS_ERR_PROPERTIES_MISMATCH;
            else
                std::memcpy(data, unit.wbShift, sizeof unit.wbShift);
        } else if (auto text = unit.strings.find(id); text != unit.strings.end()) {
            // The buffer needs room for the terminating zero: a five-character name takes at least
            // 6 bytes. Clearing the whole buffer first supplies that zero.
            if (size < text->second.size() + 1) {
                code = EDS_ERR_PROPERTIES_MISMATCH;
            } else {
                std::memset(data, 0, size);
                std::memcpy(data, text->second.data(), text->second.size());
            }
        } else if (auto value = unit.values.find(id); value != unit.values.end()) {
            if (size != sizeof(EdsUInt32))
                code = EDS_ERR_PROPERTIES_MISMATCH;
            else
                std::memcpy(data, &value->second, sizeof(EdsUInt32));
        } else {
            code = EDS_ERR_PROPERTIES_UNAVAILABLE;
        }
    }
    lock.unlock();
    return call.done(code);
}

EdsError EdsSetPropertyData(EdsBaseRef ref, EdsPropertyID id, EdsInt32, EdsUInt32 size,
                            const void *data)
{
    Call call("EdsSetPropertyData", id);
    SIM_INJECT(call);
    if (!data)
        return call.done(EDS_ERR_INVALID_POINTER);
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    const std::shared_ptr<Unit> &unit = camera->unit;
    EdsError code = unitState(*unit, true);
    if (code == EDS_ERR_OK) {
        if (id == kEdsPropID_WhiteBalanceShift) {
            if (size != sizeof unit->wbShift)
                code = EDS_ERR_PROPERTIES_MISMATCH;
            else
                std::memcpy(unit->wbShift, data, sizeof unit->wbShift);
        } else if (!unit->values.count(id)) {
            // Tells two refusals apart: text properties exist but cannot be written, while an id
            // found in neither map is unknown.
            code = unit->strings.count(id) ? EDS_ERR_NOT_SUPPORTED : EDS_ERR_PROPERTIES_UNAVAILABLE;
        } else if (size != sizeof(EdsUInt32)) {
            code = EDS_ERR_PROPERTIES_MISMATCH;
        } else {
            EdsUInt32 value = 0;
            std::memcpy(&value, data, sizeof value);
            // Live view needs two properties, set in separate calls. Comparing the state before
            // and after the write starts the warm-up at whichever write completes the pair: with
            // mode 1 set first, it starts when the PC output is added. Writing the same value
            // again does not restart it.
            const bool evfBefore = unit->values[kEdsPropID_Evf_Mode] == 1
                                   && (unit->values[kEdsPropID_Evf_OutputDevice]
                                       & kEdsEvfOutputDevice_PC);
            unit->values[id] = value;
            const bool evfAfter = unit->values[kEdsPropID_Evf_Mode] == 1
                                  && (unit->values[kEdsPropID_Evf_OutputDevice]
                                      & kEdsEvfOutputDevice_PC);
            if (evfAfter && !evfBefore) {
                unit->warmup = s.settings.warmupFrames;
                unit->nextFrameDue = Clock::now();
            }
            // The client's own writes are reported back as change events too, delivered later from
            // the queue rather than inside this call.
            pushPropertyLocked(s, unit, kEdsPropertyEvent_PropertyChanged, id, value);
        }
    }
    lock.unlock();
    return call.done(code);
}

EdsError EdsGetPropertyDesc(EdsBaseRef ref, EdsPropertyID id, EdsPropertyDesc *desc)
{
    Call call("EdsGetPropertyDesc", id);
    SIM_INJECT(call);
    if (!desc)
        return call.done(EDS_ERR_INVALID_POINTER);
    auto camera = lookup<CameraObject>(ref);
    if (!camera)
        return call.done(EDS_ERR_INVALID_HANDLE);
    State &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    Unit &unit = *camera->unit;
    EdsError code = unitState(unit, true);
    if (code == EDS_ERR_OK) {
        std::memset(desc, 0, sizeof *desc);
        auto it = unit.descriptors.find(id);
        if (it != unit.descriptors.end()) {
            desc->access = it->second.access;
            // A camera may claim more values than the record holds; the count stays as the
            // camera reported it.
            desc->numElements = static_cast<EdsInt32>(it->second.values.size());
            // Copies no more than the record has room for, while numElements may be larger, so a
            // reader has to limit its loop to kEdsMaxPropertyValues.
            const size_t n = std::min<size_t>(it->second.values.size(), kEdsMaxPropertyValues);
            std::copy(it->second.values.begin(), it->second.values.begin() + n, desc->propDesc);
        } else if (isPropertyKnown(unit, id)) {
            // Properties that have a value but no list are described as read-only with zero
            // elements.
            desc->access = 1;
        } else {
            code = EDS_ERR_PROPERTIES_UNAVAILABLE;
        }
    }
    lock.unlock();
    return call.done(code);
}

// Renders the picture on the first call and reuses it afterwards, so the size stays the same for
// the item's lifetime. It has to run before EdsDownload, which does not render. Power is required,
// a session is not.
EdsError EdsGetDirectoryItemInfo(EdsDirectoryItemRef ref, EdsDirectoryItemInfo *info)
{
    Call call("EdsGetDirectoryItemInfo");
    SIM_INJECT(call);
    auto item = lookup<ItemObject>(ref);
    if (!item)
        return call.done(EDS_ERR_INVALID_HANDLE);
    if (!info)
        return call.done(EDS_ERR_INVALID_POINTER);
    State &s = state();
    SimCamera::Settings settings;
    bool powered = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        powered = item->unit->powered;
        settings = s.settings;
    }
    if (!powered)
        return call.done(EDS_ERR_COMM_DISCONNECTED);
    {
        // Rendering happens outside the state mutex so that other SDK calls can go on; the unit's
        // renderMutex keeps two threads from filling the same item.
        std::lock_guard<std::mutex> lock(item->unit->renderMutex);
        if (item->data.empty())
            item->data = renderCapture(item->shot, settings);
    }
    std::memset(info, 0, sizeof *info);
    info->size = item->data.size();
    std::snprintf(info->szFileName, sizeof info->szFileName, "%s", item->name.c_str());
    return call.done(EDS_ERR_OK);
}

// Creates the file, or empties an existing one, as soon as the stream is made. The disposition is
// noted in the journal but does not change how the file is opened. The file is closed when the
// stream object is destroyed.
EdsError EdsCreateFileStream(const char *path, EdsUInt32 disposition, EdsUInt32,
                             EdsStreamRef *stream)
{
    Call call("EdsCreateFileStream", disposition);
    SIM_INJECT(call);
    if (!path || !stream)
        return call.done(EDS_ERR_INVALID_POINTER);
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return call.done(EDS_ERR_FILE_OPEN_ERROR);
    auto object = std::make_shared<StreamObject>();
    object->file = file;
    *stream = addObject(object);
    return call.done(EDS_ERR_OK);
}

// Registers the function EdsDownload calls after each chunk; null turns progress reports off.
EdsError EdsSetProgressCallback(EdsBaseRef ref, EdsProgressCallback callback, EdsUInt32,
                                void *context)
{
    Call call("EdsSetProgressCallback");
    SIM_INJECT(call);
    auto stream = lookup<StreamObject>(ref);
    if (!stream)
        return call.done(EDS_ERR_INVALID_HANDLE);
    std::lock_guard<std::mutex> lock(state().mutex);
    stream->progress = callback;
    stream->progressContext = context;
    state().journal.push_back({Clock::now(), "EdsSetProgressCallback", EDS_ERR_OK, 0});
    return EDS_ERR_OK;
}

namespace {

// The exit code of a program stopped at a fault point (core/faultpoint.h).
constexpr int kFaultPointExitCode = 86;

// BOOTH_FAULT_POINT=camera-download-midway stops the program half way through writing a
// downloaded file, as a kill would.
bool stopMidDownloadArmed()
{
    // Read from the environment once; later changes of the variable have no effect.
    static const bool armed = [] {
        const char *point = std::getenv("BOOTH_FAULT_POINT");
        return point && std::string(point) == "camera-download-midway";
    }();
    return armed;
}

} // namespace

// Copies an item into a stream in up to ten chunks, checking power before each. Any exit after the
// first chunk leaves what was already written in the stream. The client's size limits the
// transfer, and a size of 0 succeeds without writing.
EdsError EdsDownload(EdsDirectoryItemRef ref, EdsUInt64 size, EdsStreamRef streamRef)
{
    Call call("EdsDownload");
    SIM_INJECT(call);
    auto item = lookup<ItemObject>(ref);
    auto stream = lookup<StreamObject>(streamRef);
    if (!item || !stream)
        return call.done(EDS_ERR_INVALID_HANDLE);
    State &s = state();
    int transferMs = 0;
    EdsError code = EDS_ERR_OK;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (s.downloadsToHold > 0) {
            --s.downloadsToHold;
            // Tickets make the order of release match the order of arrival. With tickets 1 and 2
            // waiting, one release raises releasedTickets to 1 and frees the first, while the
            // second wakes, finds 1 < 2 and waits on.
            const uint64_t ticket = ++s.heldTickets;
            ++s.downloadsHeld;
            s.downloadReleased.wait(lock, [&s, ticket] { return s.releasedTickets >= ticket; });
            --s.downloadsHeld;
        }
        // Checked after the hold, so a camera switched off or an item cancelled while the download
        // was waiting is still noticed.
        if (!item->unit->powered)
            code = EDS_ERR_COMM_DISCONNECTED;
        else if (item->cancelled)
            code = EDS_ERR_OPERATION_CANCELLED;
        transferMs = s.settings.transferMs;
    }
    if (code != EDS_ERR_OK)
        return call.done(code);
    if (item->data.empty())
        return call.done(EDS_ERR_OBJECT_NOTREADY);
    const size_t total = std::min<size_t>(item->data.size(), size);
    constexpr int kChunks = 10;
    // Rounded up so that ten chunks are enough: 95 bytes give chunks of 10, nine full ones and a
    // last one of 5. Five bytes give five chunks of 1.
    const size_t chunk = std::max<size_t>(1, (total + kChunks - 1) / kChunks);
    size_t written = 0;
    while (written < total) {
        // Spreads the transfer time over the chunks. The division is on whole numbers, so a
        // transferMs below 10 adds no delay.
        if (transferMs > 0)
            std::this_thread::sleep_for(milliseconds(transferMs / kChunks));
        bool powered = false;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            powered = item->unit->powered;
        }
        if (!powered)
            return call.done(EDS_ERR_COMM_DISCONNECTED);
        const size_t n = std::min(chunk, total - written);
        if (stream->file) {
            if (std::fwrite(item->data.data() + written, 1, n, stream->file) != n)
                return call.done(EDS_ERR_FILE_WRITE_ERROR);
        } else {
            stream->memory.insert(stream->memory.end(), item->data.begin() + written,
                                  item->data.begin() + written + n);
        }
        written += n;
        stream->position = written;
        stream->length = std::max(stream->length, written);
        // With 95 bytes this fires after the fifth chunk, at 50 written. The second size test
        // keeps it from firing once the file is complete.
        if (stream->file && written * 2 >= total && written < total && stopMidDownloadArmed()) {
            // Test hook: the program is stopped as a kill would, half the file on disk.
            std::fflush(stream->file);
            std::fprintf(stderr, "fault point reached: camera-download-midway\n");
            // _Exit runs no destructors or exit handlers and need not flush open files, hence the
            // explicit flush before it.
            std::_Exit(kFaultPointExitCode);
        }
        // Called without the state mutex, so the callback may use the SDK. It reports a whole
        // percentage, 10 after the first 10 of 95 bytes and 100 at the end; setting cancel stops
        // the transfer with the current chunk already written.
        if (stream->progress) {
            EdsBool cancel = 0;
            stream->progress(static_cast<EdsUInt32>(written * 100 / total), stream->progressContext,
                             &cancel);
            if (cancel)
                return call.done(EDS_ERR_OPERATION_CANCELLED);
        }
    }
    // Flushed before success is reported, so the file can be read by its path while the stream is
    // still open.
    if (stream->file)
        std::fflush(stream->file);
    return call.done(EDS_ERR_OK);
}

EdsError EdsDownloadComplete(EdsDirectoryItemRef ref)
{
    Call call("EdsDownloadComplete");
    SIM_INJECT(call);
    auto item = lookup<ItemObject>(ref);
    if (!item)
        return call.done(EDS_ERR_INVALID_HANDLE);
    std::lock_guard<std::mutex> lock(state().mutex);
    const EdsError code = item->unit->powered ? EDS_ERR_OK : EDS_ERR_COMM_DISCONNECTED;
    if (code == EDS_ERR_OK)
        item->completed = true;
    state().journal.push_back({Clock::now(), "EdsDownloadComplete", code, 0});
    return code;
}

// Marks the item so that a later or still held EdsDownload ends as cancelled. A transfer already
// copying chunks does not look at the mark; it is stopped through the progress callback.
EdsError EdsDownloadCancel(EdsDirectoryItemRef ref)
{
    Call call("EdsDownloadCancel");
    SIM_INJECT(call);
    auto item = lookup<ItemObject>(ref);
    if (!item)
        return call.done(EDS_ERR_INVALID_HANDLE);
    std::lock_guard<std::mutex> lock(state().mutex);
    item->cancelled = true;
    state().journal.push_back({Clock::now(), "EdsDownloadCancel", EDS_ERR_OK, 0});
    return EDS_ERR_OK;
}

// The size is just a hint for reserving memory, capped at 64 MiB. The stream starts empty and
// grows as data is written.
EdsError EdsCreateMemoryStream(EdsUInt64 size, EdsStreamRef *stream)
{
    Call call("EdsCreateMemoryStream", static_cast<uint32_t>(size));
    SIM_INJECT(call);
    if (!stream)
        return call.done(EDS_ERR_INVALID_POINTER);
    auto object = std::make_shared<StreamObject>();
    object->memory.reserve(static_cast<size_t>(std::min<EdsUInt64>(size, 64u << 20)));
    *stream = addObject(object);
    return call.done(EDS_ERR_OK);
}

EdsError EdsCreateEvfImageRef(EdsStreamRef streamRef, EdsEvfImageRef *image)
{
    Call call("EdsCreateEvfImageRef");
    SIM_INJECT(call);
    if (!image)
        return call.done(EDS_ERR_INVALID_POINTER);
    auto stream = lookup<StreamObject>(streamRef);
    if (!stream)
        return call.done(EDS_ERR_INVALID_HANDLE);
    auto object = std::make_shared<EvfImageObject>();
    object->stream = stream;
    *image = addObject(object);
    return call.done(EDS_ERR_OK);
}

// Serves one live frame in stages: check the state and claim a time slot under the mutex, wait
// unlocked, number the frame, then draw it and copy it into the image's stream.
EdsError EdsDownloadEvfImage(EdsCameraRef ref, EdsEvfImageRef imageRef)
{
    Call call("EdsDownloadEvfImage");
    SIM_INJECT(call);
    auto camera = lookup<CameraObject>(ref);
    auto image = lookup<EvfImageObject>(imageRef);
    if (!camera || !image)
        return call.done(EDS_ERR_INVALID_HANDLE);
    State &s = state();
    const std::shared_ptr<Unit> unit = camera->unit;
    Clock::time_point due;
    SimCamera::Settings settings;
    EdsError code = EDS_ERR_OK;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        code = unitState(*unit, true);
        if (code == EDS_ERR_OK
            && !(unit->values[kEdsPropID_Evf_Mode] == 1
                 && (unit->values[kEdsPropID_Evf_OutputDevice] & kEdsEvfOutputDevice_PC)))
            code = EDS_ERR_OBJECT_NOTREADY;
        // Each request during warm-up uses up one count: a setting of 3 gives three "not ready"
        // answers and then a frame.
        if (code == EDS_ERR_OK && unit->warmup > 0) {
            --unit->warmup;
            code = EDS_ERR_OBJECT_NOTREADY;
        }
        if (code == EDS_ERR_OK) {
            due = unit->nextFrameDue;
            const auto now = Clock::now();
            // Claims the slot under the mutex, so two callers get different times. With an
            // interval of 33 and a slot at 100, a request at 90 moves the next slot to 133. A
            // request as late as 250 moves it to 283, so a slow reader gets no burst of missed
            // frames.
            unit->nextFrameDue = std::max(due, now) + milliseconds(s.settings.frameIntervalMs);
            settings = s.settings;
        }
    }
    if (code != EDS_ERR_OK)
        return call.done(code);
    // Block until the frame is due, noticing a camera that goes away meanwhile.
    while (Clock::now() < due) {
        // Naps of at most 5 ms keep the power check below frequent. If the due time passes between
        // the two clock readings the duration is negative and the sleep returns at once.
        std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(), milliseconds(5)));
        bool powered = false;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            powered = unit->powered;
        }
        if (!powered)
            return call.done(EDS_ERR_COMM_DISCONNECTED);
    }
    bool bad = false;
    SimCamera::BadFrame badKind = SimCamera::BadFrame::Empty;
    uint64_t frame = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.badFrames.empty()) {
            bad = true;
            badKind = s.badFrames.front();
            s.badFrames.pop_front();
        }
        // Spoiled frames are numbered as well, so they leave a gap in the counter visible on the
        // good ones.
        frame = ++unit->frames;
    }
    StreamObject &stream = *image->stream;
    // Held to the end, because jpeg refers to the renderer's own buffer until it has been copied.
    // done() then takes the state mutex while this one is held, so taking them in the opposite
    // order elsewhere could deadlock.
    std::lock_guard<std::mutex> renderLock(unit->renderMutex);
    // The renderer is built for the first frame and again when configured dimensions differ from
    // its own; otherwise the painted background is reused.
    if (!unit->renderer || settings.frameWidth != unit->renderer->width()
        || settings.frameHeight != unit->renderer->height())
        unit->renderer = std::make_unique<LiveRenderer>(settings.frameWidth, settings.frameHeight);
    const std::vector<uint8_t> &jpeg = unit->renderer->render(frame);
    size_t count = jpeg.size();
    const uint8_t *bytes = jpeg.data();
    std::vector<uint8_t> garbage;
    if (bad) {
        if (badKind == SimCamera::BadFrame::Empty) {
            count = 0;
        } else if (badKind == SimCamera::BadFrame::Truncated) {
            count = std::min<size_t>(count, 64);
        } else {
            garbage.assign(std::min<size_t>(count, 4096), 0x5A);
            bytes = garbage.data();
            count = garbage.size();
        }
    }
    // The frame replaces what the stream held after the current position.
    const size_t end = stream.position + count;
    // Grows but never shrinks. After a rewind, a 28000-byte frame following one of 30000 leaves
    // the buffer at 30000 and sets length to 28000. Without the rewind the new frame would be
    // appended. Growing may move the buffer, so pointers from EdsGetPointer hold only until the
    // next download.
    if (stream.memory.size() < end)
        stream.memory.resize(end);
    if (count)
        std::memcpy(stream.memory.data() + stream.position, bytes, count);
    stream.position = end;
    stream.length = end;
    return call.done(EDS_ERR_OK);
}

// Moves the position of a memory stream, counted from the beginning; file streams and other
// origins are refused. An offset past the end is cut to the length: 500 in a stream of 300 gives
// 300. Seeking to 0 before each live frame makes it overwrite the previous one.
EdsError EdsSeek(EdsStreamRef ref, EdsInt64 offset, EdsUInt32 origin)
{
    auto stream = lookup<StreamObject>(ref);
    if (!stream)
        return EDS_ERR_INVALID_HANDLE;
    if (origin != kEdsSeek_Begin || offset < 0 || stream->file)
        return EDS_ERR_INVALID_PARAMETER;
    const auto length = static_cast<EdsInt64>(stream->length);
    stream->position = static_cast<size_t>(std::min<EdsInt64>(offset, length));
    return EDS_ERR_OK;
}

// Hands out the stream's own memory without copying, or null when it is empty, which includes file
// streams. The pointer stays valid while the stream exists and its buffer does not grow.
EdsError EdsGetPointer(EdsStreamRef ref, void **pointer)
{
    auto stream = lookup<StreamObject>(ref);
    if (!stream)
        return EDS_ERR_INVALID_HANDLE;
    if (!pointer)
        return EDS_ERR_INVALID_POINTER;
    *pointer = stream->memory.empty() ? nullptr : stream->memory.data();
    return EDS_ERR_OK;
}

// The position after a live frame is the end of that frame, not its start.
EdsError EdsGetPosition(EdsStreamRef ref, EdsUInt64 *position)
{
    auto stream = lookup<StreamObject>(ref);
    if (!stream)
        return EDS_ERR_INVALID_HANDLE;
    if (!position)
        return EDS_ERR_INVALID_POINTER;
    *position = stream->position;
    return EDS_ERR_OK;
}

// Reports the bytes that count as content, which can be fewer than the buffer behind EdsGetPointer
// holds; bytes beyond it are left over from an earlier, longer frame.
EdsError EdsGetLength(EdsStreamRef ref, EdsUInt64 *length)
{
    auto stream = lookup<StreamObject>(ref);
    if (!stream)
        return EDS_ERR_INVALID_HANDLE;
    if (!length)
        return EDS_ERR_INVALID_POINTER;
    *length = stream->length;
    return EDS_ERR_OK;
}
