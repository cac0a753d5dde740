// Capture and download through the facade against the simulated camera.

#include "cameradevice.h"
#include "camerafacade.h"
#include "capturecontroller.h"
#include "filedownloader.h"
#include "icameracallback.h"
#include "logcapture.h"
#include "minitest.h"
#include "simtestutil.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace CameraApp;
using namespace simtest;
namespace fs = std::filesystem;

namespace {

struct CallbackRecorder : ICameraCallback
{
    std::mutex mutex;
    std::vector<std::string> events;
    // Release numbers: of each shutter fired, each saved file (with its path), each error.
    std::vector<uint32_t> firedShots;
    std::vector<std::pair<uint32_t, std::string>> savedShots;
    std::vector<uint32_t> failedShots;

    void add(const std::string &event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    bool has(const std::string &prefix)
    {
        for (const std::string &e : snapshot())
            if (e.rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    void onConnected(const std::string &name) override { add("connected " + name); }
    void onDisconnected() override { add("disconnected"); }
    void onPropertyChanged(uint32_t id, uint32_t value) override
    {
        add("property " + std::to_string(id) + " " + std::to_string(value));
    }
    void onPropertyDescChanged(uint32_t id, const PropertyDescriptor &d) override
    {
        add("desc " + std::to_string(id) + " " + std::to_string(d.values.size()));
    }
    void onShutterFired(uint32_t shot) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            firedShots.push_back(shot);
        }
        add("shutter");
    }
    void onDownloadProgress(const std::string &name, uint32_t percent) override
    {
        add("progress " + name + " " + std::to_string(percent));
    }
    void onImageSaved(const SavedImage &image) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            savedShots.emplace_back(image.shot, image.path);
        }
        add("saved " + image.path);
    }
    void onCaptureError(uint32_t code, const std::string &text, uint32_t shot) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            failedShots.push_back(shot);
        }
        add("capture error " + std::to_string(code) + " " + text);
    }
    void onLiveViewFrame(const unsigned char *, size_t) override {}
    void onLiveViewStateChanged(bool) override {}
    void onError(const std::string &) override {}
    void setLastErrorText(const std::string &text) override { add("error text " + text); }
};

struct Fixture
{
    explicit Fixture(SimCamera::Settings settings = fastSettings())
    {
        SimCamera::configure(settings);
        folder = fs::current_path() / "shots";
        fs::remove_all(folder);
        facade.dispatcher().addListener(&facade);
        facade.setCallbackTarget(&recorder);
        facade.setSaveFolder(folder.string());
    }
    ~Fixture()
    {
        facade.shutdown();
        SimCamera::configure(fastSettings());
    }

    Result connect()
    {
        EdsCameraListRef list = nullptr;
        EdsGetCameraList(&list);
        CameraInfo info;
        EdsGetChildAtIndex(list, 0, &info.cameraRef);
        EdsRelease(list);
        const Result result = facade.connect(info, SaveToHost);
        EdsRelease(info.cameraRef);
        return result;
    }

    std::string savedPath()
    {
        for (const std::string &e : recorder.snapshot())
            if (e.rfind("saved ", 0) == 0)
                return e.substr(6);
        return {};
    }

    SleepRecorder sleeps;
    LogCapture logs;
    fs::path folder;
    CameraFacade facade;
    CallbackRecorder recorder;
};

size_t fileCount(const fs::path &folder)
{
    std::error_code error;
    size_t n = 0;
    for (auto it = fs::directory_iterator(folder, error); it != fs::directory_iterator(); ++it)
        ++n;
    return n;
}

std::string g_programPath; // this test program, for its child runs

// Child mode: connects to the simulated camera with `folder` as the save folder and takes one
// picture; the armed fault point stops it half way through the download.
int downloadChild(const std::string &folder)
{
    SimCamera::Settings settings = fastSettings();
    settings.captureWidth = 1600;
    settings.captureHeight = 1200;
    SimCamera::configure(settings);
    CameraFacade facade;
    facade.dispatcher().addListener(&facade);
    facade.setSaveFolder(folder);
    EdsCameraListRef list = nullptr;
    EdsGetCameraList(&list);
    CameraInfo info;
    EdsGetChildAtIndex(list, 0, &info.cameraRef);
    EdsRelease(list);
    if (!facade.connect(info, SaveToHost).ok())
        return 2;
    EdsRelease(info.cameraRef);
    if (!facade.captureController()->takePicture().ok())
        return 3;
    std::this_thread::sleep_for(std::chrono::seconds(30));
    return 4; // the fault point was not reached
}

