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
class FileDownloader
{
public:
    explicit FileDownloader(EventDispatcher *dispatcher);

    void setSaveFolder(const std::string &folder);
    std::string saveFolder() const;
    void setProgressCallback(std::function<void(uint32_t)> callback);

    // Takes over the item reference: it is released whatever the outcome.
    Result download(EdsDirectoryItemRef item, DownloadedFile &file);

    // The plain file name a camera-supplied name is stored under (no folders, no "..").
    static std::string safeFileName(const std::string &cameraName);

private:
    static EdsError progressThunk(EdsUInt32 percent, void *context, EdsBool *cancel);
    std::string reserveFreePath(const std::string &folder, const std::string &name) const;

    EventDispatcher *m_dispatcher;
    mutable std::mutex m_mutex; // guards the folder and the callbacks
    std::string m_saveFolder = "./image/";
    std::function<void(uint32_t)> m_progressCallback;
    std::function<void(uint32_t)> m_activeProgressCallback;
};

} // namespace CameraApp
