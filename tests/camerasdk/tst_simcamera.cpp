// The simulated camera's own contract: what the camera library relies on.

#include "minitest.h"
#include "simtestutil.h"

#include <cstring>
#include <mutex>

using namespace simtest;

namespace {

// Log shared by the event handlers below. A test passes its address as the handler context, the
// handlers append one text line per event from whichever thread delivers it, and the test waits on
// size() before it looks at events or thread. The object must therefore outlive the session its
// handlers are installed on.
struct Recorded
{
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<EdsBaseRef> refs;
    // Thread of the latest add(), which lets a test tell delivery by a background thread from
    // delivery inside its own EdsGetEvent call.
    std::thread::id thread;

    void add(const std::string &text)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(text);
        thread = std::this_thread::get_id();
    }
    size_t size()
    {
        // Taking the lock here also makes the lines counted visible to the polling thread, so a
        // test may index events up to the size it has seen.
        std::lock_guard<std::mutex> lock(mutex);
        return events.size();
    }
};

// The handler owns the reference it is given and has to release it even though only the event
// number is logged; a kept reference would stop the liveObjects() == 0 checks from passing.
EdsError onObject(EdsObjectEvent event, EdsBaseRef ref, void *context)
{
    auto *recorded = static_cast<Recorded *>(context);
    recorded->add("object " + std::to_string(event));
    EdsRelease(ref);
    return EDS_ERR_OK;
}

// Logs the event number and its data in decimal, so the expected strings in the tests are decimal
// too: 0x305 with 0x8D01 reads "state 773 36097".
EdsError onState(EdsStateEvent event, EdsUInt32 data, void *context)
{
    static_cast<Recorded *>(context)->add("state " + std::to_string(event) + " "
                                          + std::to_string(data));
    return EDS_ERR_OK;
}

EdsError onProperty(EdsPropertyEvent event, EdsPropertyID id, EdsUInt32 param, void *context)
{
    static_cast<Recorded *>(context)->add("property " + std::to_string(event) + " "
                                          + std::to_string(id) + " " + std::to_string(param));
    return EDS_ERR_OK;
}

// Returns the allowed values of a property, or an empty vector when the descriptor cannot be read,
// so callers check the size before using front().
std::vector<EdsInt32> descriptorValues(EdsCameraRef camera, EdsPropertyID id)
{
    EdsPropertyDesc desc{};
    if (EdsGetPropertyDesc(camera, id, &desc) != EDS_ERR_OK)
        return {};
    // numElements can exceed what the record holds, so the end is capped at the array's capacity:
    // a count of 200 still copies only 128 values. The two pointers select the vector's range
    // constructor.
    return {desc.propDesc, desc.propDesc + std::min(desc.numElements, kEdsMaxPropertyValues)};
}

// Passes exactly four bytes, the size of an EdsUInt32; the size argument is part of the call's
// contract, and a read with the wrong size is refused in sessionRules.
EdsError setUInt(EdsCameraRef camera, EdsPropertyID id, EdsUInt32 value)
{
    return EdsSetPropertyData(camera, id, 0, sizeof value, &value);
}

// Fetches one live-view frame through a fresh stream and image. The result of the download goes to
// *code, and the returned bytes are empty if nothing was written, so callers check both.
std::vector<uint8_t> downloadFrame(EdsCameraRef camera, EdsError *code)
{
    EdsStreamRef stream = nullptr;
    // 2 << 20 is 2,097,152 bytes, the initial buffer size of the stream.
    EdsCreateMemoryStream(2 << 20, &stream);
    EdsEvfImageRef image = nullptr;
    EdsCreateEvfImageRef(stream, &image);
    *code = EdsDownloadEvfImage(camera, image);
    std::vector<uint8_t> bytes;
    void *pointer = nullptr;
    EdsUInt64 position = 0;
    EdsGetPointer(stream, &pointer);
    // The position after the download serves as the frame length, because the buffer itself is
    // larger than the frame.
    EdsGetPosition(stream, &position);
    if (pointer && position)
        bytes.assign(static_cast<uint8_t *>(pointer), static_cast<uint8_t *>(pointer) + position);
    // The bytes were copied out above since the pointer belongs to the stream and must not be used
    // after its release. Both references are given back on every path, including a failed
    // download.
    EdsRelease(image);
    EdsRelease(stream);
    return bytes;
}

