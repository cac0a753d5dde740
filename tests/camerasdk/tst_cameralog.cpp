// The library log and its {code, message} results.

#include "cameralog.h"
#include "minitest.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace CameraApp;

namespace {

// Exercises the log library's two outputs, a sink function and a text file, along with the error
// texts and the Result built from a failing call. Two cases install a sink that appends to one
// static vector, log something and compare the captured lines; file checks read the log back from
// disk. Sink and file path are settings that outlast a case, so a case that changes one sets it
// back before it ends.
struct SinkLine
{
    int level;
    std::string line;
};

// A function-local static lets the sink lambda reach the vector without capturing anything.
std::vector<SinkLine> &sinkLines()
{
    static std::vector<SinkLine> lines;
    return lines;
}

// A missing file gives an empty string, so a search for expected text fails while a search for
// absent text succeeds.
std::string readAppLog()
{
    std::ifstream file("app.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Old lines are cleared first, so the size checks count only what the running case logs.
void installSink()
{
    sinkLines().clear();
    setLogSink([](int level, const std::string &line) { sinkLines().push_back({level, line}); });
}

// Used because each line starts with a time that can't be predicted. The size test must come
// first: with a 3-character text and a 5-character tail the unsigned subtraction would wrap.
bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size()
           && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST_CASE(errorTexts)
{
    struct Row
    {
        uint32_t code;
        const char *text;
    };
    // Two codes may share a text, as 0x8D06 and 0x87 do. The last two rows take the fallback,
    // which pads the code to eight hex digits: 0xF4 becomes 0x000000F4.
    const Row rows[] = {
        {0, "OK"},
        {0x7, "Not supported"},
        {0x2A, "Disk full"},
        {0x81, "Device busy"},
        {0xC0, "Port in use"},
        {0xC1, "Disconnected"},
        {0x2003, "Session not open"},
        {0x201E, "Session already open"},
        {0x8D01, "AF failed"},
        {0x8D06, "No memory card"},
        {0x87, "No memory card"},
        {0xA102, "Object not ready"},
        {0xA104, "Cannot make object"},
        {0xF4, "Unknown error (0x000000F4)"},
        {0xDEADBEEF, "Unknown error (0xDEADBEEF)"},
    };
    for (const Row &row : rows) {
        ROW(std::to_string(row.code));
        CHECK_EQ(errorToString(row.code), std::string(row.text));
    }
}

TEST_CASE(makeErrorBuildsAndLogsMessage)
{
    installSink();
    // Code 0 is success: the message stays empty and nothing is logged.
    const Result ok = makeError(0, "EdsOpenSession");
    CHECK_EQ(ok.code, 0u);
    CHECK(ok.message.empty());
    CHECK(sinkLines().empty());

    const Result busy = makeError(0x81, "EdsOpenSession");
    CHECK_EQ(busy.code, 0x81u);
    CHECK_EQ(busy.message,
             std::string("EdsOpenSession failed with ErrorCode 0x00000081: Device busy"));
    CHECK_EQ(sinkLines().size(), size_t(1));
    CHECK_EQ(sinkLines()[0].level, 3);
    CHECK(endsWith(sinkLines()[0].line, "[ERR] " + busy.message));
    // An empty operation name leaves just the error text. This call follows the size check, so a
    // line it logs can't upset the count.
    CHECK_EQ(makeError(0x81, "").message, std::string("Device busy"));
    setLogSink({});
}

TEST_CASE(lineFormatAndDestinations)
{
    installSink();
    std::remove("app.log");
    struct Row
    {
        int level;
        const char *tag;
    };
    const Row rows[] = {{0, "[DBG]"}, {1, "[INF]"}, {2, "[WRN]"},
                        {3, "[ERR]"}, {4, "[???]"}, {-1, "[???]"}};
    for (const Row &row : rows) {
        ROW(row.tag);
        sinkLines().clear();
        log(row.level, "hello " + std::to_string(row.level));
        CHECK_EQ(sinkLines().size(), size_t(1));
        // This reference points into the vector, so nothing may be logged or cleared before its
        // last use.
        const std::string &line = sinkLines()[0].line;
        // "hh:mm:ss.mmm TAG message" without a line break.
        CHECK(line.size() > 13 && line[2] == ':' && line[5] == ':' && line[8] == '.');
        // The time takes 12 characters and a space follows, so the tag starts at index 13.
        CHECK_EQ(line.substr(13), std::string(row.tag) + " hello " + std::to_string(row.level));
        CHECK(line.find('\n') == std::string::npos);
    }
    ROW("");
    const std::string file = readAppLog();
    // The line break is added for the file only; the sink's line has none.
    CHECK(file.find("[???] hello -1\n") != std::string::npos);
    CHECK(file.find("[DBG] hello 0\n") != std::string::npos);

    sinkLines().clear();
    // The code picks the level: 0 logs as debug, a failure as error.
    logResult("Tag", "Op", 0);
    logResult("Tag", "Op", 0x2003);
    logTagged("CameraDevice::open", "Step 1");
    CHECK_EQ(sinkLines().size(), size_t(3));
    CHECK(endsWith(sinkLines()[0].line, "[DBG] [Tag] Op => OK"));
    CHECK(endsWith(sinkLines()[1].line,
                   "[ERR] [Tag] Op => ErrorCode 0x00002003 (Session not open)"));
    CHECK(endsWith(sinkLines()[2].line, "[DBG] [CameraDevice::open] Step 1"));

    // Without a sink, lines still reach the file.
    setLogSink({});
    logInfo("no sink line");
    CHECK(readAppLog().find("[INF] no sink line\n") != std::string::npos);
}

std::string readFile(const std::string &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool fileExists(const std::string &path)
{
    return std::ifstream(path).good();
}

// The file copy rotates by size like the program's own log: above the limit the file becomes
// generation 1, older ones move up, and only the given number of generations is kept.
TEST_CASE(logFileRotatesBySize)
{
    CHECK_EQ(kDefaultLogFileMaxBytes, 10LL * 1024 * 1024 - 1);
    CHECK_EQ(kDefaultLogFileGenerations, 3);
    setLogSink({});
    const std::string path = "logs-rotation/camera.log";
    // Generations left by an earlier run would spoil the checks, so the folder starts empty.
    std::system("rm -rf logs-rotation && mkdir logs-rotation");
    // One line is 13 + 6 + 100 + 1 = 120 bytes; above 500 bytes the file rotates, so every
    // fifth line closes a generation.
    setLogFile(path, 500, 3);
    CHECK_EQ(logFilePath(), path);
    const std::string filler(96, 'x');
    // The leading zero keeps all lines equally long, which the byte count relies on: 2 digits, 2
    // spaces and 96 fillers make the 100.
    for (int line = 1; line <= 22; ++line)
        logInfo(std::string(line < 10 ? "0" : "") + std::to_string(line) + "  " + filler);
    setLogFile("app.log");

    // Lines 1-5 rotated out and dropped with the fourth rotation; 6-10, 11-15 and 16-20 are
    // generations 3, 2 and 1; 21 and 22 are in the current file.
    CHECK(!fileExists(path + ".4"));
    const std::string third = readFile(path + ".3");
    const std::string second = readFile(path + ".2");
    const std::string first = readFile(path + ".1");
    const std::string current = readFile(path);
    CHECK(third.find("[INF] 06 ") != std::string::npos);
    // An absent file would pass this check too; the one before it proves that generation 3 exists.
    CHECK(third.find("[INF] 01 ") == std::string::npos);
    CHECK(second.find("[INF] 11 ") != std::string::npos);
    CHECK(first.find("[INF] 20 ") != std::string::npos);
    CHECK(current.find("[INF] 21 ") != std::string::npos);
    CHECK(current.find("[INF] 22 ") != std::string::npos);
    CHECK(current.size() <= 500);
    // Nothing went to the working directory meanwhile.
    CHECK(readAppLog().find(" 21  ") == std::string::npos);
}

int main(int argc, char **argv)
{
    return minitest::runAll(argc, argv);
}
