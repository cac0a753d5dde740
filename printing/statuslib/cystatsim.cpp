// Stand-in for the photo printer's status library. It exports the entry points
// that PrinterManager binds at run time and simulates one USB photo printer
// from a small key=value file that is read again on every call, so a test (or
// an operator trying the booth without a printer) can change what the
// "printer" answers while the program runs. Every call is appended to a log.
//
// Config file: $CYSTAT_SIM_CONFIG, else "cystat-sim.conf" beside this library.
//   ports=USB002,USB003        ports that answer PortInitialize (default USB002)
//   status=0x10001             status code of every open port
//   status.USB003=0x20001      status code of one port
//   status_reads.USB003=0x80000000,0x10001   successive reads, then the last
//   firmware=... serial=... sensor=... media=... media_lot=...
//   color_version=... color_checksum=...      texts of the text reads
//   fail=GetMedia,GetCounterA  entry points that answer -1
//   counter_a=12 ... (any value read, named in lower case with underscores)
//   clear_result=1 set_result=1 cutter_result=0 usb_serial_result=1
//   status_delay_ms=500        every status read takes this long
// Log file: $CYSTAT_SIM_LOG, else the config key log=PATH; no log without one.
//
// Without the "Cv" fallbacks or the port call the library is built in the
// variants CYSTAT_SIM_FALLBACK_NAMES and CYSTAT_SIM_NO_PORT_INIT, which the
// binding tests load instead.

#include <algorithm>
#include <chrono>
#include <thread>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// C linkage keeps the plain names that a run-time lookup asks for, and default visibility exports
// them even when the library is built with hidden symbols.
#define CYSTAT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The status reads return this for a closed or failing port, where the other entry points return
// -1.
constexpr int32_t kNoAnswer = static_cast<int32_t>(0x80000000u);
// A port handle is this base plus the port's number, so USB002 becomes 102.
constexpr int kPortBase = 100;

// Each entry point's helper holds this for its whole call, which protects both maps below and
// keeps log lines from different threads whole.
std::mutex g_mutex;
std::map<std::string, int> g_readIndex;       // per-port position in status_reads
// Keyed by value name without the port, like the value keys of the config, so a value set through
// one port is read back through the others too. It lasts as long as the library stays loaded.
std::map<std::string, std::string> g_written; // values set through the write calls