// Width and height from the frame header of a baseline JPEG, or 0x0.
std::pair<int, int> jpegSize(const std::vector<uint8_t> &jpeg)
{
    // Starts after the two-byte start marker and takes the first FF C0 pair. From there the height
    // is at offsets 5 and 6 and the width at 7 and 8, high byte first: 04 00 gives 1024, and 02 A8
    // gives 2 * 256 + 168 = 680. The bound i + 8 keeps the last read inside the data, also for an
    // empty vector.
    for (size_t i = 2; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
            return {jpeg[i + 7] << 8 | jpeg[i + 8], jpeg[i + 5] << 8 | jpeg[i + 6]};
    return {0, 0};
}

// The transfer requests a camera raises, collected as they come (other object events are
// released at once). Cleared on each install.
std::vector<EdsBaseRef> transfers;
// Guards transfers, which the event handler fills on the delivering thread while the test polls
// transferCount().
std::mutex transfersMutex;

void collectTransfers(EdsCameraRef camera)
{
    std::lock_guard<std::mutex> lock(transfersMutex);
    // Only forgets the old references and does not release them, so each test must have released
    // its own before the next install.
    transfers.clear();
    // The SDK takes a plain function pointer, so the lambda cannot capture anything; this is why
    // the list and its mutex live at namespace scope.
    EdsSetObjectEventHandler(
        camera, kEdsObjectEvent_All,
        [](EdsObjectEvent event, EdsBaseRef ref, void *) -> EdsError {
            std::lock_guard<std::mutex> lock(transfersMutex);
            // Transfer requests stay referenced for the test to query and download, and the test
            // releases them. Any other object is released here because nobody else will see it.
            if (event == kEdsObjectEvent_DirItemRequestTransfer)
                transfers.push_back(ref);
            else
                EdsRelease(ref);
            return EDS_ERR_OK;
        },
        nullptr);
}

size_t transferCount()
{
    std::lock_guard<std::mutex> lock(transfersMutex);
    return transfers.size();
}

} // namespace

// Checks that calls needing a session are refused before EdsOpenSession, that a second open is
// refused, and that reads validate both the property id and the size.
TEST_CASE(sessionRules)
{
    SimCamera::configure(fastSettings());
    EdsCameraRef camera = firstCamera();
    CHECK(camera);
    EdsUInt32 value = 0;
    struct Row
    {
        const char *name;
        EdsError code;
    };
    // The calls run here, in order, while the array is being built. It has to stay before
    // EdsOpenSession, and the loop below only compares the stored codes.
    const Row rows[] = {
        {"property read", EdsGetPropertyData(camera, kEdsPropID_ISOSpeed, 0, 4, &value)},
        {"property write", setUInt(camera, kEdsPropID_ISOSpeed, 0x48)},
        {"command", EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 3)},
        {"status command", EdsSendStatusCommand(camera, kEdsCameraStatusCommand_UILock, 0)},
        {"close", EdsCloseSession(camera)},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        CHECK_EQ(row.code, EDS_ERR_SESSION_NOT_OPEN);
    }
    // Clears the row label so that later failures are not reported under the last row's name.
    ROW("");
    CHECK_EQ(EdsOpenSession(camera), EDS_ERR_OK);
    CHECK_EQ(EdsOpenSession(camera), EDS_ERR_SESSION_ALREADY_OPEN);
    CHECK_EQ(EdsGetPropertyData(camera, kEdsPropID_ISOSpeed, 0, 4, &value), EDS_ERR_OK);
    CHECK_EQ(value, 0x48u);
    // Unknown ids and wrong sizes are refused, never answered with garbage.
    CHECK_EQ(EdsGetPropertyData(camera, 0x9999, 0, 4, &value), EDS_ERR_PROPERTIES_UNAVAILABLE);
    CHECK_EQ(EdsGetPropertyData(camera, kEdsPropID_ISOSpeed, 0, 8, &value),
             EDS_ERR_PROPERTIES_MISMATCH);
    char name[256] = {};
    CHECK_EQ(EdsGetPropertyData(camera, kEdsPropID_ProductName, 0, 256, name), EDS_ERR_OK);
    CHECK_EQ(std::string(name), SimCamera::settings().productName);
    CHECK_EQ(EdsCloseSession(camera), EDS_ERR_OK);
    EdsRelease(camera);
    CHECK_EQ(SimCamera::liveObjects(), 0);
}

