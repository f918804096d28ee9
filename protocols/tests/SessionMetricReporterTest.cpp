#include "protocols/ProtocolSessionMetricReporter.h"

#include "platform/async/Clock.h"
#include "platform/async/MainExecutor.h"
#include "platform/async/SyncWait.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using namespace protocols;
using namespace std::chrono_literals;
using platform::async::runMainUntil;
using platform::logging::Level;

class FakeMetricsAdapter final : public ProtocolSessionMetricsAdapter {
public:
    std::optional<std::uint64_t> getStreamingLatency() override { return read(streamingLatency, streamingReads); }
    std::optional<std::uint64_t> getLatency() override { return read(latency, latencyReads); }
    std::optional<std::uint64_t> getFrameRate() override { return read(frameRate, unused); }
    std::optional<std::uint64_t> getConnectToFirstFrameDuration() override {
        return read(connectToFirstFrame, firstFrameReads);
    }
    std::optional<std::uint64_t> getDisplayTopologySize() override { return read(topologySize, unused); }

    void set(std::optional<std::uint64_t> FakeMetricsAdapter::*field, std::optional<std::uint64_t> value) {
        std::lock_guard lock(mutex);
        this->*field = value;
    }

    std::optional<std::uint64_t> streamingLatency;
    std::optional<std::uint64_t> latency;
    std::optional<std::uint64_t> frameRate;
    std::optional<std::uint64_t> connectToFirstFrame;
    std::optional<std::uint64_t> topologySize;
    std::atomic<int> streamingReads{0};
    std::atomic<int> latencyReads{0};
    std::atomic<int> firstFrameReads{0};

private:
    std::optional<std::uint64_t> read(const std::optional<std::uint64_t> &value, std::atomic<int> &reads) {
        ++reads;
        std::lock_guard lock(mutex);
        return value;
    }
    std::mutex mutex;
    std::atomic<int> unused{0};
};

class RecordingTrackerDelegate final : public ProtocolSessionMetricTrackerDelegate {
public:
    struct Statistics {
        std::uint64_t rtt;
        std::uint64_t fps;
        std::uint64_t topologySize;
        friend bool operator==(const Statistics &, const Statistics &) = default;
    };
    bool isEnabled() const override { return enabled; }
    void onSendSsig(std::optional<std::uint64_t> latency) override {
        std::lock_guard lock(mutex);
        ssig.push_back(latency);
    }
    void onSendStreaming(std::optional<std::uint64_t> latency) override {
        std::lock_guard lock(mutex);
        streaming.push_back(latency);
    }
    void onSendStatistics(std::uint64_t sessionRtt, std::uint64_t fps, std::uint64_t toplogiesSize) override {
        std::lock_guard lock(mutex);
        statistics.push_back({sessionRtt, fps, toplogiesSize});
    }
    template <typename T> std::size_t count(const std::vector<T> &calls) {
        std::lock_guard lock(mutex);
        return calls.size();
    }

    std::atomic<bool> enabled{true};
    std::mutex mutex;
    std::vector<std::optional<std::uint64_t>> ssig;
    std::vector<std::optional<std::uint64_t>> streaming;
    std::vector<Statistics> statistics;
};

// The reports run on the main executor and wait on a manual clock; the test pumps the main context until what it
// expects has happened.
class SessionMetricReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        adapter->connectToFirstFrame = 1200;
        adapter->streamingLatency = 1500;
        adapter->latency = 40;
        adapter->frameRate = 60;
        adapter->topologySize = 1920 * 1080;
        reporter->setAdapter(adapter);
    }
    void TearDown() override {
        reporter->stop();
        EXPECT_TRUE(runMainUntil([&] { return reporter->runningReports() == 0; }, 5s));
    }

    // Advances the clock and waits until every report that is still running waits again.
    void advance(std::chrono::seconds by, std::size_t timers) {
        clock.advance(by);
        ASSERT_TRUE(runMainUntil([&] { return clock.pendingTimers() == timers; }, 5s)) << clock.pendingTimers();
    }

    platform::async::ManualClock clock;
    std::shared_ptr<FakeMetricsAdapter> adapter = std::make_shared<FakeMetricsAdapter>();
    std::shared_ptr<RecordingTrackerDelegate> delegate = std::make_shared<RecordingTrackerDelegate>();
    std::shared_ptr<::testsupport::RecordingHandler> log = std::make_shared<::testsupport::RecordingHandler>();
    std::unique_ptr<ProtocolSessionMetricReporter> reporter = std::make_unique<ProtocolSessionMetricReporter>(
        delegate, clock, platform::async::MainExecutor::shared(), platform::logging::Logger("test", log));
};

