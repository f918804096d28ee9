/*
 * Turns the callbacks for three streaming metrics into one info line each in the log, with the
 * values written into the text and nothing stored or sent on.
 */
#include "app/session/QuorvelSessionMetricTrackerDelegate.h"

#include <string>

namespace app {

namespace {
// An absent latency is written as nil, so it can be told from a measured zero: 42 gives "42", 0
// gives "0" and no value gives "nil".
std::string latencyText(std::optional<std::uint64_t> latency) {
    return latency ? std::to_string(*latency) : std::string("nil");
}
} // namespace

void QuorvelSessionMetricTrackerDelegate::onSendSsig(std::optional<std::uint64_t> latency) {
    QLOG_INFO(logger_, "QuorvelSessionMetricTrackerDelegate onSendSsig(latency: " + latencyText(latency) + ") called.");
}

void QuorvelSessionMetricTrackerDelegate::onSendStreaming(std::optional<std::uint64_t> latency) {
    QLOG_INFO(
        logger_, "QuorvelSessionMetricTrackerDelegate onSendStreaming(latency: " + latencyText(latency) + ") called.");
}

void QuorvelSessionMetricTrackerDelegate::onSendStatistics(
    std::uint64_t sessionRtt, std::uint64_t fps, std::uint64_t toplogiesSize) {
    // The line has no closing parenthesis: readers of the metric log match it as it is.
    QLOG_INFO(
        logger_,
        "QuorvelSessionMetricTrackerDelegate onSendStatistics(sessionRtt: " + std::to_string(sessionRtt) +
            ", fps: " + std::to_string(fps) + ", toplogiesSize: " + std::to_string(toplogiesSize) + " called.");
}

} // namespace app