// Runs this program as a download child stopped at the fault point; its exit code.
int runStoppedDownloadChild(const fs::path &folder)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("BOOTH_FAULT_POINT", "camera-download-midway", 1);
        execl(g_programPath.c_str(), g_programPath.c_str(), "--download-child",
              folder.string().c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); it != fs::directory_iterator(); ++it)
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string joined(const std::vector<std::string> &names)
{
    std::string text;
    for (const std::string &name : names)
        text += (text.empty() ? "" : ",") + name;
    return text;
}

} // namespace

// The program is stopped half way through a download: no cut picture is left under a picture's
// name, and when the folder is next taken into use what the stop left is removed (an empty
// picture an earlier version reserved included), while whole pictures stay.
TEST_CASE(stopMidDownloadLeavesNoCutPicture)
{
    const fs::path folder = fs::current_path() / "stopped";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        std::ofstream(folder / "KEEP.JPG") << "a whole picture";
        std::ofstream(folder / "IMG_0009.JPG"); // an empty reservation of an earlier version
        std::ofstream(folder / "notes.txt");    // not a camera file: never touched
    }
    CHECK_EQ(runStoppedDownloadChild(folder), 86);
    ROW(joined(namesIn(folder)));
    CHECK(!fs::exists(folder / "IMG_0001.JPG"));
    CHECK(fs::exists(folder / "IMG_0001.JPG.downloading")); // stopped inside the download
    CHECK(fs::file_size(folder / "IMG_0001.JPG.downloading") > 0);

    // The next start takes the folder into use.
    Fixture f;
    f.folder = folder;
    f.facade.setSaveFolder(folder.string());
    CHECK(f.connect().ok());
    ROW(joined(namesIn(folder)));
    CHECK_EQ(joined(namesIn(folder)), std::string("KEEP.JPG,notes.txt"));
    CHECK(f.facade.captureController()->takePicture().ok());
    CHECK(waitFor([&] { return !f.savedPath().empty(); }));
    CHECK_EQ(f.savedPath(), (folder / "IMG_0001.JPG").string());
    CHECK(fs::file_size(folder / "IMG_0001.JPG") > 1000);
    CHECK_EQ(joined(namesIn(folder)), std::string("IMG_0001.JPG,KEEP.JPG,notes.txt"));
}

// While a download hangs in the camera library, no empty picture stands under its name; when
// it goes on, the picture arrives whole and nothing else is left.
TEST_CASE(hungDownloadLeavesNoEmptyPicture)
{
    Fixture f;
    CHECK(f.connect().ok());
    SimCamera::hangNext("EdsDownload", 1500);
    CHECK(f.facade.captureController()->takePicture().ok());
    CHECK(waitFor([&] { return f.recorder.has("progress IMG_0001.JPG 0"); }));
    CHECK(waitFor([&] { return fs::exists(f.folder / "IMG_0001.JPG.downloading"); }));
    CHECK(!fs::exists(f.folder / "IMG_0001.JPG"));
    // A folder taken into use again leaves a running download alone.
    CHECK_EQ(FileDownloader::removeInterruptedDownloads(f.folder.string() + "/"), 0);
    CHECK(waitFor([&] { return !f.savedPath().empty(); }));
    CHECK(fs::file_size(f.folder / "IMG_0001.JPG") > 1000);
    CHECK_EQ(joined(namesIn(f.folder)), std::string("IMG_0001.JPG"));
}

TEST_CASE(safeFileNames)
{
    struct Row
    {
        const char *name;
        const char *camera;
        const char *stored;
    };
    const Row rows[] = {
        {"plain", "IMG_0001.JPG", "IMG_0001.JPG"},
        {"parent", "../x.jpg", "x.jpg"},
        {"deep parent", "../../etc/passwd", "passwd"},
        {"absolute", "/tmp/evil.jpg", "evil.jpg"},
        {"windows absolute", "C:\\Windows\\evil.jpg", "evil.jpg"},
        {"drive relative", "C:evil.jpg", "evil.jpg"},
        {"dots only", "..", "image.jpg"},
        {"empty", "", "image.jpg"},
        {"trailing slash", "folder/", "image.jpg"},
        {"control characters", "a\nb\tc.jpg", "abc.jpg"},
    };
    for (const Row &row : rows) {
        ROW(row.name);
        CHECK_EQ(FileDownloader::safeFileName(row.camera), std::string(row.stored));
    }
}

