#pragma once

#include <cstdint>
#include <optional>

namespace protocols {

// Where the application takes a session's metrics; called on the reporter's threads.
class ProtocolSessionMetricTrackerDelegate {
public:
    virtual ~ProtocolSessionMetricTrackerDelegate() = default;

    // The reporter does nothing while it is false.
    [[nodiscard]] virtual bool isEnabled() const = 0;
    // The connect-to-first-frame duration; no value when the reporter gave up waiting for one.
    virtual void onSendSsig(std::optional<std::uint64_t> latency) = 0;
    virtual void onSendStreaming(std::optional<std::uint64_t> latency) = 0;
    // (The third label is spelled so.)
    virtual void onSendStatistics(std::uint64_t sessionRtt, std::uint64_t fps, std::uint64_t toplogiesSize) = 0;
};

} // namespace protocols
