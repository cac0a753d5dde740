#include "filedownloader.h"

#include "cameraevents.h"
#include "cameralog.h"
#include "eventdispatcher.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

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

} // namespace

FileDownloader::FileDownloader(EventDispatcher *dispatcher)
    : m_dispatcher(dispatcher)
{
}

void FileDownloader::setSaveFolder(const std::string &folder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_saveFolder = folder;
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

std::string FileDownloader::reserveFreePath(const std::string &folder,
                                            const std::string &name) const
{
    const size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string suffix = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (int n = 0; n < 10000; ++n) {
        const std::string candidate = folder
                                      + (n == 0 ? name : stem + "_" + std::to_string(n) + suffix);
        // Exclusive creation reserves the name, so two downloads never pick the same one.
        if (FILE *file = std::fopen(candidate.c_str(), "wx")) {
            std::fclose(file);
            return candidate;
        }
        std::error_code error;
        if (!std::filesystem::exists(candidate, error))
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
    file.localPath = reserveFreePath(folder, safeName);
    logInfo("FILE INFO: name='" + cameraName + "' size=" + std::to_string(info.size) + " bytes");
    logDebug("Will save to: '" + file.localPath + "'");

    if (const EventDispatcher::Guard guard(m_dispatcher); guard.get())
        guard.get()->dispatchDownloadProgressEvent(DownloadProgressEvent(cameraName, 0, false,
                                                                         false));

    logInfo("[Download Step 1] Creating file stream...");
    EdsStreamRef stream = nullptr;
    code = EdsCreateFileStream(file.localPath.c_str(), kEdsFileCreateDisposition_CreateAlways,
                               kEdsAccess_ReadWrite, &stream);
    if (code != EDS_ERR_OK) {
        failLine("EdsCreateFileStream", code);
        EdsDownloadCancel(item);
        EdsRelease(item);
        std::error_code error;
        std::filesystem::remove(file.localPath, error); // the empty reserved file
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
        std::filesystem::remove(file.localPath, error);
        return makeError(code, "EdsDownload");
    }
    logInfo("SUCCESS - file downloaded to local stream");
    logInfo("[Download Step 3] Signaling download complete to camera...");
    code = EdsDownloadComplete(item);
    if (code != EDS_ERR_OK) {
        failLine("EdsDownloadComplete", code);
        EdsRelease(stream);
        EdsRelease(item);
        return makeError(code, "EdsDownloadComplete");
    }
    logInfo("SUCCESS - camera notified");
    EdsRelease(stream);
    EdsRelease(item);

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
