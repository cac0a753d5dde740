/*
 * Stamps each message with time and level and fans it out to the sink, the debugger, standard
 * output and a file. log() does the fan-out; the other logging functions only build text and end
 * there, and makeError also hands its text back as a Result. Two pieces of state are shared by all
 * threads: the sink, swapped and loaded atomically, and the file settings, guarded by their own
 * mutex. That mutex stays held while a line is appended and while rotation renames files, so
 * threads of this process cannot interleave the two.
 */
#include "cameralog.h"

#include "platformshims.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <memory>
#include <mutex>

namespace CameraApp {

namespace {

// Never destroyed: threads abandoned inside the SDK may still log while the process exits.
// Held as a shared pointer swapped atomically, so replacing the sink (at start-up, and when
// the adapter goes away at exit) never races with a thread that is logging.
std::shared_ptr<const LogSink> &sinkSlot()
{
    // Created on first use, so code that logs during static initialisation also finds a valid
    // slot.
    static auto *slot = new std::shared_ptr<const LogSink>();
    return *slot;
}

const char *levelTag(int level)
{
    switch (level) {
    case LogDebug:
        return "[DBG]";
    case LogInfo:
        return "[INF]";
    case LogWarning:
        return "[WRN]";
    case LogError:
        return "[ERR]";
    default:
        return "[???]";
    }
}

// Local wall-clock time as HH:MM:SS.mmm. It can jump when the clock is changed, so it is no
// measure of elapsed time.
std::string timeStamp()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps only the part within the current second: 1234567 ms since the epoch
    // leaves 567.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count()
        % 1000;
    std::tm local{};
    // The reentrant variant fills our own record; plain localtime would share one buffer between
    // logging threads.
    localtime_r(&seconds, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return text;
}

// Where the file copy of every line goes, and when it is rotated. Never destroyed, like the
// sink: abandoned SDK threads may log while the process exits.
struct LogFile
{
    // Guards the three settings below and the file operations that use them.
    std::mutex mutex;
    std::string path = "app.log";
    long long maxBytes = kDefaultLogFileMaxBytes;
    int generations = kDefaultLogFileGenerations;
};

LogFile &logFile()
{
    static auto *file = new LogFile;
    return *file;
}

std::string generationPath(const std::string &path, int generation)
{
    return path + "." + std::to_string(generation);
}

// Generation 1 is the newest; the oldest one falls off the end. A generation that is missing
// or cannot be moved is skipped. Called with the file's mutex held.
void rotateLocked(const LogFile &file)
{
    // Runs from the oldest to the newest so that no rename overwrites a file still to be moved.
    // With 3 generations: .2 becomes .3, .1 becomes .2, then the live file becomes .1.
    for (int n = file.generations; n >= 1; --n) {
        std::remove(generationPath(file.path, n).c_str());
        const std::string newer = n == 1 ? file.path : generationPath(file.path, n - 1);
        std::rename(newer.c_str(), generationPath(file.path, n).c_str());
    }
    // With no generations to keep, the loop does nothing and the full file is simply deleted.
    if (file.generations < 1)
        std::remove(file.path.c_str());
}

// Opens and closes the file for each line, so nothing stays open when rotation renames it and a
// new path applies from the next line. If the file cannot be opened, the line is dropped from this
// copy without a report, since reporting would mean logging again.
void appendToFile(const std::string &line)
{
    LogFile &file = logFile();
    std::lock_guard<std::mutex> lock(file.mutex);
    FILE *stream = std::fopen(file.path.c_str(), "a");
    if (!stream)
        return;
    std::fwrite(line.data(), 1, line.size(), stream);
    // After an append the position is the end of the file, hence its size. A failed ftell gives
    // -1, which never triggers rotation.
    const long size = std::ftell(stream);
    std::fclose(stream);
    // Checked after the write, so the line that crosses the limit still lands in the old file.
    // With the default limit of 10485759, a file reaching 10485760 bytes is rotated.
    if (file.maxBytes > 0 && size > file.maxBytes)
        rotateLocked(file);
}

struct ErrorText
{
    uint32_t code;
    const char *text;
};

// Searched from top to bottom by errorToString. A code without an entry still gets a text, for
// example "Unknown error (0x00000004)".
const ErrorText kErrorTexts[] = {
    {0x0, "OK"},
    {0x1, "Not implemented"},
    {0x2, "Internal error"},
    {0x3, "Memory allocation failed"},
    {0x5, "Operation cancelled"},
    {0x6, "Incompatible version"},
    {0x7, "Not supported"},
    {0x8, "Unexpected exception"},
    {0x9, "Protection violation"},
    {0xA, "Missing subcomponent"},
    {0xB, "Selection unavailable"},
    {0x20, "File I/O error"},
    {0x21, "Too many open files"},
    {0x22, "File not found"},
    {0x23, "File open error"},
    {0x24, "File close error"},
    {0x25, "File seek error"},
    {0x26, "File tell error"},
    {0x27, "File read error"},
    {0x28, "File write error"},
    {0x29, "File permission error"},
    {0x2A, "Disk full"},
    {0x50, "Properties unavailable"},
    {0x51, "Properties mismatch"},
    {0x53, "Properties not loaded"},
    {0x60, "Invalid parameter"},
    {0x61, "Invalid handle"},
    {0x62, "Invalid pointer"},
    {0x63, "Invalid index"},
    {0x80, "Device not found"},
    {0x81, "Device busy"},
    {0x82, "Device invalid"},
    {0x83, "Device emergency"},
    {0x84, "Device memory full"},
    {0x85, "Device internal error"},
    {0x86, "Device invalid parameter"},
    {0x87, "No memory card"},
    {0x88, "Memory card error"},
    {0xC0, "Port in use"},
    {0xC1, "Disconnected"},
    {0xC2, "Device incompatible"},
    {0xC3, "Buffer full"},
    {0xC4, "USB bus error"},
    {0x2003, "Session not open"},
    {0x201E, "Session already open"},
    {0x8D01, "AF failed"},
    {0x8D03, "Mirror up failed"},
    {0x8D06, "No memory card"},
    {0x8D07, "Card error"},
    {0x8D08, "Card protected"},
    {0x8D0A, "Flash charging"},
    {0x8D0B, "No lens attached"},
    {0xA102, "Object not ready"},
    {0xA104, "Cannot make object"},
};

} // namespace

// An empty function removes the sink. A thread that loaded the previous sink keeps it alive
// through its own shared pointer and may still be running it after this returns, so whatever the
// old sink refers to must outlive such calls.
void setLogSink(LogSink newSink)
{
    std::shared_ptr<const LogSink> next;
    if (newSink)
        next = std::make_shared<const LogSink>(std::move(newSink));
    std::atomic_store(&sinkSlot(), next);
}

void log(int level, const std::string &message)
{
    const char *tag = levelTag(level);
    // The sink gets the line without a newline and is called with no lock held, so several threads
    // may be inside it at once. It must not call log() unconditionally, as that would recurse
    // without end.
    if (const std::shared_ptr<const LogSink> installed = std::atomic_load(&sinkSlot()))
        (*installed)(level, timeStamp() + " " + tag + " " + message);

    const std::string line = timeStamp() + " " + tag + " " + message + "\n";
    debuggerOutput(line);
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushed per line so that the output is not lost in a buffer if the process dies.
    std::fflush(stdout);
    appendToFile(line);
}

// Applies from the next line on. The previous file stays where it is, and an existing file at the
// new path is appended to. An empty path selects app.log again.
void setLogFile(const std::string &path, long long maxBytes, int generations)
{
    LogFile &file = logFile();
    std::lock_guard<std::mutex> lock(file.mutex);
    file.path = path.empty() ? std::string("app.log") : path;
    file.maxBytes = maxBytes;
    file.generations = generations;
}

std::string logFilePath()
{
    LogFile &file = logFile();
    std::lock_guard<std::mutex> lock(file.mutex);
    return file.path;
}

void logInfo(const std::string &message)
{
    log(LogInfo, message);
}

void logDebug(const std::string &message)
{
    log(LogDebug, message);
}

void logWarning(const std::string &message)
{
    log(LogWarning, message);
}

void logError(const std::string &message)
{
    log(LogError, message);
}

void logTagged(const std::string &tag, const std::string &message)
{
    logDebug("[" + tag + "] " + message);
}

// Success is logged at debug level, any other code as an error. Tag "Cam", operation "Open" and
// code 0x81 give "[Cam] Open => ErrorCode 0x00000081 (Device busy)".
void logResult(const std::string &tag, const std::string &operation, uint32_t code)
{
    const std::string status = code == 0
                                   ? std::string("OK")
                                   : "ErrorCode 0x" + hex8(code) + " (" + errorToString(code) + ")";
    log(code == 0 ? LogDebug : LogError, "[" + tag + "] " + operation + " => " + status);
}

std::string errorToString(uint32_t code)
{
    for (const ErrorText &entry : kErrorTexts)
        if (entry.code == code)
            return entry.text;
    return "Unknown error (0x" + hex8(code) + ")";
}

// Code 0 yields a default Result and logs nothing, so callers can pass every return code through
// here. Any other code is logged once at this point: 0x81 with "GetProperty" gives "GetProperty
// failed with ErrorCode 0x00000081: Device busy".
Result makeError(uint32_t code, const std::string &operation)
{
    if (code == 0)
        return {};
    const std::string message = operation.empty() ? errorToString(code)
                                                  : operation + " failed with ErrorCode 0x"
                                                        + hex8(code) + ": " + errorToString(code);
    log(LogError, message);
    return {code, message};
}

std::string hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

std::string pointerText(const void *pointer)
{
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

} // namespace CameraApp
