/*
 * Collects what an operation needs for its telemetry: the tracer scope, the span name, the
 * attributes, and the counters and histograms, which are created once in the constructor. The
 * attributes extended by an auth scheme are kept in a lock-free linked list. Nodes are only pushed
 * at its front, are not changed once published and are freed only by the destructor, so calls can
 * walk the list without a lock.
 */
#include "clientruntime/OrchestratorTelemetry.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/OrchestratorMetricsAttributesKeys.h"

namespace clientruntime {

namespace {

// Throws an error that names the key, so that a missing attribute shows when the telemetry is
// built.
std::string required(const Attributes &attributes, const AttributeKey<std::string> &key) {
    std::optional<std::string> value = attributes.get(key);
    if (!value) {
        throw ClientError::invalidValue("Operation telemetry needs the metric attribute \"" + key.name + "\"");
    }
    return std::move(*value);
}

// Service "Orders" and method "listItems" give "Orders.listItems".
std::string spanNameOf(const Attributes &attributes) {
    const std::string service = required(attributes, OrchestratorMetricsAttributesKeys::service);
    return service + "." + required(attributes, OrchestratorMetricsAttributesKeys::method);
}

} // namespace

// The service attribute is needed only if the tracer scope or span name is left out, the method
// attribute only for the span name. Members are initialized in declaration order, so
// metricsAttributes_ must stay declared ahead of tracerScope_ and spanName_, whose fallbacks read
// it. |telemetryProvider| must not be null.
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
    const std::shared_ptr<MeterProvider> &meterProvider = telemetryProvider->meterProvider();
    // False when the provider is the shared default one, told by pointer identity; the instruments
    // below are created either way.
    recordsDurations_ = meterProvider != DefaultTelemetry::defaultMeterProvider();
    const std::shared_ptr<Meter> meter = meterProvider->getMeter(meterScope, meterAttributes);
    rpcAttempts_ =
        meter->createCounter("wrenfold.client.attempts", "{attempt}", "The number of attempts for an operation");
    rpcErrors_ = meter->createCounter("wrenfold.client.errors", "{error}", "The number of errors for an operation");
    // The histograms declare their unit as seconds, so values recorded in them must be in seconds.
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

// The next pointer is read before its node goes. No other thread may still be in
// metricsAttributesWithScheme at this point.
OrchestratorTelemetry::~OrchestratorTelemetry() {
    const WithScheme *node = withScheme_.load(std::memory_order_acquire);
    while (node != nullptr) {
        const WithScheme *next = node->next;
        delete node;
        node = next;
    }
}

// Looks the scheme up in the list and otherwise builds the set from a copy of metricsAttributes_,
// which stays as it was.
Attributes OrchestratorTelemetry::metricsAttributesWithScheme(const std::string &schemeID) const {
    static const AttributeKey<std::string> schemeKey("auth.scheme_id");
    constexpr std::size_t kKept = 8;
    // The acquire pairs with the release of the push below, so a node reached from here has its
    // fields fully written.
    const WithScheme *head = withScheme_.load(std::memory_order_acquire);
    std::size_t kept = 0;
    for (const WithScheme *node = head; node != nullptr; node = node->next, ++kept) {
        if (node->schemeID == schemeID) {
            return node->attributes;
        }
    }
    Attributes attributes = metricsAttributes_;
    attributes.set(schemeKey, schemeID);
    // The limit is a soft one, since |kept| counts the list as it was loaded and calls at the same
    // time may each add a node. Ids met once it is full still get a correct result, built anew at
    // every call.
    if (kept < kKept) {
        // Another call may push first: then this one's node goes in front of it, an id kept twice at worst.
        auto *node = new WithScheme{schemeID, attributes, head};
        // A failed exchange writes the current head into node->next, so the empty loop retries
        // with the right link.
        while (!withScheme_.compare_exchange_weak(node->next, node, std::memory_order_acq_rel)) {
        }
    }
    return attributes;
}

} // namespace clientruntime
