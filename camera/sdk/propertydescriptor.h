#pragma once

#include <cstdint>
#include <vector>

namespace CameraApp {

// The allowed values of one camera property, in the order the camera lists them.
struct PropertyDescriptor
{
    uint32_t propertyId = 0;
    std::vector<int32_t> values;
    int32_t access = 0; // writable when bit value 2 is set

    bool writable() const { return (access & 2) != 0; }
};

} // namespace CameraApp
