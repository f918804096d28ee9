#pragma once

#include "protocols/ProtocolSessionMetricTracker.h"
#include "protocols/ProtocolSessionMetricTrackerDelegate.h"
#include "protocols/ProtocolSessionMetricsAdapter.h"

#include "platform/async/Clock.h"
#include "platform/async/Executor.h"
#include "platform/logging/Logger.h"

#include <cstddef>
#include <memory>

namespace protocols {

// Watches a running session and hands the delegate, once, the connect-to-first-frame duration (SSIG) and the
// streaming latency, each polled every 7 s for at most 45 checks, and, periodically, the round-trip time, frame rate
// and topology size: every 300 s after a report, every 30 s while the round-trip time is not between 1 and
// 9,999,998. The three reports of one start() run concurrently as background tasks; an exhausted one-time report
// stops the reporter, which ends the others at their next check.
//
// One set of reports runs at a time: start() ends the reports of an earlier start() at once (their waits are cut
// short and they call nothing more), and stop() cuts the current waits short, so a stopped set ends right away
// instead of after up to 300 s. Usable from any thread.
class ProtocolSessionMetricReporter final : public ProtocolSessionMetricTracker {
public:
    static constexpr int MaxSsigRetries = 45;
    static constexpr int MaxStreamingRetries = 45;
    static constexpr int InitialWaitDurationMilliSeconds = 7000;
    static constexpr int ValidRttInterval = 300000;
    static constexpr int InvalidRttInterval = 30000;

    explicit ProtocolSessionMetricReporter(std::shared_ptr<ProtocolSessionMetricTrackerDelegate> delegate);
    // The reports wait on `clock` and run on `executor`; both must outlive every report.
    ProtocolSessionMetricReporter(
        std::shared_ptr<ProtocolSessionMetricTrackerDelegate> delegate,
        platform::async::Clock &clock,
        platform::async::Executor &executor,
        platform::logging::Logger logger);
    ~ProtocolSessionMetricReporter() override;
    ProtocolSessionMetricReporter(const ProtocolSessionMetricReporter &) = delete;
    ProtocolSessionMetricReporter &operator=(const ProtocolSessionMetricReporter &) = delete;

    void setAdapter(const std::shared_ptr<ProtocolSessionMetricsAdapter> &adapter) override;
    // Without an enabled delegate, only logs. Otherwise clears the stop flag and launches a fresh set of reports.
    void start() override;
    // With an enabled delegate, sets the stop flag; otherwise only logs.
    void stop() override;

    [[nodiscard]] bool isStopped() const;
    // The reports that have not ended yet, of every start.
    [[nodiscard]] std::size_t runningReports() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace protocols
