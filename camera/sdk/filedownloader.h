#pragma once

#include "camerasdk.h"
#include "result.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace CameraApp {

class EventDispatcher;

// The record of one download.
struct DownloadedFile
{
    std::string fileName; // the item's name on the camera
    std::string localPath;
    uint64_t size = 0;
    uint32_t shot = 0; // set by the caller: the shutter release the item came from
};

// Downloads one camera item into the save folder and reports its start and end as
// download-progress records. The camera's file name is reduced to a plain name inside the
// save folder, and an existing file is never replaced: a free name is picked instead.
//
// The picture is streamed into "<name>.downloading" (created exclusively, which also holds the
// name against other downloads) and renamed to its name once whole, so a kill, a failure or a
// download that hangs never leaves a cut or empty picture under a picture's name. The file is
// synced before the rename and the folder after it, so the picture is on the disk under its
// name before it is reported. While the download runs, the ".downloading" file carries an
// exclusive lock (released with the download or with its process), which tells any process's
// clean-up that it is still in use.
class FileDownloader
{
public:
    explicit FileDownloader(EventDispatcher *dispatcher);

    // A folder taken into use is first cleared of what a stopped program left in it
    // (removeInterruptedDownloads).
    void setSaveFolder(const std::string &folder);
    std::string saveFolder() const;
    void setProgressCallback(std::function<void(uint32_t)> callback);

    // Takes over the item reference: it is released whatever the outcome.
    Result download(EdsDirectoryItemRef item, DownloadedFile &file);

    // The plain file name a camera-supplied name is stored under (no folders, no "..").
    static std::string safeFileName(const std::string &cameraName);

    // The suffix of a picture still being downloaded.
    static constexpr const char *kPartSuffix = ".downloading";

    // Removes from `folder` what downloads cut off by a kill or a power cut left: unfinished
    // ".downloading" files and empty pictures (an earlier version reserved the name with an
    // empty file). Downloads still running, in this process or another, keep theirs. Returns
    // how many files went.
    static int removeInterruptedDownloads(const std::string &folder);

    // How a file or a folder is made durable (its data and, for a folder, its names reach the
    // disk); false when that failed. The default syncs it (fsync); tests put a recorder in its
    // place. An empty function restores the default.
    using SyncFunction = std::function<bool(const std::string &path)>;
    static void setSyncFunction(SyncFunction function);
    // The default: syncs the file or folder at `path`.
    static bool syncToDisk(const std::string &path);

private:
    static EdsError progressThunk(EdsUInt32 percent, void *context, EdsBool *cancel);
    // Picks a free picture name and creates its ".downloading" file exclusively, locked: *partFd
    // is the open file that holds the lock (-1 where no lock is held). *partPath is left empty
    // when that file cannot be created (the stream creation then reports it).
    std::string reserveFreePath(const std::string &folder, const std::string &name,
                                std::string *partPath, int *partFd) const;

    EventDispatcher *m_dispatcher;
    mutable std::mutex m_mutex; // guards the folder and the callbacks
    std::string m_saveFolder = "./image/";
    std::function<void(uint32_t)> m_progressCallback;
    std::function<void(uint32_t)> m_activeProgressCallback;
};

} // namespace CameraApp
