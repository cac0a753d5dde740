/*
 * Keeps delivered events and the ids of their threads in two parallel vectors, so that a test can
 * look at them later from its own thread. One mutex covers both vectors, for writing and for
 * reading. Queries work on copies, so a list already returned does not change while further events
 * arrive.
 */
#pragma once

#include "cameraevent.h"

#include <mutex>
#include <thread>
#include <vector>

// Keeps every camera event it is given, with the thread that delivered it.
class EventRecorder : public CameraApp::ICameraEventListener
{
public:
    void onCameraEvent(const CameraApp::CameraEvent &event) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_threads.push_back(std::this_thread::get_id());
    }

    std::vector<CameraApp::CameraEvent> events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<CameraApp::CameraEvent> ofType(CameraApp::CameraEventType type) const
    {
        std::vector<CameraApp::CameraEvent> matching;
        // events() locks and copies. Holding the lock here as well would lock a non-recursive
        // mutex twice.
        for (const auto &event : events())
            if (event.type == type)
                matching.push_back(event);
        return matching;
    }
    int count(CameraApp::CameraEventType type) const
    {
        return static_cast<int>(ofType(type).size());
    }
    std::thread::id threadOf(CameraApp::CameraEventType type) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < m_events.size(); ++i)
            if (m_events[i].type == type)
                return m_threads[i];
        // Without a match this is the default id, which differs from every running thread's id, so
        // a test using != must first know the event arrived.
        return {};
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
        m_threads.clear();
    }

private:
    mutable std::mutex m_mutex;
    std::vector<CameraApp::CameraEvent> m_events;
    std::vector<std::thread::id> m_threads;
};