TEST_CASE(descriptorsOrderedBrighterLast)
{
    SimCamera::configure(fastSettings());
    EdsCameraRef camera = firstCamera();
    CHECK_EQ(EdsOpenSession(camera), EDS_ERR_OK);
    const auto iso = descriptorValues(camera, kEdsPropID_ISOSpeed);
    const auto tv = descriptorValues(camera, kEdsPropID_Tv);
    const auto ev = descriptorValues(camera, kEdsPropID_ExposureCompensation);
    CHECK(iso.size() > 3 && tv.size() > 3 && ev.size() > 3);
    CHECK(std::is_sorted(iso.begin(), iso.end()));                         // ISO ascending
    CHECK(std::is_sorted(tv.begin(), tv.end(), std::greater<EdsInt32>())); // fastest first
    CHECK(std::is_sorted(ev.begin(), ev.end()));                           // lowest first
    CHECK_EQ(ev.front(), -24);
    // A descriptor longer than the record reports its real count but fills only 128 values.
    std::vector<EdsInt32> many(200);
    // Each value equals its index, so propDesc[127] == 127 below proves that the last of the 128
    // slots holds the right element.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<EdsInt32>(i);
    SimCamera::setDescriptor(0, kEdsPropID_ISOSpeed, many);
    EdsPropertyDesc desc{};
    CHECK_EQ(EdsGetPropertyDesc(camera, kEdsPropID_ISOSpeed, &desc), EDS_ERR_OK);
    CHECK_EQ(desc.numElements, 200);
    CHECK_EQ(desc.propDesc[127], 127);
    EdsCloseSession(camera);
    EdsRelease(camera);
}

TEST_CASE(captureEventsArriveInOrderWithoutPump)
{
    SimCamera::configure(fastSettings());
    Recorded recorded;
    EdsCameraRef camera = firstCamera();
    EdsOpenSession(camera);
    // The handlers keep the address of the local recorder; the session is closed and the camera
    // released before it goes out of scope.
    EdsSetObjectEventHandler(camera, kEdsObjectEvent_All, onObject, &recorded);
    EdsSetCameraStateEventHandler(camera, kEdsStateEvent_All, onState, &recorded);
    // The shots must go to the host for the camera to raise a transfer request, the second event
    // expected below.
    CHECK_EQ(setUInt(camera, kEdsPropID_SaveTo, kEdsSaveTo_Host), EDS_ERR_OK);
    CHECK_EQ(EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 3), EDS_ERR_OK);
    // The press with 3 is followed by 0 to let the button go, so each pair of commands makes one
    // shot.
    CHECK_EQ(EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 0), EDS_ERR_OK);
    // Nobody pumps: the fallback thread delivers, item-created before the transfer request.
    CHECK(waitFor([&] { return recorded.size() >= 2; }));
    // The numbers are event codes in decimal: 516 is 0x204, the created item, and 520 is 0x208,
    // the transfer request.
    CHECK_EQ(recorded.events[0], std::string("object 516"));
    CHECK_EQ(recorded.events[1], std::string("object 520"));
    CHECK(recorded.thread != std::this_thread::get_id());
    CHECK_EQ(SimCamera::shotsTaken(0), 1);

    // A capture error arrives as the state event carrying the code, and no file.
    SimCamera::failNextCapture(EDS_ERR_TAKE_PICTURE_AF_NG);
    EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 3);
    EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 0);
    CHECK(waitFor([&] { return recorded.size() >= 3; }));
    CHECK_EQ(recorded.events[2], std::string("state 773 36097"));
    // Still 1: the failed capture does not count as a shot.
    CHECK_EQ(SimCamera::shotsTaken(0), 1);
    EdsCloseSession(camera);
    EdsRelease(camera);
    // Polls instead of checking once, because a handler logs its event before it returns; the
    // count can be reached while the delivering thread is still busy in the handler.
    CHECK(waitFor([] { return SimCamera::liveObjects() == 0; }));
}