std::string trim(const std::string &s)
{
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return std::string();
    const auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

// Empty items are dropped, so "USB002, ,USB003," gives two entries and a key with nothing after
// its equals sign counts as an empty list.
std::vector<std::string> splitList(const std::string &s)
{
    std::vector<std::string> out;
    std::stringstream stream(s);
    std::string item;
    while (std::getline(stream, item, ','))
        if (!trim(item).empty())
            out.push_back(trim(item));
    return out;
}

std::string libraryDir()
{
    Dl_info info;
    // Looking up the address of a function in this library gives the library's own path rather
    // than the program's. A path without a slash falls through to the current folder.
    if (dladdr(reinterpret_cast<void *>(&libraryDir), &info) && info.dli_fname) {
        std::string path(info.dli_fname);
        const auto slash = path.rfind('/');
        if (slash != std::string::npos)
            return path.substr(0, slash);
    }
    return ".";
}

std::map<std::string, std::string> readConfig()
{
    std::map<std::string, std::string> config;
    const char *env = std::getenv("CYSTAT_SIM_CONFIG");
    // A variable that is set but empty counts as not set.
    const std::string path = env && *env ? std::string(env) : libraryDir() + "/cystat-sim.conf";
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        // A hash cuts the line wherever it stands, so a value cannot contain one. The split is at
        // the first equals sign, so a value may contain further ones, and a repeated key takes its
        // last value.
        const auto hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        config[trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    // The default applies only when the key is missing: a line "ports=" makes no port answer. A
    // missing config file ends up here as well, with all other values at their fallbacks.
    if (config.find("ports") == config.end())
        config["ports"] = "USB002";
    return config;
}

std::string value(const std::map<std::string, std::string> &config, const std::string &key,
                  const std::string &fallback)
{
    const auto it = config.find(key);
    return it == config.end() ? fallback : it->second;
}

// Base 0 lets the config use hexadecimal with a 0x prefix, so "0x10001" reads as 65537. Empty text
// or trailing characters, as in "12x", give the fallback instead of a partial number.
long long number(const std::string &text, long long fallback)
{
    if (text.empty())
        return fallback;
    char *end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 0);
    return end && *end == '\0' ? v : fallback;
}

void logCall(const std::map<std::string, std::string> &config, const std::string &line)
{
    const char *env = std::getenv("CYSTAT_SIM_LOG");
    const std::string path = env && *env ? std::string(env) : value(config, "log", "");
    if (path.empty())
        return;
    // Opened for each call and closed again at its end, so the log can be read, moved or deleted
    // while the program runs.
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
}

// Turns a handle back into the name used in the config: 102 gives "USB002". A handle outside 101
// to 199 gives an empty name, which portAnswers refuses.
std::string portName(int32_t port)
{
    if (port < kPortBase + 1 || port > kPortBase + 99)
        return std::string();
    char name[16];
    std::snprintf(name, sizeof name, "USB%03d", port - kPortBase);
    return name;
}

// The list is taken from the config just read, so removing a port from it silences a handle that
// was already given out.
bool portAnswers(const std::map<std::string, std::string> &config, const std::string &name)
{
    const auto ports = splitList(value(config, "ports", ""));
    return !name.empty() && std::find(ports.begin(), ports.end(), name) != ports.end();
}

// The names must match the exported ones exactly, including case; the fallback build needs
// "CvGetMedia" where the other needs "GetMedia".
bool failing(const std::map<std::string, std::string> &config, const char *entry)
{
    const auto list = splitList(value(config, "fail", ""));
    return std::find(list.begin(), list.end(), std::string(entry)) != list.end();
}

#if !defined(CYSTAT_SIM_FALLBACK_NAMES) // the counters' reads use it
std::string keyOf(const char *entry)
{
    // "GetCounterA" -> "counter_a", "GetMediaColorOffset" -> "media_color_offset"
    std::string name(entry);
    for (const char *prefix : {"Get", "Set"}) {
        if (name.rfind(prefix, 0) == 0) {
            name = name.substr(3);
            break;
        }
    }
    std::string key;
    for (size_t i = 0; i < name.size(); ++i) {
        // An underscore goes before a capital that follows a non-capital, or that follows a
        // capital and starts a new word. So "USBSerialEnable" becomes "usb_serial_enable" through
        // the second rule at its S, while "PQTY" stays one word, "pqty".
        const char c = name[i];
        if (std::isupper(static_cast<unsigned char>(c)) && i > 0
            && !std::isupper(static_cast<unsigned char>(name[i - 1])))
            key += '_';
        else if (std::isupper(static_cast<unsigned char>(c)) && i > 0 && i + 1 < name.size()
                 && std::islower(static_cast<unsigned char>(name[i + 1])))
            key += '_';
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}
#endif

// The most specific setting wins: the port's list of successive reads, then its own status, then
// the common one, then 0x10001. The caller must hold the mutex, since the read position is changed
// here.
int32_t statusOf(const std::map<std::string, std::string> &config, const std::string &name)
{
    if (!portAnswers(config, name))
        return kNoAnswer;
    const auto reads = splitList(value(config, "status_reads." + name, ""));
    if (!reads.empty()) {
        int &index = g_readIndex[name];
        // The position keeps growing but the pick stops at the last entry: with two codes, the
        // first read gives the first and all later ones give the second.
        const std::string &pick = reads[std::min<size_t>(index, reads.size() - 1)];
        ++index;
        // Parsed in 64 bits and then narrowed, so 0x80000000 in the config arrives as kNoAnswer.
        // Text that is not a number gives the same answer.
        return static_cast<int32_t>(number(pick, kNoAnswer));
    }
    const std::string code = value(config, "status." + name, value(config, "status", "0x10001"));
    return static_cast<int32_t>(number(code, kNoAnswer));
}

// Returns the number of bytes copied, so the default media text "PC" gives 2. No terminating zero
// is written; the caller has to use the returned length. On failure the result is -1 and the
// buffer is not touched.
int32_t textRead(const char *entry, const char *key, const char *fallback, int32_t port,
                 char *buffer)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto config = readConfig();
    const std::string name = portName(port);
    int32_t result = -1;
    std::string text;
    if (buffer && portAnswers(config, name) && !failing(config, entry)) {
        text = value(config, key, fallback);
        // At most 255 bytes are copied, so the caller's buffer must have room for that many. The
        // log line still shows the whole text.
        const size_t n = std::min<size_t>(text.size(), 255);
        std::memcpy(buffer, text.data(), n);
        result = static_cast<int32_t>(n);
    }
    logCall(config, std::string(entry) + "(" + std::to_string(port) + ") -> "
                        + std::to_string(result) + (result >= 0 ? " \"" + text + "\"" : ""));
    return result;
}

// The counters and the writes exist only under the library's own entry names.
#if !defined(CYSTAT_SIM_FALLBACK_NAMES)
int32_t valueRead(const char *entry, int32_t port, int32_t fallback)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto config = readConfig();
    const std::string name = portName(port);
    int32_t result = -1;
    if (portAnswers(config, name) && !failing(config, entry)) {
        const std::string key = keyOf(entry);
        // A value set by a write call hides the one in the config, so editing counter_a in the
        // file after SetClearCounterA has no effect on the running library.
        const auto written = g_written.find(key);
        const std::string text = written != g_written.end() ? written->second
                                                            : value(config, key, "");
        result = static_cast<int32_t>(number(text, fallback));
    }
    logCall(config,
            std::string(entry) + "(" + std::to_string(port) + ") -> " + std::to_string(result));
    return result;
}

