#include "protocols/ProtocolSessionMetricReporter.h"

#include "platform/async/CancellationError.h"
#include "platform/async/CancellationToken.h"
#include "platform/async/Sleep.h"
#include "platform/async/Spawn.h"
#include "platform/async/Task.h"
#include "platform/async/ThreadPool.h"
#include "platform/logging/LogManager.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

namespace protocols {

using platform::async::CancellationToken;
using platform::async::Task;

// What the reports share with the reporter; they keep it alive until they end.
struct ProtocolSessionMetricReporter::Shared {
    Shared(
        std::shared_ptr<ProtocolSessionMetricTrackerDelegate> delegate,
        platform::async::Clock &clock,
        platform::async::Executor &executor,
        platform::logging::Logger logger)
        : delegate(std::move(delegate)), clock(clock), executor(executor), logger(std::move(logger)) {}

    // The reports of one start(): its number and the token that cuts their waits short.
    struct Run {
        std::uint64_t generation;
        CancellationToken waits;
    };

    const std::shared_ptr<ProtocolSessionMetricTrackerDelegate> delegate;
    platform::async::Clock &clock;
    platform::async::Executor &executor;
    const platform::logging::Logger logger;

    std::atomic<bool> isStopped{false};
    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::size_t> running{0};

    std::mutex mutex;
    std::weak_ptr<ProtocolSessionMetricsAdapter> adapter;
    CancellationToken currentWaits;

    [[nodiscard]] std::shared_ptr<ProtocolSessionMetricsAdapter> currentAdapter() {
        std::lock_guard lock(mutex);
        return adapter.lock();
    }

    // A later start() supersedes a run.
    [[nodiscard]] bool isCurrent(const Run &run) const { return generation.load() == run.generation; }

    // Sets the stop flag and cuts the current waits short. From a report, only while its own run is current.
    void stop(std::optional<std::uint64_t> from) {
        if (!delegate->isEnabled()) {
            logger.info("SessionMetricTracker is disabled in stop");
            return;
        }
        CancellationToken waits;
        {
            std::lock_guard lock(mutex);
            if (from && *from != generation.load()) {
                return;
            }
            isStopped = true;
            waits = currentWaits;
        }
        waits.cancel();
    }

