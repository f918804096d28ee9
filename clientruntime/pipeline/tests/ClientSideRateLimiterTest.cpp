#include "clientruntime/ClientSideRateLimiter.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <latch>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using clientruntime::ClientSideRateLimiter;

// A clock that reads what the test sets.
struct TestClock {
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(0.0);

    [[nodiscard]] ClientSideRateLimiter::Clock function() const {
        return [now = now] { return now->load(); };
    }
    void set(double seconds) const { now->store(seconds); }
};

TEST(ClientSideRateLimiter, StartsDisabledAndNeverDelaysOrSpendsUntilAThrottledFailure) {
    TestClock clock;
    clock.set(1000.75);
    ClientSideRateLimiter limiter(clock.function());
    EXPECT_FALSE(limiter.enabled());
    EXPECT_EQ(limiter.lastTXRateBucket(), 1000.0) << "the creation time rounded down to a whole second";
    EXPECT_EQ(limiter.lastThrottleTime(), 1000.75);
    EXPECT_EQ(limiter.lastTimestamp(), 0.0);
    for (const double amount : {1.0, 0.0, 1e9}) {
        EXPECT_EQ(limiter.acquireToken(amount), std::nullopt);
    }
    EXPECT_EQ(limiter.currentCapacity(), 0.0);
    EXPECT_EQ(limiter.lastTimestamp(), 0.0) << "no refill either";

    // Failures that are not throttled move the rate while the limiter stays disabled.
    clock.set(1001.25);
    limiter.updateSendingRate(false);
    EXPECT_FALSE(limiter.enabled());
    EXPECT_EQ(limiter.measuredTXRate(), 0.8) << "one request in the second before 1001.0";
    EXPECT_EQ(limiter.acquireToken(1.0), std::nullopt);
    clock.set(1001.5);
    limiter.updateSendingRate(true);
    EXPECT_TRUE(limiter.enabled());
}

