#pragma once

#include <cstdint>

namespace clientruntime {

// Gives the delay before a retry from the number of retries made so far (0 before the first). Any thread.
class RetryBackoffStrategy {
public:
    virtual ~RetryBackoffStrategy() = default;

    // Seconds.
    [[nodiscard]] virtual double computeNextBackoffDelay(std::int64_t attempt) const = 0;
};

} // namespace clientruntime