    // A wait cut short counts as a finished wait.
    Task<void> wait(const Run &run, int milliseconds) {
        try {
            co_await platform::async::sleepFor(clock, std::chrono::milliseconds(milliseconds), run.waits);
        } catch (const platform::async::CancellationError &) {
        }
    }
};

namespace {

using Shared = ProtocolSessionMetricReporter::Shared;
using Run = Shared::Run;

struct RunningReport {
    explicit RunningReport(std::shared_ptr<Shared> s) : shared(std::move(s)) {}
    ~RunningReport() { --shared->running; }
    RunningReport(const RunningReport &) = delete;
    RunningReport &operator=(const RunningReport &) = delete;
    std::shared_ptr<Shared> shared;
};

// The one-time reports: poll `read` until it gives a value, at most `maxTries` times.
Task<void> sendOnce(
    std::shared_ptr<Shared> s,
    Run run,
    const char *missingAdapter,
    std::optional<std::uint64_t> (ProtocolSessionMetricsAdapter::*read)(),
    void (ProtocolSessionMetricTrackerDelegate::*report)(std::optional<std::uint64_t>),
    int maxTries,
    bool reportGivingUp) {
    RunningReport running(s);
    std::weak_ptr<ProtocolSessionMetricsAdapter> adapter = s->currentAdapter();
    if (adapter.expired()) {
        s->logger.error(missingAdapter);
        co_return;
    }
    int tries = 0;
    while (true) {
        if (s->isStopped || !s->isCurrent(run)) {
            co_return;
        }
        auto target = adapter.lock();
        if (!target) {
            co_return;
        }
        if (auto value = ((*target).*read)()) {
            ((*s->delegate).*report)(value);
            co_return;
        }
        target.reset();
        co_await s->wait(run, ProtocolSessionMetricReporter::InitialWaitDurationMilliSeconds);
        if (!s->isCurrent(run)) {
            co_return;
        }
        if (++tries >= maxTries) {
            if (reportGivingUp) {
                ((*s->delegate).*report)(std::nullopt);
            }
            s->stop(run.generation);
            co_return;
        }
    }
}

Task<void> sendInsessionStatistics(std::shared_ptr<Shared> s, Run run) {
    RunningReport running(s);
    std::weak_ptr<ProtocolSessionMetricsAdapter> adapter = s->currentAdapter();
    if (adapter.expired()) {
        s->logger.error("Adapter not set in SessionMetricTracker.sendInsessionStatistics");
        co_return;
    }
    while (!s->isStopped && s->isCurrent(run)) {
        auto target = adapter.lock();
        if (!target) {
            co_return;
        }
        const std::uint64_t rtt = target->getLatency().value_or(0);
        const auto fps = target->getFrameRate();
        const auto topologySize = target->getDisplayTopologySize();
        target.reset();
        if (rtt >= 1 && rtt <= 9'999'998) {
            s->delegate->onSendStatistics(rtt, fps.value_or(0), topologySize.value_or(0));
            co_await s->wait(run, ProtocolSessionMetricReporter::ValidRttInterval);
        } else {
            co_await s->wait(run, ProtocolSessionMetricReporter::InvalidRttInterval);
        }
    }
}

} // namespace

ProtocolSessionMetricReporter::ProtocolSessionMetricReporter(
    std::shared_ptr<ProtocolSessionMetricTrackerDelegate> delegate)
    : ProtocolSessionMetricReporter(
          std::move(delegate),
          platform::async::Clock::system(),
          platform::async::ThreadPool::shared(),
          platform::logging::getLogger()) {}

ProtocolSessionMetricReporter::ProtocolSessionMetricReporter(
    std::shared_ptr<ProtocolSessionMetricTrackerDelegate> delegate,
    platform::async::Clock &clock,
    platform::async::Executor &executor,
    platform::logging::Logger logger)
    : shared_(std::make_shared<Shared>(std::move(delegate), clock, executor, std::move(logger))) {}

ProtocolSessionMetricReporter::~ProtocolSessionMetricReporter() {
    // Reports still waiting end at once and call nothing more.
    CancellationToken waits;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->generation;
        waits = shared_->currentWaits;
    }
    waits.cancel();
}

void ProtocolSessionMetricReporter::setAdapter(const std::shared_ptr<ProtocolSessionMetricsAdapter> &adapter) {
    std::lock_guard lock(shared_->mutex);
    shared_->adapter = adapter;
}

void ProtocolSessionMetricReporter::start() {
    if (!shared_->delegate->isEnabled()) {
        shared_->logger.info("SessionMetricTracker is disabled and cannot be started");
        return;
    }
    Run run;
    CancellationToken earlier;
    {
        std::lock_guard lock(shared_->mutex);
        earlier = shared_->currentWaits;
        shared_->currentWaits = CancellationToken();
        run = Run{++shared_->generation, shared_->currentWaits};
        shared_->isStopped = false;
    }
    earlier.cancel();
    shared_->running += 3;
    auto &executor = shared_->executor;
    platform::async::spawn(
        executor,
        sendOnce(
            shared_,
            run,
            "Adapter not set in SessionMetricTracker.sendSsig",
            &ProtocolSessionMetricsAdapter::getConnectToFirstFrameDuration,
            &ProtocolSessionMetricTrackerDelegate::onSendSsig,
            MaxSsigRetries,
            true),
        shared_->logger);
    platform::async::spawn(
        executor,
        sendOnce(
            shared_,
            run,
            "Adapter not set in SessionMetricTracker.sendIsStreaming",
            &ProtocolSessionMetricsAdapter::getStreamingLatency,
            &ProtocolSessionMetricTrackerDelegate::onSendStreaming,
            MaxStreamingRetries,
            false),
        shared_->logger);
    platform::async::spawn(executor, sendInsessionStatistics(shared_, run), shared_->logger);
}

void ProtocolSessionMetricReporter::stop() {
    shared_->stop(std::nullopt);
}

bool ProtocolSessionMetricReporter::isStopped() const {
    return shared_->isStopped.load();
}

std::size_t ProtocolSessionMetricReporter::runningReports() const {
    return shared_->running.load();
}

} // namespace protocols