TEST_CASE(pumpDeliversOnCallingThread)
{
    SimCamera::Settings settings = fastSettings();
    // A minute is far beyond the length of this test, so the event can only arrive through
    // EdsGetEvent.
    settings.fallbackDeliveryMs = 60000;
    SimCamera::configure(settings);
    Recorded recorded;
    EdsCameraRef camera = firstCamera();
    EdsOpenSession(camera);
    EdsSetPropertyEventHandler(camera, kEdsPropertyEvent_All, onProperty, &recorded);
    SimCamera::changeProperty(0, kEdsPropID_ISOSpeed, 0x58);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    CHECK_EQ(recorded.size(), size_t(0)); // not pumped and the fallback is far away
    EdsGetEvent();
    // No waiting is needed: EdsGetEvent runs the handler before it returns.
    CHECK_EQ(recorded.size(), size_t(1));
    // The parts are the event 0x101, the ISO property 0x402 and the new value 0x58, all in
    // decimal.
    CHECK_EQ(recorded.events[0], std::string("property 257 1026 88"));
    CHECK(recorded.thread == std::this_thread::get_id());
    EdsCloseSession(camera);
    EdsRelease(camera);
}

// Follows live view through its stages: refused while off, not ready for the two warm-up frames,
// then paced good frames, and finally injected bad ones.
TEST_CASE(liveViewFramesArePacedAndWarmUp)
{
    SimCamera::Settings settings = fastSettings();
    settings.frameWidth = 1024;
    settings.frameHeight = 680;
    settings.frameIntervalMs = 33;
    settings.warmupFrames = 2;
    SimCamera::configure(settings);
    EdsCameraRef camera = firstCamera();
    EdsOpenSession(camera);
    EdsError code = 0;
    downloadFrame(camera, &code);
    CHECK_EQ(code, EDS_ERR_OBJECT_NOTREADY); // live view not enabled
    setUInt(camera, kEdsPropID_Evf_Mode, 1);
    // Live view needs this output setting as well as the mode; the warm-up count of 2 is then used
    // up by the next two downloads.
    setUInt(camera, kEdsPropID_Evf_OutputDevice, kEdsEvfOutputDevice_PC);
    downloadFrame(camera, &code);
    CHECK_EQ(code, EDS_ERR_OBJECT_NOTREADY); // warming up
    downloadFrame(camera, &code);
    CHECK_EQ(code, EDS_ERR_OBJECT_NOTREADY);

    // Timing starts after the warm-up, so only the six good frames are measured.
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint8_t> previous;
    for (int i = 0; i < 6; ++i) {
        const std::vector<uint8_t> frame = downloadFrame(camera, &code);
        CHECK_EQ(code, EDS_ERR_OK);
        CHECK(frame.size() > 1000);
        CHECK(frame[0] == 0xFF && frame[1] == 0xD8);
        CHECK(frame[frame.size() - 2] == 0xFF && frame[frame.size() - 1] == 0xD9);
        CHECK(jpegSize(frame) == std::make_pair(1024, 680));
        // On the first pass previous is empty, so the comparison says something only from the
        // second frame on.
        CHECK(frame != previous); // the counter changes every frame
        previous = frame;
    }
    // Six frames at one per 33 ms: the downloads blocked for at least five intervals.
    CHECK(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(5 * 33));
    // The three downloads answered with not-ready are not counted as served.
    CHECK_EQ(SimCamera::framesServed(0), uint64_t(6));

    struct Row
    {
        const char *name;
        SimCamera::BadFrame kind;
        // Upper limit for the size of the damaged frame, not its exact size.
        size_t maxSize;
        bool jpegStart;
    };
    const Row rows[] = {{"empty", SimCamera::BadFrame::Empty, 0, false},
                        {"truncated", SimCamera::BadFrame::Truncated, 64, true},
                        {"not a jpeg", SimCamera::BadFrame::NotJpeg, 4096, false}};
    for (const Row &row : rows) {
        ROW(row.name);
        SimCamera::badFrames(row.kind, 1);
        const std::vector<uint8_t> frame = downloadFrame(camera, &code);
        // A bad frame still reports success, so code that uses frames has to inspect the bytes and
        // cannot rely on the return code.
        CHECK_EQ(code, EDS_ERR_OK);
        CHECK(frame.size() <= row.maxSize);
        // The size test comes first and stops the evaluation for an empty frame, which has no
        // bytes to index.
        CHECK_EQ(frame.size() >= 2 && frame[0] == 0xFF && frame[1] == 0xD8, row.jpegStart);
    }
    EdsCloseSession(camera);
    EdsRelease(camera);
    CHECK_EQ(SimCamera::liveObjects(), 0);
}