TEST(ClientSideRateLimiter, AThrottledFailureCutsTheRateToSeventyPercentOfTheMeasuredRate) {
    struct Case {
        const char *name;
        std::vector<std::pair<double, int>> before; // unthrottled updates: at, count
        double throttledAt;
        double wantMeasured;
        double wantFillRate;
        double wantMaxCapacity;
    };
    const Case cases[] = {
        // 5 requests in [0, 2) measure 2.5 (smoothed 2), then 6 in [2, 2.5) measure 12: 0.8 * 12 + 0.2 * 2 = 10.
        {"measured 10", {{0.1, 4}, {2.0, 1}, {2.1, 5}}, 2.5, 10.0, 7.0, 7.0},
        // One request in [0, 4): 0.25, smoothed 0.2; 70 % of it is below both minimums.
        {"measured 0.2", {}, 4.0, 0.2, 0.5, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        ClientSideRateLimiter limiter(clock.function());
        for (const auto &[at, count] : c.before) {
            clock.set(at);
            for (int i = 0; i < count; ++i) {
                limiter.updateSendingRate(false);
            }
        }
        ASSERT_FALSE(limiter.enabled());
        clock.set(c.throttledAt);
        limiter.updateSendingRate(true);
        EXPECT_DOUBLE_EQ(limiter.measuredTXRate(), c.wantMeasured);
        EXPECT_DOUBLE_EQ(limiter.lastMaxRate(), c.wantMeasured);
        EXPECT_DOUBLE_EQ(limiter.fillRate(), c.wantFillRate);
        EXPECT_DOUBLE_EQ(limiter.maxCapacity(), c.wantMaxCapacity);
        EXPECT_DOUBLE_EQ(limiter.timeWindow(), std::cbrt(c.wantMeasured * 0.3 / 0.4));
        EXPECT_EQ(limiter.lastThrottleTime(), c.throttledAt);
        EXPECT_TRUE(limiter.enabled());
    }
}

// Enabled at 0 with an empty bucket; five requests by 4.0 measure 1.25 a second (smoothed 1), which caps the cubic
// rate at 2; the bucket has refilled to its 1 token at the old fill rate of 0.5.
std::unique_ptr<ClientSideRateLimiter> enabledWithFillRateTwo(const TestClock &clock) {
    clock.set(0.0);
    auto limiter = std::make_unique<ClientSideRateLimiter>(clock.function());
    limiter->updateSendingRate(true);
    for (int i = 0; i < 3; ++i) {
        limiter->updateSendingRate(false);
    }
    clock.set(4.0);
    limiter->updateSendingRate(false);
    return limiter;
}

TEST(ClientSideRateLimiter, AnEmptyBucketDelaysByTheTimeToRefillAndGoesBelowZero) {
    TestClock clock;
    const auto owned = enabledWithFillRateTwo(clock);
    ClientSideRateLimiter &limiter = *owned;
    ASSERT_TRUE(limiter.enabled());
    ASSERT_EQ(limiter.fillRate(), 2.0);
    ASSERT_EQ(limiter.currentCapacity(), 1.0);
    EXPECT_EQ(limiter.acquireToken(1.0), std::nullopt);
    EXPECT_EQ(limiter.currentCapacity(), 0.0);
    EXPECT_EQ(limiter.acquireToken(1.0), 0.5);
    EXPECT_EQ(limiter.currentCapacity(), -1.0);
    EXPECT_EQ(limiter.acquireToken(1.0), 1.0);
    EXPECT_EQ(limiter.currentCapacity(), -2.0);
    // A second later the bucket has refilled by 2.
    clock.set(5.0);
    EXPECT_EQ(limiter.acquireToken(0.5), 0.25);
    EXPECT_EQ(limiter.currentCapacity(), -0.5);
    // The refill stops at the bucket's size.
    clock.set(60.0);
    EXPECT_EQ(limiter.acquireToken(1.0), std::nullopt);
    EXPECT_EQ(limiter.currentCapacity(), 1.0);
}

TEST(ClientSideRateLimiter, MeasuresTheRateOncePerHalfSecondBucket) {
    TestClock clock;
    ClientSideRateLimiter limiter(clock.function());
    clock.set(1.2);
    limiter.updateSendingRate(false); // closes [0, 1): 1 request a second
    EXPECT_EQ(limiter.measuredTXRate(), 0.8);
    EXPECT_EQ(limiter.lastTXRateBucket(), 1.0);
    EXPECT_EQ(limiter.requestCount(), 0);
    clock.set(1.4);
    limiter.updateSendingRate(false); // still in [1, 1.5)
    EXPECT_EQ(limiter.measuredTXRate(), 0.8);
    EXPECT_EQ(limiter.requestCount(), 1);
    clock.set(2.7);
    limiter.updateSendingRate(false); // closes [1, 2.5): 2 requests in 1.5 s
    EXPECT_DOUBLE_EQ(limiter.measuredTXRate(), 2.0 / 1.5 * 0.8 + 0.8 * 0.2);
    EXPECT_EQ(limiter.lastTXRateBucket(), 2.5);
    EXPECT_EQ(limiter.requestCount(), 0);
}

// 16 threads take one token each from one enabled limiter at one moment: 16 tokens are spent, and the delays are
// those of 16 acquisitions one after the other, whichever came first.
TEST(ClientSideRateLimiter, SixteenThreadsAcquiringSpendExactlyOneTokenEach) {
    constexpr int kThreads = 16;
    TestClock clock;
    const auto owned = enabledWithFillRateTwo(clock);
    ClientSideRateLimiter &limiter = *owned;
    const double before = limiter.currentCapacity();
    std::latch start(kThreads);
    std::vector<double> delays(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            delays[i] = limiter.acquireToken(1.0).value_or(0.0);
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(limiter.currentCapacity(), before - kThreads);
    std::sort(delays.begin(), delays.end());
    for (int k = 0; k < kThreads; ++k) {
        const double left = before - k; // what the k-th acquisition found
        EXPECT_EQ(delays[k], left < 1.0 ? (1.0 - left) / 2.0 : 0.0) << k;
    }
}

// The limiter against the same formulas written out in Python, over a scripted sequence of throttled and
// unthrottled failures and acquisitions at increasing times.
TEST(ClientSideRateLimiter, FollowsAnIndependentModelThroughTwoHundredSteps) {
    std::ifstream modelFile(CLIENTRUNTIME_RATE_LIMITER_MODEL);
    ASSERT_TRUE(modelFile) << CLIENTRUNTIME_RATE_LIMITER_MODEL;
    const std::string model((std::istreambuf_iterator<char>(modelFile)), std::istreambuf_iterator<char>());

    std::mt19937 random(66); // fixed: the same script every run
    std::uniform_real_distribution<double> gap(0.0, 0.9);
    std::uniform_int_distribution<int> kind(0, 9);
    TestClock clock;
    double now = 7.3;
    clock.set(now);
    ClientSideRateLimiter limiter(clock.function());
    std::ostringstream script;
    script.precision(17);
    script << "create " << now << "\n";

    struct Got {
        double fillRate, maxCapacity, currentCapacity, measuredTXRate;
        std::optional<double> delay;
    };
    std::vector<Got> got;
    for (int step = 0; step < 200; ++step) {
        // Several steps share one moment now and then, so acquisitions meet a bucket that did not refill.
        if (kind(random) > 2) {
            now += gap(random);
        }
        clock.set(now);
        const int k = kind(random);
        std::optional<double> delay;
        if (k < 3) {
            limiter.updateSendingRate(true);
            script << "update " << now << " 1\n";
        } else if (k < 6) {
            limiter.updateSendingRate(false);
            script << "update " << now << " 0\n";
        } else {
            const double amount = k == 9 ? 2.5 : 1.0;
            delay = limiter.acquireToken(amount);
            script << "acquire " << now << " " << amount << "\n";
        }
        got.push_back(
            {limiter.fillRate(), limiter.maxCapacity(), limiter.currentCapacity(), limiter.measuredTXRate(), delay});
    }

    const testsupport::PythonResult result = testsupport::runPython(model, script.str());
    ASSERT_EQ(result.status, 0) << result.out;
    std::istringstream lines(result.out);
    auto near = [](double want, double have) {
        return std::abs(want - have) <= 1e-9 * std::max({1.0, std::abs(want), std::abs(have)});
    };
    int delays = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        std::string delayText;
        double fillRate = 0, maxCapacity = 0, currentCapacity = 0, measured = 0;
        ASSERT_TRUE(lines >> fillRate >> maxCapacity >> currentCapacity >> measured >> delayText);
        EXPECT_PRED2(near, fillRate, got[i].fillRate);
        EXPECT_PRED2(near, maxCapacity, got[i].maxCapacity);
        EXPECT_PRED2(near, currentCapacity, got[i].currentCapacity);
        EXPECT_PRED2(near, measured, got[i].measuredTXRate);
        if (delayText == "none") {
            EXPECT_EQ(got[i].delay, std::nullopt);
        } else {
            ASSERT_TRUE(got[i].delay.has_value());
            EXPECT_PRED2(near, std::stod(delayText), *got[i].delay);
            ++delays;
        }
    }
    EXPECT_GT(delays, 10) << "the script makes the limiter delay";
}

} // namespace