TEST_CASE(captureDownloadsIntoFolderWithEventsInOrder)
{
    Fixture f;
    CHECK(f.connect().ok());
    CHECK(f.recorder.has("connected " + SimCamera::settings().productName));
    std::shared_ptr<CaptureController> capture = f.facade.captureController();
    CHECK(capture);
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([&] { return !f.savedPath().empty(); }));
    const std::vector<std::string> events = f.recorder.snapshot();
    // shutter fired, then 0 % with the camera's name, then saved with the full local path
    std::vector<std::string> relevant;
    for (const std::string &e : events)
        if (e.rfind("shutter", 0) == 0 || e.rfind("progress", 0) == 0 || e.rfind("saved", 0) == 0)
            relevant.push_back(e);
    CHECK_EQ(relevant.size(), size_t(3));
    CHECK_EQ(relevant[0], std::string("shutter"));
    CHECK_EQ(relevant[1], std::string("progress IMG_0001.JPG 0"));
    const std::string expected = (f.folder / "IMG_0001.JPG").string();
    CHECK_EQ(f.savedPath(), expected);
    CHECK(fs::file_size(expected) > 1000);
    CHECK(f.logs.has("[CommandQueue::exec] [PressShutter(action=3)] priority=0 attempt=1"));
    CHECK(waitFor([&] {
        return f.logs.has("[CommandQueue::exec] [FileDownload] priority=0 attempt=1");
    }));
    CHECK_EQ(capture->lastDownload().localPath, expected);
    // All SDK references are handed back once the connection is gone.
    capture.reset();
    f.facade.shutdown();
    waitFor([] { return SimCamera::liveObjects() == 0; }, 1000);
    CHECK_EQ(SimCamera::liveObjectSummary(), std::string());
}

TEST_CASE(hostileAndDuplicateNamesStayInsideFolder)
{
    Fixture f;
    CHECK(f.connect().ok());
    // An existing file of the same name is kept; the download takes a free name.
    fs::create_directories(f.folder);
    {
        std::ofstream(f.folder / "IMG_0001.JPG") << "keep me";
    }
    const char *names[] = {"", "../x.jpg", "/tmp/quorlenta-evil.jpg"};
    std::shared_ptr<CaptureController> capture = f.facade.captureController();
    for (const char *name : names) {
        ROW(name);
        if (*name)
            SimCamera::setNextFileName(name);
        const size_t before = fileCount(f.folder);
        CHECK(capture->takePictureNoAF().ok());
        CHECK(waitFor([&] {
            return fileCount(f.folder) == before + 1 && capture->lastDownload().localPath.size() > 0
                   && f.recorder.snapshot().back().rfind("saved", 0) == 0;
        }));
        {
            std::lock_guard<std::mutex> lock(f.recorder.mutex);
            f.recorder.events.clear();
        }
    }
    ROW("");
    std::ifstream kept(f.folder / "IMG_0001.JPG");
    std::string text;
    std::getline(kept, text);
    CHECK_EQ(text, std::string("keep me"));
    CHECK(fs::exists(f.folder / "IMG_0001_1.JPG"));
    CHECK(fs::exists(f.folder / "x.jpg"));
    CHECK(fs::exists(f.folder / "quorlenta-evil.jpg"));
    CHECK(!fs::exists(f.folder.parent_path() / "x.jpg"));
    CHECK(!fs::exists("/tmp/quorlenta-evil.jpg"));
}

TEST_CASE(captureErrorAndFailedPress)
{
    Fixture f;
    CHECK(f.connect().ok());
    std::shared_ptr<CaptureController> capture = f.facade.captureController();
    SimCamera::failNextCapture(EDS_ERR_TAKE_PICTURE_AF_NG);
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([&] { return f.recorder.has("capture error"); }));
    CHECK(f.recorder.has("capture error 36097 AF failed"));
    CHECK_EQ(SimCamera::shotsTaken(0), 0);

    // A failed full press sends no release and fires nothing.
    const int presses = SimCamera::callCount("EdsSendCommand");
    SimCamera::failNext("EdsSendCommand", EDS_ERR_INVALID_PARAMETER);
    const Result failed = capture->takePicture();
    CHECK_EQ(failed.code, uint32_t(EDS_ERR_INVALID_PARAMETER));
    CHECK_EQ(failed.message,
             std::string("PressShutter failed with ErrorCode 0x00000060: Invalid parameter"));
    CHECK_EQ(SimCamera::callCount("EdsSendCommand"), presses + 1);
    CHECK_EQ(std::count(f.recorder.events.begin(), f.recorder.events.end(), "shutter"), 1L);

    // With automatic download off the transfer is cancelled and the item handed back.
    capture->setAutoDownload(false);
    CHECK(capture->takePictureNoAF().ok());
    CHECK(waitFor([&] { return f.logs.has("Auto-download is DISABLED, cancelling transfer"); }));
    // The line is logged before the cancel is called.
    CHECK(waitFor([&] { return SimCamera::callCount("EdsDownloadCancel") >= 1; }));
    CHECK_EQ(SimCamera::callCount("EdsDownloadCancel"), 1);
    CHECK(!f.recorder.has("progress"));
}