int32_t write(const char *entry, int32_t port, const std::string &key, const std::string &newValue,
              const char *resultKey, int32_t defaultResult, const std::string &args)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto config = readConfig();
    const std::string name = portName(port);
    int32_t result = -1;
    if (portAnswers(config, name) && !failing(config, entry)) {
        // The result code comes from the config and does not decide whether the value is stored:
        // with set_result=0 the new value is still kept. Only a silent port or an entry named in
        // "fail" prevents that.
        result = static_cast<int32_t>(number(value(config, resultKey, ""), defaultResult));
        if (!key.empty())
            g_written[key] = newValue;
    }
    logCall(config, std::string(entry) + "(" + std::to_string(port) + args + ") -> "
                        + std::to_string(result));
    return result;
}
#endif

#if !defined(CYSTAT_SIM_NO_PORT_INIT)
// The name arrives as 16-bit units ending in a zero, which is not the wchar_t layout on platforms
// where that type has 32 bits. A null pointer gives an empty name and so -1.
int32_t portInitialize(const char *entry, const uint16_t *wideName)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto config = readConfig();
    std::string name;
    for (const uint16_t *p = wideName; p && *p; ++p)
        name += *p < 128 ? static_cast<char>(*p) : '?';
    int32_t result = -1;
    // Being listed in the config is not enough; the name must also be "USB" followed by three
    // characters, as the handle is built from them.
    if (portAnswers(config, name) && !failing(config, entry) && name.size() == 6
        && name.rfind("USB", 0) == 0) {
        result = kPortBase + static_cast<int32_t>(number(name.substr(3), 0));
        // Opening a port again starts its status_reads from the first entry, so a test can replay
        // the sequence.
        g_readIndex.erase(name);
    }
    logCall(config, std::string(entry) + "(" + name + ") -> " + std::to_string(result));
    return result;
}
#endif

int32_t getStatus(const char *entry, int32_t port)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    const auto config = readConfig();
    // A slow printer: status_delay_ms holds the call up.
    const long long delay = number(value(config, "status_delay_ms", ""), 0);
    // The wait happens with the mutex held, so calls from other threads are held up as well. The
    // config was read before it, so an edit made meanwhile counts from the next call.
    if (delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    const std::string name = portName(port);
    // A failing call does not reach statusOf and therefore uses up no entry of status_reads.
    const int32_t result = failing(config, entry) ? kNoAnswer : statusOf(config, name);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", static_cast<uint32_t>(result));
    logCall(config, std::string(entry) + "(" + std::to_string(port) + ") -> " + hex);
    return result;
}

} // namespace

#if !defined(CYSTAT_SIM_NO_PORT_INIT)
#if defined(CYSTAT_SIM_FALLBACK_NAMES)
// The name passed on is the one that appears in the log and that "fail" is compared with.
CYSTAT_EXPORT int32_t CvInitialize(const uint16_t *name)
{
    return portInitialize("CvInitialize", name);
}
#else
CYSTAT_EXPORT int32_t PortInitialize(const uint16_t *name)
{
    return portInitialize("PortInitialize", name);
}
#endif
#endif

#if defined(CYSTAT_SIM_FALLBACK_NAMES)
// This build reads the same config keys as the other one, so one config file can serve both apart
// from the names in "fail".
CYSTAT_EXPORT int32_t CvGetStatus(int32_t port)
{
    return getStatus("CvGetStatus", port);
}
CYSTAT_EXPORT int32_t CvGetVersion(int32_t port, char *buffer)
{
    return textRead("CvGetVersion", "firmware", "SIM 1.00", port, buffer);
}
CYSTAT_EXPORT int32_t CvGetSerialNo(int32_t port, char *buffer)
{
    return textRead("CvGetSerialNo", "serial", "SIM0000001", port, buffer);
}
CYSTAT_EXPORT int32_t CvGetSensorInfo(int32_t port, char *buffer)
{
    return textRead("CvGetSensorInfo", "sensor", "OK", port, buffer);
}
CYSTAT_EXPORT int32_t CvGetMedia(int32_t port, char *buffer)
{
    return textRead("CvGetMedia", "media", "PC", port, buffer);
}
#else
CYSTAT_EXPORT int32_t GetStatus(int32_t port)
{
    return getStatus("GetStatus", port);
}
// Text reads name their key directly because it does not always follow from the entry name: keyOf
// would make "firmw_version" of this one.
CYSTAT_EXPORT int32_t GetFirmwVersion(int32_t port, char *buffer)
{
    return textRead("GetFirmwVersion", "firmware", "SIM 1.00", port, buffer);
}
CYSTAT_EXPORT int32_t GetSerialNo(int32_t port, char *buffer)
{
    return textRead("GetSerialNo", "serial", "SIM0000001", port, buffer);
}
CYSTAT_EXPORT int32_t GetSensorInfo(int32_t port, char *buffer)
{
    return textRead("GetSensorInfo", "sensor", "OK", port, buffer);
}
CYSTAT_EXPORT int32_t GetMedia(int32_t port, char *buffer)
{
    return textRead("GetMedia", "media", "PC", port, buffer);
}