TEST_CASE(faultInjectionAndJournal)
{
    SimCamera::configure(fastSettings());
    EdsCameraRef camera = firstCamera();
    SimCamera::failNext("EdsOpenSession", EDS_ERR_COMM_PORT_IS_IN_USE, 2);
    CHECK_EQ(EdsOpenSession(camera), EDS_ERR_COMM_PORT_IS_IN_USE);
    CHECK_EQ(EdsOpenSession(camera), EDS_ERR_COMM_PORT_IS_IN_USE);
    CHECK_EQ(EdsOpenSession(camera), EDS_ERR_OK);
    // Failed calls are counted too: two injected failures and one success make 3.
    CHECK_EQ(SimCamera::callCount("EdsOpenSession"), 3);

    SimCamera::hangNext("EdsSendStatusCommand", 120);
    const auto start = std::chrono::steady_clock::now();
    // A hang only delays the call. It then does its work and returns its normal code, which is why
    // the UI lock is set below.
    CHECK_EQ(EdsSendStatusCommand(camera, kEdsCameraStatusCommand_UILock, 0), EDS_ERR_OK);
    CHECK(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(120));
    CHECK(SimCamera::isUiLocked(0));
    // Taken before the session is closed so that the status command is still the last entry.
    const auto entries = SimCamera::journal();
    CHECK_EQ(entries.back().call, std::string("EdsSendStatusCommand"));
    CHECK_EQ(entries.back().code, EDS_ERR_OK);
    EdsCloseSession(camera);
    EdsRelease(camera);
}

