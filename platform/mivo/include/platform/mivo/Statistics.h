#pragma once

#include <cstdint>

namespace platform::mivo {

// A connected session's measures: the last keep-alive round trip and the time from connecting to the first complete
// frame, in milliseconds (-1 while unknown), and the frames completed in the last second.
struct Statistics {
    std::int64_t latency = -1;
    std::uint32_t fps = 0;
    std::int64_t connectToFirstFrameDuration = -1;
};

} // namespace platform::mivo
