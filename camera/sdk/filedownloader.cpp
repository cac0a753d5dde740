#include "filedownloader.h"

#include "cameraevents.h"
#include "cameralog.h"
#include "eventdispatcher.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace CameraApp {

namespace {

std::string hexPointer(const void *pointer)
{
    std::ostringstream text;
    text << std::hex << std::uppercase << reinterpret_cast<uintptr_t>(pointer);
    return text.str();
}

void failLine(const std::string &step, EdsError code)
{
    logError(step + " FAILED: 0x" + hex8(code) + " (" + errorToString(code) + ")");
}

// The ".downloading" files of the downloads running in this process (a hung one included),
// which the clean-up of a folder must leave alone.
std::mutex &inFlightMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::set<std::string> &inFlight()
{
    static std::set<std::string> paths;
    return paths;
}

// One spelling per file, so a folder named with or without a final separator, or relatively,
// still finds the running downloads' files.
std::string normalPath(const std::string &path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// Drops a ".downloading" file from the running downloads when the download ends, however, and
// closes the open file that holds its lock.
class InFlightEntry
{
public:
    InFlightEntry(const std::string &path, int lockFd)
        : m_path(path.empty() ? path : normalPath(path))
        , m_lockFd(lockFd)
    {
    }
    ~InFlightEntry()
    {
#ifndef _WIN32
        if (m_lockFd >= 0)
            ::close(m_lockFd);
#endif
        if (m_path.empty())
            return;
        std::lock_guard<std::mutex> lock(inFlightMutex());
        inFlight().erase(m_path);
    }
    InFlightEntry(const InFlightEntry &) = delete;
    InFlightEntry &operator=(const InFlightEntry &) = delete;

private:
    std::string m_path;
    int m_lockFd = -1;
};

std::mutex &syncMutex()
{
    static std::mutex mutex;
    return mutex;
}
FileDownloader::SyncFunction &syncFunction()
{
    static FileDownloader::SyncFunction function;
    return function;
}

// Makes the file or folder durable through the installed function (fsync by default).
bool syncPath(const std::string &path)
{
    FileDownloader::SyncFunction function;
    {
        std::lock_guard<std::mutex> lock(syncMutex());
        function = syncFunction();
    }
    return function ? function(path) : FileDownloader::syncToDisk(path);
}

#ifndef _WIN32
// Whether the open file `fd` is still the file named `path` (a clean-up may have removed the
// name, and another file may have taken it since).
bool isNamed(int fd, const std::string &path)
{
    struct stat opened = {};
    struct stat named = {};
    return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 && ::stat(path.c_str(), &named) == 0
           && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}
#endif

// The folder a picture is stored in, for its sync after the rename.
std::string folderOf(const std::string &path)
{
    const std::string parent = std::filesystem::path(path).parent_path().string();
    return parent.empty() ? std::string(".") : parent;
}

bool endsWith(const std::string &text, const std::string &suffix)
{
    return text.size() >= suffix.size()
           && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Names a camera gives its pictures and films; only these are taken for an empty reservation.
bool isCameraFileName(const std::string &name)
{
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string suffix = name.substr(dot + 1);
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::set<std::string> known = {"jpg",  "jpeg", "cr2", "cr3",  "crw", "heif",
                                                "heic", "hif",  "tif", "tiff", "mov", "mp4"};
    return known.count(suffix) > 0;
}

} // namespace

FileDownloader::FileDownloader(EventDispatcher *dispatcher)
    : m_dispatcher(dispatcher)
{
}

void FileDownloader::setSaveFolder(const std::string &folder)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_saveFolder = folder;
    }
    if (!folder.empty())
        removeInterruptedDownloads(folder);
}

int FileDownloader::removeInterruptedDownloads(const std::string &folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<fs::path> leftovers;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError))
            continue;
        const std::string name = it->path().filename().string();
        if (endsWith(name, kPartSuffix)
            || (isCameraFileName(name) && it->file_size(entryError) == 0 && !entryError))
            leftovers.push_back(it->path());
    }
    int removed = 0;
    std::lock_guard<std::mutex> lock(inFlightMutex());
    for (const fs::path &path : leftovers) {
        const std::string text = normalPath(path.string());
        // A running download's file, or the empty picture name it is about to take.
        if (inFlight().count(text) || inFlight().count(text + kPartSuffix))
            continue;
        std::error_code removeError;
#ifndef _WIN32
        // A download running in any process holds its file locked until it ends; the lock
        // taken here keeps one from starting on this file while it goes.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue; // gone meanwhile
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            logInfo("Left alone, a running download holds it: '" + text + "'");
            continue;
        }
        // Still the file seen, and still what a stop leaves: an unfinished download, or an
        // empty picture.
        struct stat opened = {};
        const bool leftover = isNamed(fd, path.string()) && ::fstat(fd, &opened) == 0
                              && (endsWith(text, kPartSuffix) || opened.st_size == 0);
        const bool gone = leftover && fs::remove(path, removeError);
        ::close(fd);
