#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace CameraApp {

// One viewfinder frame. Its bytes are (dataView, dataViewSize) when dataView is set (they live
// in the download stream and are valid until the next download), otherwise jpegData.
struct LiveViewFrame
{
    LiveViewFrame() = default;
    ~LiveViewFrame();
    LiveViewFrame(const LiveViewFrame &) = default;
    LiveViewFrame &operator=(const LiveViewFrame &) = default;
    LiveViewFrame(LiveViewFrame &&) = default;
    LiveViewFrame &operator=(LiveViewFrame &&) = default;

    const uint8_t *bytes() const { return dataView ? dataView : jpegData.data(); }
    size_t size() const { return dataView ? dataViewSize : jpegData.size(); }

    std::vector<uint8_t> jpegData;
    void *bitmap = nullptr; // never produced on this platform
    uint32_t zoom = 0;
    int32_t imagePosition[2] = {0, 0};
    int32_t zoomRect[4] = {0, 0, 0, 0};
    int32_t coordinateSystem[2] = {0, 0};
    std::array<uint8_t, 4096> histogram{};
    bool histogramValid = false;
    const uint8_t *dataView = nullptr;
    size_t dataViewSize = 0;
};

} // namespace CameraApp
