#pragma once

#include "result.h"

#include <cstdint>
#include <functional>
#include <string>

namespace CameraApp {

// The camera library's own levelled log: every line goes to the installed sink (if any), the
// debugger output, standard output and the log file (app.log in the current working directory
// until the program names another). The file is rotated by size: above the limit it becomes
// generation 1 ("<path>.1"), older generations move up and the oldest is deleted.
enum LogLevel { LogDebug = 0, LogInfo = 1, LogWarning = 2, LogError = 3 };

using LogSink = std::function<void(int level, const std::string &line)>;

// Installed once at start-up, before the library's threads log.
void setLogSink(LogSink sink);

// The same limit and generations as the program's own log.
constexpr long long kDefaultLogFileMaxBytes = 10 * 1024 * 1024 - 1; // rotated above this
constexpr int kDefaultLogFileGenerations = 3;

// Where the file copy of every line goes from now on, rotated once it grows above maxBytes
// (0: never) keeping the given number of older generations. Any thread may call it.
void setLogFile(const std::string &path, long long maxBytes = kDefaultLogFileMaxBytes,
                int generations = kDefaultLogFileGenerations);
std::string logFilePath();

void log(int level, const std::string &message);
void logInfo(const std::string &message);
void logDebug(const std::string &message);
void logWarning(const std::string &message);
void logError(const std::string &message);
void logTagged(const std::string &tag, const std::string &message);
void logResult(const std::string &tag, const std::string &operation, uint32_t code);

std::string errorToString(uint32_t code);
Result makeError(uint32_t code, const std::string &operation);

// Eight upper-case hexadecimal digits, zero-padded.
std::string hex8(uint32_t value);
std::string pointerText(const void *pointer);

} // namespace CameraApp
