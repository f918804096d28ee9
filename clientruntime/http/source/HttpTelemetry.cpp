/*
 * Creates the HTTP client's metric instruments and holds the current connection and request
 * figures that some of them report. Histograms and counters are created for values recorded one by
 * one, while the up-down counters have callbacks that fetch the figures when a collection runs.
 * Figures enter through setHttpMetricsUsage and are copied out under one lock, both for the
 * callbacks and for httpMetricsUsage. The callbacks share ownership of that state and do not refer
 * to the telemetry object itself.
 */
#include "clientruntime/HttpTelemetry.h"

#include "clientruntime/AttributeKey.h"

#include <mutex>

namespace clientruntime {

// The figures and what the callbacks record them with: the attribute sets are made once, so a collection
// allocates nothing of its own.
struct HttpTelemetry::Usage {
    // Gives each attribute set the same key, "state", with a different value, so that one
    // instrument can report several figures side by side.
    explicit Usage(std::shared_ptr<TelemetryContextManager> contextManager)
        : contextManager(std::move(contextManager)) {
        const AttributeKey<std::string> state("state");
        idle.set(state, "idle");
        acquired.set(state, "acquired");
        inflight.set(state, "inflight");
        queued.set(state, "queued");
    }

    // Returns a copy, so the lock is released before the caller uses the figures and all of them
    // come from the same update.
    [[nodiscard]] HttpMetricsUsage read() const {
        std::lock_guard hold(lock);
        return figures;
    }

    // Guards the figures alone. The attribute sets are filled in the constructor and only read by
    // the callbacks, which therefore use them without locking.
    mutable std::mutex lock;
    HttpMetricsUsage figures;
    const std::shared_ptr<TelemetryContextManager> contextManager;
    const Attributes none;
    Attributes idle;
    Attributes acquired;
    Attributes inflight;
    Attributes queued;
};

// The provider is dereferenced at once and must not be null. A missing meter or tracer scope falls
// back to httpScope, and a missing span name to "HTTP".
HttpTelemetry::HttpTelemetry(
    std::string httpScope,
    const std::shared_ptr<TelemetryProvider> &telemetryProvider,
    std::optional<std::string> meterScope,
    std::optional<Attributes> meterAttributes,
    std::optional<std::string> tracerScope,
    std::optional<Attributes> tracerAttributes,
    std::optional<std::string> spanName,
    std::optional<Attributes> spanAttributes)
    : usage_(std::make_shared<Usage>(telemetryProvider->contextManager())),
      contextManager_(telemetryProvider->contextManager()), tracerProvider_(telemetryProvider->tracerProvider()),
      loggerProvider_(telemetryProvider->loggerProvider()), tracerScope_(tracerScope.value_or(httpScope)),
      spanName_(spanName.value_or("HTTP")), tracerAttributes_(std::move(tracerAttributes)),
      spanAttributes_(std::move(spanAttributes)) {
    const std::shared_ptr<Meter> meter =
        telemetryProvider->meterProvider()->getMeter(meterScope.value_or(httpScope), meterAttributes);

    // Each callback reads the figures at the moment of the collection, and records outside the lock with the
    // context current then.
    const std::shared_ptr<const Usage> usage = usage_;
    connectionsAcquireDuration_ = meter->createHistogram(
        "wrenfold.client.http.connections.acquire_duration",
        "s",
        "The time it takes a request to acquire a connection");
    // The limit is a single number with no state to tell apart, so it is recorded with the empty
    // attribute set.
    connectionsLimit_ = meter->createAsyncUpDownCounter(
        "wrenfold.client.http.connections.limit",
        [usage](LongAsyncMeasurement &measurement) {
            const HttpMetricsUsage figures = usage->read();
            measurement.record(figures.connectionsLimit, usage->none, usage->contextManager->current());
        },
        "{connection}",
        "The maximum open connections allowed/configured for the HTTP client");
    connectionsUsage_ = meter->createAsyncUpDownCounter(
        "wrenfold.client.http.connections.usage",
        [usage](LongAsyncMeasurement &measurement) {
            // One read serves both records, so idle and acquired belong together: with 3 idle and
            // 5 acquired connections, the collection gets 3 under "idle" and 5 under "acquired".
            const HttpMetricsUsage figures = usage->read();
            const std::shared_ptr<TelemetryContext> context = usage->contextManager->current();
            measurement.record(figures.idleConnections, usage->idle, context);
            measurement.record(figures.acquiredConnections, usage->acquired, context);
        },
        "{connection}",
        "Current state of connections pool");
    connectionsUptime_ = meter->createHistogram(
        "wrenfold.client.http.connections.uptime", "s", "The amount of time a connection has been open");
    requestsUsage_ = meter->createAsyncUpDownCounter(
        "wrenfold.client.http.requests.usage",
        [usage](LongAsyncMeasurement &measurement) {
            const HttpMetricsUsage figures = usage->read();
            const std::shared_ptr<TelemetryContext> context = usage->contextManager->current();
            measurement.record(figures.inflightRequests, usage->inflight, context);
            measurement.record(figures.queuedRequests, usage->queued, context);
        },
        "{request}",
        "The current state of HTTP client request concurrency");
    requestsQueuedDuration_ = meter->createHistogram(
        "wrenfold.client.http.requests.queued_duration",
        "s",
        "The amount of time a request spent queued waiting to be executed by the HTTP client");
    bytesSent_ = meter->createCounter(
        "wrenfold.client.http.bytes_sent", "By", "The total number of bytes sent by the HTTP client");
    bytesReceived_ = meter->createCounter(
        "wrenfold.client.http.bytes_received", "By", "The total number of bytes received by the HTTP client");
}

HttpMetricsUsage HttpTelemetry::httpMetricsUsage() const {
    return usage_->read();
}

// Replaces all the figures at once, so a caller changing one must supply the others too. Reading
// with httpMetricsUsage and then setting takes the lock twice, and an update made by another
// thread in between would be overwritten.
void HttpTelemetry::setHttpMetricsUsage(const HttpMetricsUsage &usage) {
    std::lock_guard hold(usage_->lock);
    usage_->figures = usage;
}

} // namespace clientruntime
