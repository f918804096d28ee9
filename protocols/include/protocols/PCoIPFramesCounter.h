#pragma once

#include "platform/async/Clock.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace protocols {

// Frames per display since the last rate was taken. countFrame() comes from the library's refresh threads,
// takeFrameRate() from the caller's; each count is read and written under the lock, which is held for one count at
// a time.
class PCoIPFramesCounter {
public:
    // A counter for |count| displays on the system clock.
    explicit PCoIPFramesCounter(std::size_t count);
    // On |clock|, which must outlive the counter.
    PCoIPFramesCounter(std::size_t count, const platform::async::Clock &clock);
    PCoIPFramesCounter(const PCoIPFramesCounter &) = delete;
    PCoIPFramesCounter &operator=(const PCoIPFramesCounter &) = delete;

    // One more frame of |display|; an index outside the counter is ignored.
    void countFrame(std::int32_t display);
    // The frames per second of the busiest display since the start (or the last call), rounded half away from zero,
    // and a new interval from now. 0, counts kept, when no time has passed.
    [[nodiscard]] std::uint64_t takeFrameRate();

private:
    const platform::async::Clock &clock_;
    std::vector<std::int64_t> framesCount_;
    platform::async::Clock::TimePoint framesCountStartDate_;
    std::mutex lock_;
};

} // namespace protocols
