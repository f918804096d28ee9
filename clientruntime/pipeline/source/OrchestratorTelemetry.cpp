#include "clientruntime/OrchestratorTelemetry.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/OrchestratorMetricsAttributesKeys.h"

namespace clientruntime {

namespace {

std::string required(const Attributes &attributes, const AttributeKey<std::string> &key) {
    std::optional<std::string> value = attributes.get(key);
    if (!value) {
        throw ClientError::invalidValue("Operation telemetry needs the metric attribute \"" + key.name + "\"");
    }
    return std::move(*value);
}

std::string spanNameOf(const Attributes &attributes) {
    const std::string service = required(attributes, OrchestratorMetricsAttributesKeys::service);
    return service + "." + required(attributes, OrchestratorMetricsAttributesKeys::method);
}

} // namespace

OrchestratorTelemetry::OrchestratorTelemetry(
    const std::shared_ptr<TelemetryProvider> &telemetryProvider,
    Attributes metricsAttributes,
    const std::string &meterScope,
    const std::optional<Attributes> &meterAttributes,
    std::optional<std::string> tracerScope,
    std::optional<Attributes> tracerAttributes,
    std::optional<std::string> spanName,
    std::optional<Attributes> spanAttributes)
    : contextManager_(telemetryProvider->contextManager()), tracerProvider_(telemetryProvider->tracerProvider()),
      metricsAttributes_(std::move(metricsAttributes)),
      tracerScope_(
          tracerScope ? std::move(*tracerScope)
                      : required(metricsAttributes_, OrchestratorMetricsAttributesKeys::service)),
      tracerAttributes_(std::move(tracerAttributes)),
      spanName_(spanName ? std::move(*spanName) : spanNameOf(metricsAttributes_)),
      spanAttributes_(std::move(spanAttributes)) {
    const std::shared_ptr<Meter> meter = telemetryProvider->meterProvider()->getMeter(meterScope, meterAttributes);
    rpcAttempts_ =
        meter->createCounter("wrenfold.client.attempts", "{attempt}", "The number of attempts for an operation");
    rpcErrors_ = meter->createCounter("wrenfold.client.errors", "{error}", "The number of errors for an operation");
    rpcCallDuration_ =
        meter->createHistogram("wrenfold.client.duration", "s", "Overall call duration including retries");
    serializationDuration_ = meter->createHistogram(
        "wrenfold.client.serialization_duration", "s", "The time it takes to serialize a request message body");
    rpcAttemptDuration_ = meter->createHistogram(
        "wrenfold.client.attempt_duration",
        "s",
        "The time it takes to connect to the service, send the request, and receive the HTTP status code and headers "
        "from the response for an operation");
    resolveIdentityDuration_ = meter->createHistogram(
        "wrenfold.client.auth.resolve_identity_duration",
        "s",
        "The time it takes to resolve an identity for signing a request");
    resolveEndpointDuration_ = meter->createHistogram(
        "wrenfold.client.resolve_endpoint_duration", "s", "The time it takes to resolve an endpoint for a request");
    signingDuration_ =
        meter->createHistogram("wrenfold.client.auth.signing_duration", "s", "The time it takes to sign a request");
    deserializationDuration_ = meter->createHistogram(
        "wrenfold.client.deserialization_duration", "s", "The time it takes to deserialize a response message body");
}

} // namespace clientruntime
