#pragma once

#include <cstdint>

namespace clientruntime {

// An HTTP engine's pool figures, as its telemetry reports them; the engine replaces all five after each
// acquisition of a connection.
struct HttpMetricsUsage {
    std::int64_t connectionsLimit = 0;    // connections allowed per endpoint
    std::int64_t idleConnections = 0;     // open and free
    std::int64_t acquiredConnections = 0; // in use
    std::int64_t inflightRequests = 0;    // being executed
    std::int64_t queuedRequests = 0;      // waiting for a connection

    bool operator==(const HttpMetricsUsage &) const = default;
};

} // namespace clientruntime