TEST_F(SessionMetricReporterTest, ReportsBothLatenciesOnceAndStatisticsEvery300Seconds) {
    reporter->start();
    ASSERT_TRUE(
        runMainUntil([&] { return delegate->count(delegate->statistics) == 1 && clock.pendingTimers() == 1; }, 5s));
    EXPECT_EQ(delegate->ssig, (std::vector<std::optional<std::uint64_t>>{1200}));
    EXPECT_EQ(delegate->streaming, (std::vector<std::optional<std::uint64_t>>{1500}));
    EXPECT_EQ(reporter->runningReports(), 1u) << "the one-time reports have ended";
    advance(300s, 1);
    advance(300s, 1);
    const std::vector<RecordingTrackerDelegate::Statistics> want(3, {40, 60, 1920 * 1080});
    EXPECT_EQ(delegate->statistics, want);
}

TEST_F(SessionMetricReporterTest, SamplesAgainAfter30SecondsWhileTheRoundTripTimeIsOutOfRange) {
    struct Case {
        const char *name;
        std::optional<std::uint64_t> rtt;
        bool reported;
    };
    const Case cases[] = {
        {"0", 0, false},
        {"1", 1, true},
        {"9,999,998", 9'999'998, true},
        {"9,999,999", 9'999'999, false},
        {"absent", std::nullopt, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto a = std::make_shared<FakeMetricsAdapter>();
        a->connectToFirstFrame = 1;
        a->streamingLatency = 1;
        a->latency = c.rtt;
        auto d = std::make_shared<RecordingTrackerDelegate>();
        ProtocolSessionMetricReporter r(
            d, clock, platform::async::MainExecutor::shared(), platform::logging::Logger("test", log));
        r.setAdapter(a);
        r.start();
        ASSERT_TRUE(runMainUntil([&] { return a->latencyReads == 1 && clock.pendingTimers() == 1; }, 5s));
        EXPECT_EQ(d->count(d->statistics), c.reported ? 1u : 0u);
        if (c.reported) {
            EXPECT_EQ(d->statistics[0], (RecordingTrackerDelegate::Statistics{*c.rtt, 0, 0}))
                << "absent frame rate and topology size are reported as 0";
        }
        const auto wait = c.reported ? 300s : 30s;
        clock.advance(wait - 1s);
        runMainUntil([] { return false; }, 20ms);
        EXPECT_EQ(a->latencyReads, 1) << "no sample before the wait is over";
        clock.advance(1s);
        ASSERT_TRUE(runMainUntil([&] { return a->latencyReads == 2 && clock.pendingTimers() == 1; }, 5s));
        r.stop();
        ASSERT_TRUE(runMainUntil([&] { return r.runningReports() == 0; }, 5s));
    }
}

TEST_F(SessionMetricReporterTest, GivesUpOnTheFirstFrameAfter45ChecksSevenSecondsApartAndStops) {
    adapter->set(&FakeMetricsAdapter::connectToFirstFrame, std::nullopt);
    adapter->set(&FakeMetricsAdapter::streamingLatency, std::nullopt);
    adapter->set(&FakeMetricsAdapter::latency, 0);
    reporter->start();
    ASSERT_TRUE(runMainUntil([&] { return clock.pendingTimers() == 3; }, 5s));
    for (int check = 1; check < 45; ++check) {
        SCOPED_TRACE(check);
        EXPECT_EQ(adapter->firstFrameReads, check);
        advance(7s, 3);
    }
    EXPECT_EQ(adapter->firstFrameReads, 45);
    EXPECT_TRUE(delegate->ssig.empty());
    clock.advance(7s);
    ASSERT_TRUE(runMainUntil([&] { return reporter->runningReports() == 0; }, 5s))
        << "the statistics report ends at its next check";
    EXPECT_EQ(delegate->ssig, (std::vector<std::optional<std::uint64_t>>{std::nullopt}));
    EXPECT_TRUE(delegate->streaming.empty()) << "the streaming report gives up without a call";
    EXPECT_EQ(adapter->firstFrameReads, 45);
    EXPECT_EQ(adapter->streamingReads, 45);
    EXPECT_TRUE(reporter->isStopped());
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(SessionMetricReporterTest, StopsDuringALongWaitWithoutAnotherReport) {
    reporter->start();
    ASSERT_TRUE(
        runMainUntil([&] { return delegate->count(delegate->statistics) == 1 && clock.pendingTimers() == 1; }, 5s));
    clock.advance(120s);
    reporter->stop();
    EXPECT_TRUE(reporter->isStopped());
    ASSERT_TRUE(runMainUntil([&] { return reporter->runningReports() == 0; }, 5s));
    clock.advance(600s);
    runMainUntil([] { return false; }, 20ms);
    EXPECT_EQ(delegate->count(delegate->statistics), 1u);
    EXPECT_EQ(adapter->latencyReads, 1);
}

// A report of an earlier start that is still waiting must not go on once the reporter was stopped and started
// again: each reconnect would add a set of reports, and statistics would arrive twice per interval.
TEST_F(SessionMetricReporterTest, RunsOneSetOfReportsAfterStopAndStart) {
    reporter->start();
    ASSERT_TRUE(
        runMainUntil([&] { return delegate->count(delegate->statistics) == 1 && clock.pendingTimers() == 1; }, 5s));
    clock.advance(100s);
    reporter->stop();
    reporter->start();
    ASSERT_TRUE(runMainUntil(
        [&] {
            return delegate->count(delegate->statistics) == 2 && reporter->runningReports() == 1 &&
                   clock.pendingTimers() == 1;
        },
        5s));
    EXPECT_EQ(delegate->count(delegate->ssig), 2u) << "the one-time reports run again";
    for (int interval = 1; interval <= 3; ++interval) {
        SCOPED_TRACE(interval);
        advance(300s, 1);
        EXPECT_EQ(delegate->count(delegate->statistics), 2u + interval);
    }
    EXPECT_EQ(reporter->runningReports(), 1u);

    // A start without a stop in between supersedes the running set as well.
    reporter->start();
    ASSERT_TRUE(runMainUntil(
        [&] { return delegate->count(delegate->statistics) == 6 && reporter->runningReports() == 1; }, 5s));
    advance(300s, 1);
    EXPECT_EQ(delegate->count(delegate->statistics), 7u);
}

TEST_F(SessionMetricReporterTest, DoesNothingWhileTheDelegateIsDisabled) {
    delegate->enabled = false;
    reporter->start();
    reporter->stop();
    EXPECT_EQ(reporter->runningReports(), 0u);
    EXPECT_FALSE(reporter->isStopped());
    runMainUntil([] { return false; }, 20ms);
    EXPECT_TRUE(log->contains(Level::info, "SessionMetricTracker is disabled and cannot be started"));
    EXPECT_TRUE(log->contains(Level::info, "SessionMetricTracker is disabled in stop"));
    EXPECT_TRUE(delegate->ssig.empty());
    EXPECT_TRUE(delegate->statistics.empty());
    EXPECT_EQ(adapter->latencyReads, 0);
    delegate->enabled = true;
}

TEST_F(SessionMetricReporterTest, LogsOneErrorPerReportWithoutAnAdapter) {
    ProtocolSessionMetricReporter bare(
        delegate, clock, platform::async::MainExecutor::shared(), platform::logging::Logger("test", log));
    bare.start();
    ASSERT_TRUE(runMainUntil([&] { return bare.runningReports() == 0; }, 5s));
    EXPECT_EQ(
        log->messages(Level::error),
        (std::vector<std::string>{
            "Adapter not set in SessionMetricTracker.sendSsig",
            "Adapter not set in SessionMetricTracker.sendIsStreaming",
            "Adapter not set in SessionMetricTracker.sendInsessionStatistics"}));
    EXPECT_TRUE(delegate->ssig.empty());
    EXPECT_TRUE(delegate->statistics.empty());
}

TEST_F(SessionMetricReporterTest, EndsItsReportsWhenTheAdapterIsGone) {
    adapter->set(&FakeMetricsAdapter::connectToFirstFrame, std::nullopt);
    reporter->start();
    ASSERT_TRUE(runMainUntil([&] { return clock.pendingTimers() == 2; }, 5s));
    adapter.reset();
    clock.advance(300s);
    ASSERT_TRUE(runMainUntil([&] { return reporter->runningReports() == 0; }, 5s))
        << "the reporter does not keep its adapter alive";
    EXPECT_TRUE(delegate->ssig.empty());
}

} // namespace
