// The downloader's file handling against the simulated camera: what reaches the disk before a
// picture is reported, and which files a folder's clean-up may take while downloads run in other
// processes.

#include "camerafacade.h"
#include "capturecontroller.h"
#include "filedownloader.h"
#include "icameracallback.h"
#include "logcapture.h"
#include "minitest.h"
#include "simtestutil.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

using namespace CameraApp;
using namespace simtest;
namespace fs = std::filesystem;

namespace {

// Keeps the library's events, and anything a test adds, in the order they happened.
struct OrderedRecorder : ICameraCallback
{
    std::mutex mutex;
    std::vector<std::string> events;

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
    // The index of the first event starting with prefix, -1 when there is none.
    int indexOf(const std::string &prefix)
    {
        const std::vector<std::string> all = snapshot();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].rfind(prefix, 0) == 0)
                return int(i);
        return -1;
    }

    void onConnected(const std::string &) override {}
    void onDisconnected() override {}
    void onPropertyChanged(uint32_t, uint32_t) override {}
    void onPropertyDescChanged(uint32_t, const PropertyDescriptor &) override {}
    void onShutterFired(uint32_t) override {}
    void onDownloadProgress(const std::string &, uint32_t) override {}
    void onImageSaved(const SavedImage &image) override { add("saved " + image.path); }
    void onCaptureError(uint32_t, const std::string &text, uint32_t) override
    {
        add("capture error " + text);
    }
    void onLiveViewFrame(const unsigned char *, size_t) override {}
    void onLiveViewStateChanged(bool) override {}
    void onError(const std::string &) override {}
    void setLastErrorText(const std::string &) override {}
};

// A connection to the first simulated camera that saves into `folder`.
struct Connection
{
    explicit Connection(const fs::path &saveFolder)
        : folder(saveFolder)
    {
        facade.dispatcher().addListener(&facade);
        facade.setCallbackTarget(&recorder);
        facade.setSaveFolder(folder.string());
    }
    ~Connection() { facade.shutdown(); }

    bool connect()
    {
        EdsCameraListRef list = nullptr;
        EdsGetCameraList(&list);
        CameraInfo info;
        EdsGetChildAtIndex(list, 0, &info.cameraRef);
        EdsRelease(list);
        const Result result = facade.connect(info, SaveToHost);
        EdsRelease(info.cameraRef);
        return result.ok();
    }

    fs::path folder;
    CameraFacade facade;
    OrderedRecorder recorder;
};

std::string g_programPath; // this test program, for its child runs

// Child mode: downloads one picture into `folder` and holds the download, its ".downloading"
// file created, until a file named "release" appears there. Exits 0 once the whole picture
// is saved under its name.
int holdingChild(const std::string &folder)
{
    SimCamera::Settings settings = fastSettings();
    settings.captureWidth = 1600;
    settings.captureHeight = 1200;
    SimCamera::configure(settings);
    SimCamera::holdDownloads(1);
    Connection connection{fs::path(folder)};
    if (!connection.connect())
        return 2;
    if (!connection.facade.captureController()->takePicture().ok())
        return 3;
    if (!waitFor([] { return SimCamera::heldDownloads() == 1; }, 300000))
        return 4;
    if (!waitFor([&] { return fs::exists(fs::path(folder) / "release"); }, 300000))
        return 5;
    SimCamera::releaseHeldDownload();
    if (!waitFor([&] { return connection.recorder.indexOf("saved ") >= 0; }, 300000))
        return 6;
    return connection.recorder.indexOf("saved " + (fs::path(folder) / "IMG_0001.JPG").string()) >= 0
               ? 0
               : 7;
}

pid_t startHoldingChild(const fs::path &folder)
{
    const pid_t pid = fork();
    if (pid == 0) {
        execl(g_programPath.c_str(), g_programPath.c_str(), "--holding-child",
              folder.string().c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    return pid;
}

int exitCodeOf(pid_t pid)
{
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// Another process on the same folder runs a download while this one takes the folder into use:
// the clean-up leaves the running download's file alone, and the picture arrives whole. What a
// stopped process left is still removed (the kill test of the capture download shows it).
TEST_CASE(cleanUpSparesAnotherProcessDownload)
{
    const fs::path folder = fs::current_path() / "shared";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path part = folder / "IMG_0001.JPG.downloading";
    pid_t child = startHoldingChild(folder);
    CHECK(child > 0);
    struct EndChild
    {
        pid_t &pid;
        ~EndChild()
        {
            if (pid > 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    } endChild{child};
    CHECK(waitFor([&] { return fs::exists(part); }, 120000));

    LogCapture logs;
    CHECK_EQ(FileDownloader::removeInterruptedDownloads(folder.string() + "/"), 0);
    CHECK(fs::exists(part));
    CHECK(logs.has("Left alone, a running download holds it"));
    // A camera connect in this process takes the same folder into use as well.
    {
        SimCamera::configure(fastSettings());
        Connection connection(folder);
        CHECK(connection.connect());
    }
    CHECK(fs::exists(part));

    std::ofstream(folder / "release") << "go";
    const int exitCode = exitCodeOf(child);
    child = 0;
    CHECK_EQ(exitCode, 0);
    CHECK(fs::file_size(folder / "IMG_0001.JPG") > 1000);
    CHECK(!fs::exists(part));
}

// A picture is reported only once it is durable under its name: its bytes are synced while it
// is still the ".downloading" file, the folder is synced after the rename, and only then does
// the report go out.
TEST_CASE(pictureIsSyncedBeforeAndAfterItsRenameBeforeItIsReported)
{
    SimCamera::configure(fastSettings());
    const fs::path folder = fs::current_path() / "synced";
    fs::remove_all(folder);
    Connection connection(folder);
    const std::string picture = (folder / "IMG_0001.JPG").string();
    const std::string part = picture + FileDownloader::kPartSuffix;
    FileDownloader::setSyncFunction([&](const std::string &path) {
        const std::string state = std::string(fs::exists(part) ? "part" : "no part") + ", "
                                  + (fs::exists(picture) ? "picture" : "no picture");
        const bool isFolder = fs::is_directory(path)
                              && fs::equivalent(fs::path(path), fs::path(folder));
        const bool isPart = path == part;
        connection.recorder.add(std::string("sync ")
                                + (isFolder ? "folder"
                                   : isPart ? "part"
                                            : "other " + path)
                                + ": " + state);
        return FileDownloader::syncToDisk(path);
    });
    struct Restore
    {
        ~Restore() { FileDownloader::setSyncFunction({}); }
    } restore;

    CHECK(connection.connect());
    CHECK(connection.facade.captureController()->takePicture().ok());
    CHECK(waitFor([&] { return connection.recorder.indexOf("saved ") >= 0; }, 120000));
    std::string all;
    for (const std::string &event : connection.recorder.snapshot())
        all += event + "; ";
    ROW(all);
    const int partSynced = connection.recorder.indexOf("sync part: part, no picture");
    const int folderSynced = connection.recorder.indexOf("sync folder: no part, picture");
    const int reported = connection.recorder.indexOf("saved " + picture);
    CHECK(partSynced >= 0);
    CHECK(folderSynced > partSynced);
    CHECK(reported > folderSynced);
    CHECK_EQ(connection.recorder.indexOf("sync other"), -1);
    CHECK(fs::file_size(picture) > 1000);
}

int main(int argc, char **argv)
{
    g_programPath = fs::canonical("/proc/self/exe").string();
    if (argc == 3 && std::strcmp(argv[1], "--holding-child") == 0)
        return holdingChild(argv[2]);
    return minitest::runAll(argc, argv);
}
