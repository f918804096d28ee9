#pragma once

#include <tazu/http/connection_monitor.h>

#include <cstdint>

namespace runtimekit {

// A connection whose throughput stays below the minimum for longer than the interval is closed
// (TAZU_ERROR_HTTP_CHANNEL_THROUGHPUT_FAILURE).
struct HTTPMonitoringOptions {
    using RawType = tazu_http_connection_monitoring_options;

    std::uint64_t minThroughputBytesPerSecond = 0;
    std::uint32_t allowableThroughputFailureInterval = 0; // seconds

    // No statistics observer.
    template <typename Body> auto withCStruct(Body &&body) const {
        tazu_http_connection_monitoring_options raw{};
        raw.minimum_throughput_bytes_per_second = minThroughputBytesPerSecond;
        raw.allowable_throughput_failure_interval_seconds = allowableThroughputFailureInterval;
        return body(static_cast<const tazu_http_connection_monitoring_options &>(raw));
    }
};

} // namespace runtimekit
