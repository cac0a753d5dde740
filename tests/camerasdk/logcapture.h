#pragma once

#include "cameralog.h"

#include <mutex>
#include <string>
#include <vector>

// Collects the library's log lines while alive.
class LogCapture
{
public:
    LogCapture()
    {
        CameraApp::setLogSink([this](int level, const std::string &line) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back({level, line});
        });
    }
    ~LogCapture() { CameraApp::setLogSink({}); }

    // Number of lines containing text (at the given level, or any level with -1).
    int count(const std::string &text, int level = -1) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto &line : m_lines)
            if ((level < 0 || line.first == level) && line.second.find(text) != std::string::npos)
                ++n;
        return n;
    }
    bool has(const std::string &text, int level = -1) const { return count(text, level) > 0; }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, std::string>> m_lines;
};