// The program's way to make calls hang: "call:ms[:count]" items; malformed ones are skipped.
TEST_CASE(hangsFromEnvironment)
{
    // Only the first item is complete. "bad" has no time, "EdsCloseSession:x" has no number for
    // it, and ":5" names no call, so one hang remains.
    setenv("BOOTH_SIMCAM_HANG", "EdsOpenSession:150:2,bad,EdsCloseSession:x,:5", 1);
    const SimCamera::Settings settings = SimCamera::Settings::fromEnvironment();
    unsetenv("BOOTH_SIMCAM_HANG");
    CHECK_EQ(settings.hangs.size(), size_t(1));
    SimCamera::Settings fast = fastSettings();
    // Moves just the parsed hangs into the fast settings, so nothing else read from the
    // environment affects the timing below.
    fast.hangs = settings.hangs;
    SimCamera::configure(fast);
    EdsCameraRef camera = firstCamera();
    for (int call = 1; call <= 3; ++call) {
        ROW(std::to_string(call));
        const auto start = std::chrono::steady_clock::now();
        EdsOpenSession(camera);
        EdsCloseSession(camera);
        const bool hung = std::chrono::steady_clock::now() - start
                          >= std::chrono::milliseconds(150);
        // The count of 2 covers the first two opens; the third must finish, together with its
        // close, in less than 150 ms.
        CHECK_EQ(hung, call <= 2);
    }
    ROW("");
    EdsRelease(camera);
    SimCamera::configure(fastSettings());
}

TEST_CASE(powerOffAndOn)
{
    SimCamera::configure(fastSettings());
    Recorded recorded;
    EdsCameraRef camera = firstCamera();
    EdsOpenSession(camera);
    EdsSetCameraStateEventHandler(camera, kEdsStateEvent_All, onState, &recorded);
    SimCamera::powerOff(0);
    CHECK(waitFor([&] { return recorded.size() >= 1; }));
    CHECK_EQ(recorded.events[0], std::string("state 769 0"));
    EdsUInt32 value = 0;
    CHECK_EQ(EdsGetPropertyData(camera, kEdsPropID_ISOSpeed, 0, 4, &value),
             EDS_ERR_COMM_DISCONNECTED);
    EdsCameraListRef list = nullptr;
    // Starts at a value other than 0, so the check passes only if the call really wrote the count.
    EdsUInt32 count = 9;
    EdsGetCameraList(&list);
    EdsGetChildCount(list, &count);
    CHECK_EQ(count, 0u);
    EdsRelease(list);

    // Static so that the captureless handler can reach it, and reset on the next line because a
    // static keeps its value between runs.
    static std::atomic<int> added{0};
    added = 0;
    EdsSetCameraAddedHandler(
        [](void *) -> EdsError {
            ++added;
            return EDS_ERR_OK;
        },
        nullptr);
    SimCamera::powerOn(0);
    CHECK(waitFor([] { return added.load() == 1; }));
    // Removes the process-wide handler so that cameras added in later tests do not reach this
    // counter.
    EdsSetCameraAddedHandler(nullptr, nullptr);
    // The power cut ended the old session: opening succeeds instead of reporting that one is
    // already open.
    CHECK_EQ(EdsOpenSession(camera), EDS_ERR_OK); // the old reference reaches it again
    EdsCloseSession(camera);
    EdsRelease(camera);
    CHECK_EQ(SimCamera::liveObjects(), 0);
}

