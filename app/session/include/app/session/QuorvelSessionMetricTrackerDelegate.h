#pragma once

#include "protocols/ProtocolSessionMetricTrackerDelegate.h"

#include "platform/logging/Logger.h"

namespace app {

// Switches the protocol layer's session measurements on and writes each reported value to the log at info level.
// No state; any thread.
class QuorvelSessionMetricTrackerDelegate final : public protocols::ProtocolSessionMetricTrackerDelegate {
public:
    explicit QuorvelSessionMetricTrackerDelegate(platform::logging::Logger logger) : logger_(std::move(logger)) {}

    [[nodiscard]] bool isEnabled() const override { return true; }
    void onSendSsig(std::optional<std::uint64_t> latency) override;
    void onSendStreaming(std::optional<std::uint64_t> latency) override;
    void onSendStatistics(std::uint64_t sessionRtt, std::uint64_t fps, std::uint64_t toplogiesSize) override;

private:
    platform::logging::Logger logger_;
};

} // namespace app