#else
        const bool gone = fs::remove(path, removeError);
#endif
        if (gone) {
            ++removed;
            logWarning("Removed what an interrupted download left: '" + text + "'");
        }
    }
    return removed;
}

void FileDownloader::setSyncFunction(SyncFunction function)
{
    std::lock_guard<std::mutex> lock(syncMutex());
    syncFunction() = std::move(function);
}

bool FileDownloader::syncToDisk(const std::string &path)
{
#ifndef _WIN32
    // A folder opens read-only as well; its sync makes the names in it durable.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#else
    (void)path;
    return true;
#endif
}

std::string FileDownloader::saveFolder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_saveFolder;
}

void FileDownloader::setProgressCallback(std::function<void(uint32_t)> callback)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_progressCallback = std::move(callback);
}

std::string FileDownloader::safeFileName(const std::string &cameraName)
{
    // Keep the last path element only; folders, drive letters and ".." never survive.
    const size_t cut = cameraName.find_last_of("/\\:");
    std::string name = cut == std::string::npos ? cameraName : cameraName.substr(cut + 1);
    std::string clean;
    for (char c : name)
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F)
            clean += c;
    while (!clean.empty() && (clean.back() == '.' || clean.back() == ' '))
        clean.pop_back();
    if (clean.empty() || clean.find_first_not_of('.') == std::string::npos)
        clean = "image.jpg";
    return clean;
}

std::string FileDownloader::reserveFreePath(const std::string &folder, const std::string &name,
                                            std::string *partPath, int *partFd) const
{
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string suffix = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    partPath->clear();
    *partFd = -1;
    int lostToCleanUp = 0;
    for (int n = 0; n < 10000; ++n) {
        const std::string candidate = folder
                                      + (n == 0 ? name : stem + "_" + std::to_string(n) + suffix);
        const std::string part = candidate + kPartSuffix;
        std::error_code error;
        if (std::filesystem::exists(candidate, error))
            continue;
            // Exclusive creation of the ".downloading" file holds the name, so two downloads never
            // pick the same one. A picture appears under a name only by the rename of its own
            // ".downloading" file, so once that file is ours the name is free unless another
            // download finished under it just before: then the next name is tried.
#ifndef _WIN32
        const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // Locked for the whole download. A clean-up (of another process too) that took the
            // new file before the lock did has removed it: the name is taken again.
            const bool held = ::flock(fd, LOCK_EX) == 0 && isNamed(fd, part);
            if (!held) {
                ::close(fd);
                if (++lostToCleanUp < 100)
                    --n;
                continue;
            }
            if (std::filesystem::exists(candidate, error)) {
                std::filesystem::remove(part, error);
                ::close(fd);
                continue;
            }
            *partPath = part;
            *partFd = fd;
            return candidate;
        }
#else
        if (FILE *file = std::fopen(part.c_str(), "wx")) {
            std::fclose(file);
            if (std::filesystem::exists(candidate, error)) {
                std::filesystem::remove(part, error);
                continue;
            }
            *partPath = part;
            return candidate;
        }
#endif
        if (!std::filesystem::exists(part, error))
            return candidate; // not creatable: let the SDK report the failure
    }
    return folder + name;
}

EdsError FileDownloader::progressThunk(EdsUInt32 percent, void *context, EdsBool *cancel)
{
    if (auto *self = static_cast<FileDownloader *>(context)) {
        std::function<void(uint32_t)> callback;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            callback = self->m_activeProgressCallback;
        }
        if (callback)
            callback(percent);
    }
    if (cancel)
        *cancel = 0;
    return EDS_ERR_OK;
}

