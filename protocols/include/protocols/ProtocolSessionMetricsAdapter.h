#pragma once

#include <cstdint>
#include <optional>

namespace protocols {

// The session figures an adapter offers; each is absent while the library has none.
class ProtocolSessionMetricsAdapter {
public:
    virtual ~ProtocolSessionMetricsAdapter() = default;

    // The session metric reporter polls it to see that streaming has begun.
    [[nodiscard]] virtual std::optional<std::uint64_t> getStreamingLatency() = 0;
    // Round-trip time in milliseconds.
    [[nodiscard]] virtual std::optional<std::uint64_t> getLatency() = 0;
    // Frames per second.
    [[nodiscard]] virtual std::optional<std::uint64_t> getFrameRate() = 0;
    [[nodiscard]] virtual std::optional<std::uint64_t> getConnectToFirstFrameDuration() = 0;
    // Total pixel count of the current layout.
    [[nodiscard]] virtual std::optional<std::uint64_t> getDisplayTopologySize() = 0;
};

} // namespace protocols