TEST_CASE(eachFileNamesItsRelease)
{
    Fixture f;
    CHECK(f.connect().ok());
    std::shared_ptr<CaptureController> capture = f.facade.captureController();
    auto savedCount = [&f] {
        std::lock_guard<std::mutex> lock(f.recorder.mutex);
        return f.recorder.savedShots.size();
    };
    // The first file is held past the command queue's 3 s limit, so the second release's file
    // comes first: each still names the release it came from.
    SimCamera::holdDownloads(1);
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([] { return SimCamera::heldDownloads() == 1; }));
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([&] { return savedCount() == 1; }, 30000));
    SimCamera::releaseHeldDownload();
    CHECK(waitFor([&] { return savedCount() == 2; }, 30000));
    {
        std::lock_guard<std::mutex> lock(f.recorder.mutex);
        CHECK(f.recorder.firedShots == (std::vector<uint32_t>{1, 2}));
        CHECK_EQ(f.recorder.savedShots[0].first, 2u);
        CHECK_EQ(f.recorder.savedShots[0].second, (f.folder / "IMG_0002.JPG").string());
        CHECK_EQ(f.recorder.savedShots[1].first, 1u);
        CHECK_EQ(f.recorder.savedShots[1].second, (f.folder / "IMG_0001.JPG").string());
    }

    // A release the camera refuses names itself in the error and takes no later file's
    // number: the next file is the next release's.
    SimCamera::failNextCapture(EDS_ERR_TAKE_PICTURE_AF_NG);
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([&] { return f.recorder.has("capture error"); }));
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([&] { return savedCount() == 3; }, 30000));
    std::lock_guard<std::mutex> lock(f.recorder.mutex);
    CHECK(f.recorder.failedShots == (std::vector<uint32_t>{3}));
    CHECK_EQ(f.recorder.savedShots[2].first, 4u);
}

// The camera's own button releases while a release of ours waits behind a slow download: its
// file comes first and takes no number of ours, and ours still gets its own.
TEST_CASE(buttonReleaseTakesNoNumberOfOurs)
{
    Fixture f;
    CHECK(f.connect().ok());
    std::shared_ptr<CaptureController> capture = f.facade.captureController();
    auto savedCount = [&f] {
        std::lock_guard<std::mutex> lock(f.recorder.mutex);
        return f.recorder.savedShots.size();
    };
    // Our first file is held: the camera's command line is busy with it for up to 3 s.
    SimCamera::holdDownloads(1);
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([] { return SimCamera::heldDownloads() == 1; }, 30000));
    std::thread ours([&capture] { capture->takePicture(); });
    // The camera's own button, pressed on the body while our press waits its turn.
    EdsCameraListRef list = nullptr;
    EdsGetCameraList(&list);
    EdsCameraRef button = nullptr;
    EdsGetChildAtIndex(list, 0, &button);
    EdsRelease(list);
    CHECK_EQ(EdsSendCommand(button, kEdsCameraCommand_PressShutterButton, 3), EDS_ERR_OK);
    CHECK_EQ(EdsSendCommand(button, kEdsCameraCommand_PressShutterButton, 0), EDS_ERR_OK);
    EdsRelease(button);
    CHECK(waitFor([&f] { return f.recorder.has("saved " + (f.folder / "IMG_0002.JPG").string()); },
                  30000));
    ours.join();
    SimCamera::releaseHeldDownload();
    CHECK(waitFor([&] { return savedCount() == 3; }, 30000));
    std::lock_guard<std::mutex> lock(f.recorder.mutex);
    CHECK(f.recorder.firedShots == (std::vector<uint32_t>{1, 2}));
    std::map<std::string, uint32_t> shotOf;
    for (const auto &saved : f.recorder.savedShots)
        shotOf[fs::path(saved.second).filename().string()] = saved.first;
    CHECK_EQ(shotOf["IMG_0001.JPG"], 1u);
    CHECK_EQ(shotOf["IMG_0002.JPG"], 0u); // the button's: no release of ours
    CHECK_EQ(shotOf["IMG_0003.JPG"], 2u);
}

