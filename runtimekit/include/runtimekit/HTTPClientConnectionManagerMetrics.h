#pragma once

#include <cstddef>

namespace runtimekit {

// A snapshot of a pool's counts, taken under its C lock. Of a connection manager: idle connections, acquisitions
// waiting, connections handed out; of an HTTP/2 stream manager: free stream slots, acquisitions waiting, open streams.
struct HTTPClientConnectionManagerMetrics {
    std::size_t availableConcurrency = 0;
    std::size_t pendingConcurrencyAcquires = 0;
    std::size_t leasedConcurrency = 0;

    friend bool
    operator==(const HTTPClientConnectionManagerMetrics &, const HTTPClientConnectionManagerMetrics &) = default;
};

} // namespace runtimekit
