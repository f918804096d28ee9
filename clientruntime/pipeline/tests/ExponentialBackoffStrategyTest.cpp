#include "clientruntime/ExponentialBackoffStrategy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using clientruntime::ExponentialBackoffStrategy;

TEST(ExponentialBackoffStrategy, TheLowestAndHighestDrawsGiveZeroAndTheWholeBound) {
    // Draws of 0 and of 2^53, divided by 2^53.
    for (const double draw : {0.0, 1.0}) {
        ExponentialBackoffStrategy backoff;
        backoff.random = [draw] { return draw; };
        for (std::int64_t attempt = 0; attempt <= 10; ++attempt) {
            SCOPED_TRACE(attempt);
            const double bound = std::min(20.0, std::pow(2.0, static_cast<double>(attempt)));
            EXPECT_EQ(backoff.computeNextBackoffDelay(attempt), draw * bound);
        }
        // Far past the range of a double the bound stays 20 and a draw of 0 stays 0.
        EXPECT_EQ(backoff.computeNextBackoffDelay(5000), draw * 20.0);
    }
}

TEST(ExponentialBackoffStrategy, TheOptionsJitterAndScaleDoNotEnter) {
    ExponentialBackoffStrategy backoff;
    backoff.random = [] { return 0.75; };
    backoff.options.jitterType = clientruntime::ExponentialBackOffJitterType::none;
    backoff.options.backoffScaleValue = 3.0;
    EXPECT_EQ(backoff.computeNextBackoffDelay(2), 3.0);
    backoff.options.maxBackoff = 2.5;
    EXPECT_EQ(backoff.computeNextBackoffDelay(2), 2.5);
}

// Many draws of the system's random source: each back-off within [0, 1], [0, 2], ... [0, 20], spread evenly over
// [0, 2^attempt) and so, from the sixth retry on, at the cap of 20 for the share past it. Each count within six
// standard deviations of what it expects.
TEST(ExponentialBackoffStrategy, TheSystemDrawsStayWithinEachBoundAndSpreadAcrossIt) {
    constexpr int kDraws = 3000;
    const ExponentialBackoffStrategy backoff;
    auto expectAbout = [](int count, double p, const char *what) {
        const double mean = kDraws * p;
        EXPECT_LE(std::abs(count - mean), 6 * std::sqrt(mean * (1 - p)) + 1) << what << ": " << count;
    };
    for (std::int64_t attempt = 0; attempt <= 10; ++attempt) {
        SCOPED_TRACE(attempt);
        const double power = std::pow(2.0, static_cast<double>(attempt));
        const double bound = std::min(20.0, power);
        std::array<int, 10> tenths{};
        int capped = 0;
        int outside = 0;
        for (int i = 0; i < kDraws; ++i) {
            const double delay = backoff.computeNextBackoffDelay(attempt);
            if (!(delay >= 0.0 && delay <= bound)) {
                ++outside;
            } else if (delay == 20.0 && power > 20.0) {
                ++capped;
            } else {
                ++tenths[std::min<std::size_t>(9, static_cast<std::size_t>(delay / bound * 10))];
            }
        }
        EXPECT_EQ(outside, 0);
        const double tenth = bound / 10 / power;
        for (const int count : tenths) {
            expectAbout(count, tenth, "a tenth");
        }
        expectAbout(capped, 1 - bound / power, "at the cap");
    }
}

} // namespace
