#pragma once

#include <cstdint>
#include <string>

namespace CameraApp {

// The outcome of a library operation: the SDK's code (0 = success) or one of the library's
// own (kTimeoutCode, kNotConnectedCode), with an English message that is empty on success.
struct Result
{
    uint32_t code = 0;
    std::string message;

    bool ok() const { return code == 0; }
};

constexpr uint32_t kTimeoutCode = 0xF4;
constexpr uint32_t kNotConnectedCode = 0x2003;

} // namespace CameraApp
