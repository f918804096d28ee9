#pragma once

#include <cstdint>

namespace clientruntime {

// What a retry strategy hands a call before its first attempt and is given back before each retry and on success.
// Held by std::shared_ptr; confined to its call.
class RetryToken {
public:
    virtual ~RetryToken() = default;

    // The retries made so far.
    [[nodiscard]] virtual std::int64_t retryCount() const = 0;
};

} // namespace clientruntime