Result FileDownloader::download(EdsDirectoryItemRef item, DownloadedFile &file)
{
    const std::string folder = saveFolder();
    logInfo("========== FileDownloader::download() START ==========");
    logDebug("dirItem=0x" + hexPointer(item) + " saveDir='" + folder + "'");

    EdsDirectoryItemInfo info{};
    EdsError code = EdsGetDirectoryItemInfo(item, &info);
    if (code != EDS_ERR_OK) {
        failLine("EdsGetDirectoryItemInfo", code);
        // The item is of no use any more; dropping our reference keeps nothing leaking.
        EdsRelease(item);
        return makeError(code, "EdsGetDirectoryItemInfo");
    }
    logDebug("EdsGetDirectoryItemInfo OK");
    info.szFileName[sizeof info.szFileName - 1] = '\0';
    const std::string cameraName = info.szFileName;
    const std::string safeName = safeFileName(cameraName);
    if (safeName != cameraName)
        logWarning("Camera file name '" + cameraName + "' stored as '" + safeName + "'");
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
    }
    file.fileName = cameraName;
    file.size = info.size;
    std::string partPath;
    int partFd = -1;
    {
        // Registered before it exists, so no clean-up of the folder takes it meanwhile.
        std::lock_guard<std::mutex> lock(inFlightMutex());
        file.localPath = reserveFreePath(folder, safeName, &partPath, &partFd);
        if (!partPath.empty())
            inFlight().insert(normalPath(partPath));
    }
    const InFlightEntry inFlightEntry(partPath, partFd);
    // Streamed into the ".downloading" file; the picture gets its name once whole.
    const std::string streamPath = partPath.empty() ? file.localPath + kPartSuffix : partPath;
    logInfo("FILE INFO: name='" + cameraName + "' size=" + std::to_string(info.size) + " bytes");
    logDebug("Will save to: '" + file.localPath + "'");

    if (const EventDispatcher::Guard guard(m_dispatcher); guard.get())
        guard.get()->dispatchDownloadProgressEvent(DownloadProgressEvent(cameraName, 0, false,
                                                                         false));

    logInfo("[Download Step 1] Creating file stream...");
    EdsStreamRef stream = nullptr;
    code = EdsCreateFileStream(streamPath.c_str(), kEdsFileCreateDisposition_CreateAlways,
                               kEdsAccess_ReadWrite, &stream);
    if (code != EDS_ERR_OK) {
        failLine("EdsCreateFileStream", code);
        EdsDownloadCancel(item);
        EdsRelease(item);
        if (!partPath.empty()) {
            std::error_code error;
            std::filesystem::remove(partPath, error); // the empty reservation
        }
        return makeError(code, "EdsCreateFileStream");
    }
    logInfo("SUCCESS - file stream created");
    bool withProgress = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_activeProgressCallback = m_progressCallback;
        withProgress = static_cast<bool>(m_activeProgressCallback);
    }
    if (withProgress)
        EdsSetProgressCallback(stream, &progressThunk, kEdsProgressOption_Periodically, this);

    logInfo("[Download Step 2] Downloading " + std::to_string(info.size) + " bytes...");
    code = EdsDownload(item, info.size, stream);
    if (code != EDS_ERR_OK) {
        failLine("EdsDownload", code);
        EdsRelease(stream);
        EdsDownloadCancel(item);
        EdsRelease(item);
        // A partial picture is not a picture: leave no truncated file behind.
        std::error_code error;
        std::filesystem::remove(streamPath, error);
        return makeError(code, "EdsDownload");
    }
    logInfo("SUCCESS - file downloaded to local stream");
    logInfo("[Download Step 3] Signaling download complete to camera...");
    const EdsError completeCode = EdsDownloadComplete(item);
    EdsRelease(stream); // closes the file
    EdsRelease(item);
    // The whole picture takes its name (the picture stays whole when only the camera's
    // acknowledgement failed, as it did before). Its bytes reach the disk before the rename
    // makes them the picture, so a power cut right after leaves the whole picture or none.
    if (!syncPath(streamPath))
        logWarning("Could not sync the downloaded picture to the disk: '" + streamPath + "'");
    std::error_code renameError;
    std::filesystem::rename(streamPath, file.localPath, renameError);
    if (renameError) {
        logError("Could not give the downloaded picture its name '" + file.localPath
                 + "': " + renameError.message());
        std::error_code error;
        std::filesystem::remove(streamPath, error);
        return makeError(EDS_ERR_FILE_WRITE_ERROR, "Download");
    }
    // The new name reaches the disk before the picture is reported: a power cut after the
    // report brings back the picture, never its ".downloading" file (which the next start's
    // clean-up would remove).
    if (!syncPath(folderOf(file.localPath)))
        logWarning("Could not sync the folder of the downloaded picture to the disk: '"
                   + folderOf(file.localPath) + "'");
    if (completeCode != EDS_ERR_OK) {
        failLine("EdsDownloadComplete", completeCode);
        return makeError(completeCode, "EdsDownloadComplete");
    }
    logInfo("SUCCESS - camera notified");

    // A download abandoned by the queue at its time limit may finish after the library has
    // been torn down at exit; it then reports to nobody.
    if (const EventDispatcher::Guard guard(m_dispatcher); guard.get()) {
        DownloadProgressEvent saved(file.localPath, 100, true, true);
        saved.shot = file.shot;
        guard.get()->dispatchDownloadProgressEvent(saved);
    }
    logInfo("========== Download COMPLETE: " + file.localPath + " ==========");
    return {};
}

} // namespace CameraApp