// One token gives the exported symbol, the name in the log and in "fail", and through keyOf the
// config key, so a new counter needs a single line.
#define CYSTAT_VALUE_READ(entry, fallback) \
    CYSTAT_EXPORT int32_t entry(int32_t port) \
    { \
        return valueRead(#entry, port, fallback); \
    }
// The second argument is the answer while neither a write nor the config supplies a usable number.
// Nothing here counts down as pages print; a test changes the values itself.
CYSTAT_VALUE_READ(GetCounterL, 0)
CYSTAT_VALUE_READ(GetCounterA, 0)
CYSTAT_VALUE_READ(GetCounterB, 0)
CYSTAT_VALUE_READ(GetCounterP, 0)
CYSTAT_VALUE_READ(GetCounterM, 0)
CYSTAT_VALUE_READ(GetCounterMatte, 0)
CYSTAT_VALUE_READ(GetMediaCounter, 400)
CYSTAT_VALUE_READ(GetMediaColorOffset, 0)
CYSTAT_VALUE_READ(GetMediaIdSetInfo, 0)
CYSTAT_VALUE_READ(GetInitialMediaCount, 400)
CYSTAT_VALUE_READ(GetMediaCountOffset, 0)
CYSTAT_VALUE_READ(GetPQTY, 0)
CYSTAT_VALUE_READ(GetFreeBuffer, 1)
CYSTAT_VALUE_READ(GetResolutionH, 300)
CYSTAT_VALUE_READ(GetResolutionV, 300)
CYSTAT_VALUE_READ(GetUSBSerialEnable, 0)

CYSTAT_EXPORT int32_t GetMediaLotNo(int32_t port, char *buffer)
{
    return textRead("GetMediaLotNo", "media_lot", "LOT0001", port, buffer);
}
CYSTAT_EXPORT int32_t GetColorDataVersion(int32_t port, char *buffer)
{
    return textRead("GetColorDataVersion", "color_version", "1.0", port, buffer);
}
CYSTAT_EXPORT int32_t GetColorDataChecksum(int32_t port, char *buffer)
{
    return textRead("GetColorDataChecksum", "color_checksum", "0000", port, buffer);
}

// Stores 0 under the key that keyOf derives from "GetCounterA", so the next read of that counter
// gives 0. All three clear calls take their result from clear_result.
CYSTAT_EXPORT int32_t SetClearCounterA(int32_t port)
{
    return write("SetClearCounterA", port, "counter_a", "0", "clear_result", 1, "");
}
CYSTAT_EXPORT int32_t SetClearCounterB(int32_t port)
{
    return write("SetClearCounterB", port, "counter_b", "0", "clear_result", 1, "");
}
CYSTAT_EXPORT int32_t SetClearCounterM(int32_t port)
{
    return write("SetClearCounterM", port, "counter_m", "0", "clear_result", 1, "");
}
// The last argument only extends the log line, which reads "SetCounterP(102, 5) -> 1" for a value
// of 5.
CYSTAT_EXPORT int32_t SetCounterP(int32_t port, int32_t newValue)
{
    return write("SetCounterP", port, "counter_p", std::to_string(newValue), "set_result", 1,
                 ", " + std::to_string(newValue));
}
// Answers 0 by default where the other writes answer 1. The mode is stored but no read returns it,
// so a test sees it through the log.
CYSTAT_EXPORT int32_t SetCutterMode(int32_t port, int32_t mode)
{
    return write("SetCutterMode", port, "cutter_mode", std::to_string(mode), "cutter_result", 0,
                 ", " + std::to_string(mode));
}
// The key must stay equal to what keyOf makes of "GetUSBSerialEnable", or the read would no longer
// return the value set here.
CYSTAT_EXPORT int32_t SetUSBSerialEnable(int32_t port, int32_t enable)
{
    return write("SetUSBSerialEnable", port, "usb_serial_enable", std::to_string(enable),
                 "usb_serial_result", 1, ", " + std::to_string(enable));
}
#endif
