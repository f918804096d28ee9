/*
 * Counts frames per display and reports the rate of the busiest one since the previous reading.
 * countFrame and takeFrameRate share the counts under a lock, and reading a count resets it.
 */
#include "protocols/PCoIPFramesCounter.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace protocols {

PCoIPFramesCounter::PCoIPFramesCounter(std::size_t count)
    : PCoIPFramesCounter(count, platform::async::Clock::system()) {}

PCoIPFramesCounter::PCoIPFramesCounter(std::size_t count, const platform::async::Clock &clock)
    : clock_(clock), framesCount_(count, 0), framesCountStartDate_(clock.now()) {}

void PCoIPFramesCounter::countFrame(std::int32_t display) {
    if (display < 0 || static_cast<std::size_t>(display) >= framesCount_.size()) {
        return;
    }
    std::lock_guard lock(lock_);
    ++framesCount_[static_cast<std::size_t>(display)];
}

std::uint64_t PCoIPFramesCounter::takeFrameRate() {
    auto now = clock_.now();
    auto interval = std::chrono::duration<double, std::milli>(now - framesCountStartDate_).count();
    std::uint64_t result = 0;
    // With no time elapsed the result is 0 and the counts stay for the next call. Otherwise 30
    // frames in 500 ms give 30 * 1000 / 500 = 60, and the highest display wins.
    if (interval > 0) {
        for (std::int64_t &count : framesCount_) {
            std::int64_t taken = 0;
            {
                std::lock_guard lock(lock_);
                taken = count;
                count = 0;
            }
            auto rate = static_cast<std::uint64_t>(std::round(static_cast<double>(taken) * 1000.0 / interval));
            result = std::max(result, rate);
        }
    }
    framesCountStartDate_ = now;
    return result;
}

} // namespace protocols