// A release whose transfer never comes and that raised no error: once the caller gives it up,
// the next file is the next release's, not counted as the one before it.
TEST_CASE(abandonedReleaseTakesNoLaterFile)
{
    Fixture f;
    CHECK(f.connect().ok());
    std::shared_ptr<CaptureController> capture = f.facade.captureController();
    auto savedCount = [&f] {
        std::lock_guard<std::mutex> lock(f.recorder.mutex);
        return f.recorder.savedShots.size();
    };
    // Saved on the card only: the camera asks for no transfer.
    SimCamera::changeProperty(0, kEdsPropID_SaveTo, kEdsSaveTo_Camera);
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([] { return SimCamera::shotsTaken(0) == 1; }, 30000));
    SimCamera::changeProperty(0, kEdsPropID_SaveTo, kEdsSaveTo_Host);
    capture->abandonShot(1);
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([&] { return savedCount() == 1; }, 30000));
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([&] { return savedCount() == 2; }, 30000));
    std::lock_guard<std::mutex> lock(f.recorder.mutex);
    CHECK(f.recorder.firedShots == (std::vector<uint32_t>{1, 2, 3}));
    CHECK_EQ(f.recorder.savedShots[0].first, 2u);
    CHECK_EQ(f.recorder.savedShots[1].first, 3u);
}

// A press the camera refuses gives its number back: the next file is the next release's. An
// autofocus failure names the release that failed, not an older one whose file is still on
// its way.
TEST_CASE(refusedAndFailedReleasesKeepNoNumber)
{
    SimCamera::Settings settings = fastSettings();
    settings.captureDelayMs = 1500; // the first file is still on its way when the second fails
    Fixture f(settings);
    CHECK(f.connect().ok());
    std::shared_ptr<CaptureController> capture = f.facade.captureController();
    auto savedCount = [&f] {
        std::lock_guard<std::mutex> lock(f.recorder.mutex);
        return f.recorder.savedShots.size();
    };
    SimCamera::failNext("EdsSendCommand", EDS_ERR_INVALID_PARAMETER);
    CHECK(!capture->takePicture().ok());
    CHECK(capture->takePicture().ok());
    SimCamera::failNextCapture(EDS_ERR_TAKE_PICTURE_AF_NG);
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([&] { return f.recorder.has("capture error"); }, 30000));
    CHECK(waitFor([&] { return savedCount() == 1; }, 30000));
    CHECK(capture->takePicture().ok());
    CHECK(waitFor([&] { return savedCount() == 2; }, 30000));
    std::lock_guard<std::mutex> lock(f.recorder.mutex);
    CHECK(f.recorder.firedShots == (std::vector<uint32_t>{2, 3, 4}));
    CHECK(f.recorder.failedShots == (std::vector<uint32_t>{3}));
    CHECK_EQ(f.recorder.savedShots[0].first, 2u);
    CHECK_EQ(f.recorder.savedShots[1].first, 4u);
}

TEST_CASE(powerOffDuringDownload)
{
    SimCamera::Settings settings = fastSettings();
    settings.transferMs = 1500;
    Fixture f(settings);
    CHECK(f.connect().ok());
    CHECK(f.facade.captureController()->takePicture().ok());
    CHECK(waitFor([&] { return f.recorder.has("progress IMG_0001.JPG 0"); }));
    SimCamera::powerOff(0);
    CHECK(waitFor([&] { return f.logs.has("[FileDownload] priority=0 attempt=1"); }));
    CHECK(f.logs.has("Download FAILED: EdsDownload failed with ErrorCode 0x000000C1"));
    CHECK(waitFor([&] { return f.recorder.has("disconnected"); }));
    CHECK(f.recorder.has("error text Camera is shutting down"));
    CHECK(waitFor([&] { return !f.facade.device(); }));
    CHECK(f.savedPath().empty());
    CHECK(!fs::exists(f.folder / "IMG_0001.JPG")); // no truncated picture left behind
    CHECK(waitFor([] { return SimCamera::liveObjects() == 0; }));
}

TEST_CASE(failedConnectLeavesNothing)
{
    Fixture f;
    SimCamera::failNext("EdsOpenSession", EDS_ERR_DEVICE_NOT_FOUND);
    const Result result = f.connect();
    CHECK_EQ(result.code, uint32_t(EDS_ERR_DEVICE_NOT_FOUND));
    CHECK(!f.facade.device());
    CHECK(!f.facade.captureController());
    CHECK(!f.facade.liveViewController());
    CHECK(SimCamera::liveObjects() == 0);
}

int main(int argc, char **argv)
{
    g_programPath = fs::canonical("/proc/self/exe").string();
    if (argc == 3 && std::strcmp(argv[1], "--download-child") == 0)
        return downloadChild(argv[2]);
    return minitest::runAll(argc, argv);
}
