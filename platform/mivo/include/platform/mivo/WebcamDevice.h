#pragma once

#include <cstdint>
#include <string>

namespace platform::mivo {

// A local camera: its id (the N of /dev/videoN for V4L2), its name as the kernel gives it, and where it is opened.
struct WebcamDevice {
    std::uint32_t id = 0;
    std::string name;
    std::string path;
};

} // namespace platform::mivo
