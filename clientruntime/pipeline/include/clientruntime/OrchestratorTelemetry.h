#pragma once

#include "clientruntime/Attributes.h"
#include "clientruntime/Histogram.h"
#include "clientruntime/MonotonicCounter.h"
#include "clientruntime/TelemetryContextManager.h"
#include "clientruntime/TelemetryProvider.h"
#include "clientruntime/TracerProvider.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace clientruntime {

// The telemetry of one operation call: the provider's context manager and tracer provider, the attributes every
// metric carries, the tracer scope and span name of the call's span, and the nine "wrenfold.client." instruments,
// made at construction on one meter of the meter scope. Held by std::shared_ptr; immutable, so any thread.
class OrchestratorTelemetry {
public:
    // Without a tracer scope, the "rpc.service" text of |metricsAttributes|; without a span name, that text, "." and
    // the "rpc.method" text. A fallback whose text is missing throws ClientError::invalidValue naming the key.
    OrchestratorTelemetry(
        const std::shared_ptr<TelemetryProvider> &telemetryProvider,
        Attributes metricsAttributes,
        const std::string &meterScope,
        const std::optional<Attributes> &meterAttributes = std::nullopt,
        std::optional<std::string> tracerScope = std::nullopt,
        std::optional<Attributes> tracerAttributes = std::nullopt,
        std::optional<std::string> spanName = std::nullopt,
        std::optional<Attributes> spanAttributes = std::nullopt);
    OrchestratorTelemetry(const OrchestratorTelemetry &) = delete;
    OrchestratorTelemetry &operator=(const OrchestratorTelemetry &) = delete;
    ~OrchestratorTelemetry();

    [[nodiscard]] const std::shared_ptr<TelemetryContextManager> &contextManager() const { return contextManager_; }
    [[nodiscard]] const std::shared_ptr<TracerProvider> &tracerProvider() const { return tracerProvider_; }
    [[nodiscard]] const Attributes &metricsAttributes() const { return metricsAttributes_; }
    // metricsAttributes() with "auth.scheme_id" set to |schemeID|, made once for each id (the first eight ids; later
    // ones each time): the identity and signing durations carry it on every attempt.
    [[nodiscard]] Attributes metricsAttributesWithScheme(const std::string &schemeID) const;
    [[nodiscard]] const std::string &tracerScope() const { return tracerScope_; }
    [[nodiscard]] const std::optional<Attributes> &tracerAttributes() const { return tracerAttributes_; }
    [[nodiscard]] const std::string &spanName() const { return spanName_; }
    [[nodiscard]] const std::optional<Attributes> &spanAttributes() const { return spanAttributes_; }

    // Whether a recorded duration goes anywhere: not with the default meter provider, whose instruments drop it.
    [[nodiscard]] bool recordsDurations() const { return recordsDurations_; }

    // 1 at the start of every attempt.
    [[nodiscard]] const std::shared_ptr<MonotonicCounter> &rpcAttempts() const { return rpcAttempts_; }
    // 1 when a call ends with an error.
    [[nodiscard]] const std::shared_ptr<MonotonicCounter> &rpcErrors() const { return rpcErrors_; }
    // The durations, in seconds.
    [[nodiscard]] const std::shared_ptr<Histogram> &rpcCallDuration() const { return rpcCallDuration_; }
    [[nodiscard]] const std::shared_ptr<Histogram> &serializationDuration() const { return serializationDuration_; }
    [[nodiscard]] const std::shared_ptr<Histogram> &rpcAttemptDuration() const { return rpcAttemptDuration_; }
    [[nodiscard]] const std::shared_ptr<Histogram> &resolveIdentityDuration() const { return resolveIdentityDuration_; }
    [[nodiscard]] const std::shared_ptr<Histogram> &resolveEndpointDuration() const { return resolveEndpointDuration_; }
    [[nodiscard]] const std::shared_ptr<Histogram> &signingDuration() const { return signingDuration_; }
    [[nodiscard]] const std::shared_ptr<Histogram> &deserializationDuration() const { return deserializationDuration_; }

private:
    std::shared_ptr<TelemetryContextManager> contextManager_;
    std::shared_ptr<TracerProvider> tracerProvider_;
    Attributes metricsAttributes_;
    std::string tracerScope_;
    std::optional<Attributes> tracerAttributes_;
    std::string spanName_;
    std::optional<Attributes> spanAttributes_;
    std::shared_ptr<MonotonicCounter> rpcAttempts_;
    std::shared_ptr<MonotonicCounter> rpcErrors_;
    std::shared_ptr<Histogram> rpcCallDuration_;
    std::shared_ptr<Histogram> serializationDuration_;
    std::shared_ptr<Histogram> rpcAttemptDuration_;
    std::shared_ptr<Histogram> resolveIdentityDuration_;
    std::shared_ptr<Histogram> resolveEndpointDuration_;
    std::shared_ptr<Histogram> signingDuration_;
    std::shared_ptr<Histogram> deserializationDuration_;
    bool recordsDurations_ = true;
    // metricsAttributesWithScheme's bags, newest first; a node never changes once pushed, so reads take no lock.
    struct WithScheme {
        std::string schemeID;
        Attributes attributes;
        const WithScheme *next;
    };
    mutable std::atomic<const WithScheme *> withScheme_{nullptr};
};

} // namespace clientruntime
