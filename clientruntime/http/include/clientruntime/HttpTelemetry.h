#pragma once

#include "clientruntime/AsyncMeasurementHandle.h"
#include "clientruntime/Attributes.h"
#include "clientruntime/Histogram.h"
#include "clientruntime/HttpMetricsUsage.h"
#include "clientruntime/LoggerProvider.h"
#include "clientruntime/MonotonicCounter.h"
#include "clientruntime/TelemetryContextManager.h"
#include "clientruntime/TelemetryProvider.h"
#include "clientruntime/TracerProvider.h"

#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// What one HTTP engine reports about its transfers: the provider's context manager, tracer and logger providers,
// the scope and name of each request's span, the eight "wrenfold.client.http." instruments (made at construction on
// one meter of the meter scope) and the pool's usage figures that the three asynchronous instruments report when the
// back end collects. Held by std::shared_ptr and shared by every request of its engine; any thread. The usage
// figures are read and replaced under one lock; the callbacks share them, so a back end that collects after this
// object is gone still reads valid figures.
class HttpTelemetry {
public:
    // Without a meter scope or tracer scope, |httpScope|; without a span name, "HTTP".
    HttpTelemetry(
        std::string httpScope,
        const std::shared_ptr<TelemetryProvider> &telemetryProvider,
        std::optional<std::string> meterScope = std::nullopt,
        std::optional<Attributes> meterAttributes = std::nullopt,
        std::optional<std::string> tracerScope = std::nullopt,
        std::optional<Attributes> tracerAttributes = std::nullopt,
        std::optional<std::string> spanName = std::nullopt,
        std::optional<Attributes> spanAttributes = std::nullopt);
    HttpTelemetry(const HttpTelemetry &) = delete;
    HttpTelemetry &operator=(const HttpTelemetry &) = delete;

    [[nodiscard]] const std::shared_ptr<TelemetryContextManager> &contextManager() const { return contextManager_; }
    [[nodiscard]] const std::shared_ptr<TracerProvider> &tracerProvider() const { return tracerProvider_; }
    [[nodiscard]] const std::shared_ptr<LoggerProvider> &loggerProvider() const { return loggerProvider_; }
    [[nodiscard]] const std::string &tracerScope() const { return tracerScope_; }
    [[nodiscard]] const std::string &spanName() const { return spanName_; }
    [[nodiscard]] const std::optional<Attributes> &tracerAttributes() const { return tracerAttributes_; }
    [[nodiscard]] const std::optional<Attributes> &spanAttributes() const { return spanAttributes_; }

    // Seconds a request spent obtaining its connection or stream.
    [[nodiscard]] const std::shared_ptr<Histogram> &connectionsAcquireDuration() const {
        return connectionsAcquireDuration_;
    }
    // Reports connectionsLimit, with empty attributes.
    [[nodiscard]] const std::shared_ptr<AsyncMeasurementHandle> &connectionsLimit() const { return connectionsLimit_; }
    // Reports idleConnections ("state" = "idle"), then acquiredConnections ("state" = "acquired").
    [[nodiscard]] const std::shared_ptr<AsyncMeasurementHandle> &connectionsUsage() const { return connectionsUsage_; }
    [[nodiscard]] const std::shared_ptr<Histogram> &connectionsUptime() const { return connectionsUptime_; }
    // Reports inflightRequests ("state" = "inflight"), then queuedRequests ("state" = "queued").
    [[nodiscard]] const std::shared_ptr<AsyncMeasurementHandle> &requestsUsage() const { return requestsUsage_; }
    [[nodiscard]] const std::shared_ptr<Histogram> &requestsQueuedDuration() const { return requestsQueuedDuration_; }
    // Byte counts, with the attribute "server.address".
    [[nodiscard]] const std::shared_ptr<MonotonicCounter> &bytesSent() const { return bytesSent_; }
    [[nodiscard]] const std::shared_ptr<MonotonicCounter> &bytesReceived() const { return bytesReceived_; }

    [[nodiscard]] HttpMetricsUsage httpMetricsUsage() const;
    // Replaces all five figures in one step.
    void setHttpMetricsUsage(const HttpMetricsUsage &usage);

    struct Usage;

private:
    std::shared_ptr<Usage> usage_;
    std::shared_ptr<TelemetryContextManager> contextManager_;
    std::shared_ptr<TracerProvider> tracerProvider_;
    std::shared_ptr<LoggerProvider> loggerProvider_;
    std::string tracerScope_;
    std::string spanName_;
    std::optional<Attributes> tracerAttributes_;
    std::optional<Attributes> spanAttributes_;
    std::shared_ptr<Histogram> connectionsAcquireDuration_;
    std::shared_ptr<AsyncMeasurementHandle> connectionsLimit_;
    std::shared_ptr<AsyncMeasurementHandle> connectionsUsage_;
    std::shared_ptr<Histogram> connectionsUptime_;
    std::shared_ptr<AsyncMeasurementHandle> requestsUsage_;
    std::shared_ptr<Histogram> requestsQueuedDuration_;
    std::shared_ptr<MonotonicCounter> bytesSent_;
    std::shared_ptr<MonotonicCounter> bytesReceived_;
};

} // namespace clientruntime