// Walks one shot through the whole host transfer: request, item info, file stream with progress,
// download, and completion. It then compares the file on disk with the announced size.
TEST_CASE(captureFileDownloadsWithProgress)
{
    SimCamera::configure(fastSettings());
    EdsCameraRef camera = firstCamera();
    EdsOpenSession(camera);
    setUInt(camera, kEdsPropID_SaveTo, kEdsSaveTo_Host);
    collectTransfers(camera);
    EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 0x10003);
    EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 0);
    CHECK(waitFor([] { return transferCount() == 1; }));
    EdsDirectoryItemInfo info{};
    CHECK_EQ(EdsGetDirectoryItemInfo(transfers[0], &info), EDS_ERR_OK);
    CHECK_EQ(std::string(info.szFileName), std::string("IMG_0001.JPG"));
    CHECK(info.size > 1000);
    EdsStreamRef stream = nullptr;
    CHECK_EQ(EdsCreateFileStream("shot.jpg", kEdsFileCreateDisposition_CreateAlways,
                                 kEdsAccess_ReadWrite, &stream),
             EDS_ERR_OK);
    // Static for the same reason as the counter in powerOffAndOn: the progress callback is a plain
    // function pointer without captures.
    static std::vector<EdsUInt32> progress;
    progress.clear();
    EdsSetProgressCallback(
        stream,
        [](EdsUInt32 percent, void *, EdsBool *cancel) -> EdsError {
            progress.push_back(percent);
            *cancel = 0;
            return EDS_ERR_OK;
        },
        kEdsProgressOption_Periodically, nullptr);
    CHECK_EQ(EdsDownload(transfers[0], info.size, stream), EDS_ERR_OK);
    CHECK_EQ(EdsDownloadComplete(transfers[0]), EDS_ERR_OK);
    // The stream is released before the file is opened for reading, so that everything written has
    // reached it when its size is measured.
    EdsRelease(stream);
    EdsRelease(transfers[0]);
    CHECK(!progress.empty() && progress.back() == 100u);
    CHECK(std::is_sorted(progress.begin(), progress.end()));
    FILE *file = std::fopen("shot.jpg", "rb");
    CHECK(file);
    std::fseek(file, 0, SEEK_END);
    CHECK_EQ(static_cast<EdsUInt64>(std::ftell(file)), info.size);
    std::fclose(file);
    EdsCloseSession(camera);
    EdsRelease(camera);
    CHECK_EQ(SimCamera::liveObjects(), 0);
}

// The camera can deliver given files as its shots (a photograph's bytes for a benchmark): in
// turn, and a drawn picture when a file cannot be read.
TEST_CASE(captureFilesDeliveredInTurn)
{
    const std::vector<std::pair<std::string, size_t>> files{{"first.bin", 3000},
                                                            {"second.bin", 5000}};
    for (const auto &[name, size] : files) {
        FILE *file = std::fopen(name.c_str(), "wb");
        CHECK(file);
        // The contents are just a repeated letter, since the files are told apart by size alone:
        // 3000 or 5000 bytes.
        const std::string bytes(size, name[0]);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    for (const bool readable : {true, false}) {
        SimCamera::Settings settings = fastSettings();
        settings.captureFiles = {files[0].first, files[1].first};
        if (!readable)
            settings.captureFiles = {"missing.bin"};
        SimCamera::configure(settings);
        EdsCameraRef camera = firstCamera();
        EdsOpenSession(camera);
        setUInt(camera, kEdsPropID_SaveTo, kEdsSaveTo_Host);
        collectTransfers(camera);
        std::vector<EdsUInt64> sizes;
        // Three shots from two files show the wrap-around: 3000, 5000, then 3000 again.
        for (size_t shot = 1; shot <= 3; ++shot) {
            EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 0x10003);
            EdsSendCommand(camera, kEdsCameraCommand_PressShutterButton, 0);
            // Waits for each request before the next shot, so transfers[shot - 1] belongs to the
            // shot just taken.
            CHECK(waitFor([shot] { return transferCount() == shot; }));
            EdsDirectoryItemInfo info{};
            CHECK_EQ(EdsGetDirectoryItemInfo(transfers[shot - 1], &info), EDS_ERR_OK);
            sizes.push_back(info.size);
        }
        if (readable) {
            CHECK_EQ(sizes[0], EdsUInt64(3000));
            CHECK_EQ(sizes[1], EdsUInt64(5000));
            CHECK_EQ(sizes[2], EdsUInt64(3000));
        } else {
            // With only an unreadable file to deliver, the size must match neither test file and
            // be large enough for a drawn picture.
            for (EdsUInt64 size : sizes)
                CHECK(size > 1000 && size != 3000 && size != 5000);
        }
        // The shots are never downloaded, but their references still have to be released for the
        // object count to return to 0.
        for (EdsBaseRef ref : transfers)
            EdsRelease(ref);
        EdsCloseSession(camera);
        EdsRelease(camera);
        CHECK_EQ(SimCamera::liveObjects(), 0);
    }
}

int main(int argc, char **argv)
{
    return minitest::runAll(argc, argv);
}
