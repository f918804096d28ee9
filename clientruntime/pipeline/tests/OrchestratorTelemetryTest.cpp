/*
 * Checks the telemetry bundle built for one operation: the meter and instruments it makes on
 * construction, the defaults it derives for the tracer scope and span name, and the construction
 * failure when a default cannot be derived. The first three tests build it over a recording
 * provider and read back what that provider saw; the last uses the default provider. Constructor
 * arguments are positional, in the order provider, metrics attributes, meter scope, meter
 * attributes, tracer scope, tracer attributes, span name, span attributes, and the tests leave off
 * trailing ones they do not need.
 */
#include "clientruntime/OrchestratorTelemetry.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/DefaultTelemetry.h"
#include "clientruntime/OrchestratorMetricsAttributesKeys.h"

#include "support/ExpectedInstruments.h"
#include "support/RecordingTelemetry.h"

#include <gtest/gtest.h>

namespace {

using namespace clientruntime;
using testsupport::attributeText;
using testsupport::ExpectedInstrument;
using testsupport::expectInstruments;
using testsupport::RecordingTelemetry;
using testsupport::tagged;

// Either value may be nullopt, which is how the tests below put a missing service or method in
// front of the constructor.
Attributes rpc(std::optional<std::string> service, std::optional<std::string> method) {
    Attributes attributes;
    attributes.set(OrchestratorMetricsAttributesKeys::service, std::move(service));
    attributes.set(OrchestratorMetricsAttributesKeys::method, std::move(method));
    return attributes;
}

TEST(OrchestratorTelemetry, MakesItsNineInstrumentsInOrderOnOneMeter) {
    const auto provider = std::make_shared<RecordingTelemetry>();
    const OrchestratorTelemetry telemetry(
        provider, rpc("Ostrel Identity Provider", "InitiateAuth"), "Wrenfold.OstrelIdentityProvider", tagged("m"));

    // Fatal on a mismatch, because the next lines index meters()[0].
    ASSERT_EQ(provider->meters().size(), 1u);
    EXPECT_EQ(provider->meters()[0].scope, "Wrenfold.OstrelIdentityProvider");
    EXPECT_EQ(attributeText(provider->meters()[0].attributes, "tag"), "m");
    EXPECT_EQ(telemetry.contextManager(), provider->contextManager());
    EXPECT_EQ(telemetry.tracerProvider(), provider->tracerProvider());
    EXPECT_EQ(telemetry.metricsAttributes().get(OrchestratorMetricsAttributesKeys::method), "InitiateAuth");
    EXPECT_TRUE(provider->tracers().empty()) << "the tracer is asked for by each call, not here";

    // Each row gives kind, name, unit and description. The two counters use units of their own,
    // and the seven histograms are all in seconds.
    const ExpectedInstrument wants[] = {
        {"counter", "wrenfold.client.attempts", "{attempt}", "The number of attempts for an operation"},
        {"counter", "wrenfold.client.errors", "{error}", "The number of errors for an operation"},
        {"histogram", "wrenfold.client.duration", "s", "Overall call duration including retries"},
        {"histogram",
         "wrenfold.client.serialization_duration",
         "s",
         "The time it takes to serialize a request message body"},
        {"histogram",
         "wrenfold.client.attempt_duration",
         "s",
         "The time it takes to connect to the service, send the request, and receive the HTTP status code and "
         "headers from the response for an operation"},
        {"histogram",
         "wrenfold.client.auth.resolve_identity_duration",
         "s",
         "The time it takes to resolve an identity for signing a request"},
        {"histogram",
         "wrenfold.client.resolve_endpoint_duration",
         "s",
         "The time it takes to resolve an endpoint for a request"},
        {"histogram", "wrenfold.client.auth.signing_duration", "s", "The time it takes to sign a request"},
        {"histogram",
         "wrenfold.client.deserialization_duration",
         "s",
         "The time it takes to deserialize a response message body"},
    };
    // A fatal assertion inside a helper returns only from that helper, so this wrapper is what
    // stops the test when the list is wrong.
    ASSERT_NO_FATAL_FAILURE(expectInstruments(*provider, wants, "Wrenfold.OstrelIdentityProvider"));

    // Each field is the instrument of its name.
    const std::pair<std::shared_ptr<MonotonicCounter>, const char *> counters[] = {
        {telemetry.rpcAttempts(), "wrenfold.client.attempts"},
        {telemetry.rpcErrors(), "wrenfold.client.errors"},
    };
    const std::pair<std::shared_ptr<Histogram>, const char *> histograms[] = {
        {telemetry.rpcCallDuration(), "wrenfold.client.duration"},
        {telemetry.serializationDuration(), "wrenfold.client.serialization_duration"},
        {telemetry.rpcAttemptDuration(), "wrenfold.client.attempt_duration"},
        {telemetry.resolveIdentityDuration(), "wrenfold.client.auth.resolve_identity_duration"},
        {telemetry.resolveEndpointDuration(), "wrenfold.client.resolve_endpoint_duration"},
        {telemetry.signingDuration(), "wrenfold.client.auth.signing_duration"},
        {telemetry.deserializationDuration(), "wrenfold.client.deserialization_duration"},
    };
    // Nothing has been recorded yet, so exactly one value under the expected name proves that the
    // accessor returned that counter. Had rpcAttempts() returned the error counter, the first
    // lookup would find no values.
    for (const auto &[counter, name] : counters) {
        counter->add(1, telemetry.metricsAttributes(), provider->current());
        const auto values = provider->valuesOf(name);
        // Guards values[0] on the next line; the streamed name tells which counter was mixed up.
        ASSERT_EQ(values.size(), 1u) << name;
        EXPECT_EQ(attributeText(values[0].attributes, "rpc.service"), "Ostrel Identity Provider");
    }
    for (const auto &[histogram, name] : histograms) {
        histogram->record(0.5, telemetry.metricsAttributes(), provider->current());
        EXPECT_EQ(provider->valuesOf(name).size(), 1u) << name;
    }
}

// The tracer scope falls back on the service alone, and the span name on service and method joined
// by a dot. The two fallbacks are independent: giving a tracer scope still leaves the span name
// "S.M".
TEST(OrchestratorTelemetry, TracerScopeAndSpanNameFallBackOnTheServiceAndMethod) {
    struct Case {
        const char *name;
        std::optional<std::string> tracerScope;
        std::optional<std::string> spanName;
        const char *wantTracerScope;
        const char *wantSpanName;
    };
    const Case cases[] = {
        {"neither given", std::nullopt, std::nullopt, "S", "S.M"},
        {"tracer scope", "tracer", std::nullopt, "tracer", "S.M"},
        {"span name", std::nullopt, "span", "S", "span"},
        {"both", "tracer", "span", "tracer", "span"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto provider = std::make_shared<RecordingTelemetry>();
        // The tags "t" and "s" differ, so tracer and span attributes swapped on the way through
        // the constructor would show up below.
        const OrchestratorTelemetry telemetry(
            provider, rpc("S", "M"), "meter", std::nullopt, c.tracerScope, tagged("t"), c.spanName, tagged("s"));
        EXPECT_EQ(telemetry.tracerScope(), c.wantTracerScope);
        EXPECT_EQ(telemetry.spanName(), c.wantSpanName);
        EXPECT_EQ(attributeText(telemetry.tracerAttributes(), "tag"), "t");
        EXPECT_EQ(attributeText(telemetry.spanAttributes(), "tag"), "s");
    }
}

TEST(OrchestratorTelemetry, AMissingFallbackAttributeFailsConstructionNamingTheKey) {
    struct Case {
        const char *name;
        std::optional<std::string> service;
        std::optional<std::string> method;
        std::optional<std::string> tracerScope;
        std::optional<std::string> spanName;
        const char *wantMissing; // nullptr: built
    };
    // A metric attribute is needed only where a fallback uses it. In the second row the tracer
    // scope is given, yet the span name still needs the service. In the last row the service
    // serves as tracer scope and the span name is given, so the missing method does no harm. When
    // both are missing and nothing is given, the service is the one reported.
    const Case cases[] = {
        {"no service, no tracer scope", std::nullopt, "M", std::nullopt, "span", "rpc.service"},
        {"no service, no span name", std::nullopt, "M", "tracer", std::nullopt, "rpc.service"},
        {"no method, no span name", "S", std::nullopt, "tracer", std::nullopt, "rpc.method"},
        {"neither, nothing given", std::nullopt, std::nullopt, std::nullopt, std::nullopt, "rpc.service"},
        {"neither, both given", std::nullopt, std::nullopt, "tracer", "span", nullptr},
        {"no method, span name given", "S", std::nullopt, std::nullopt, "span", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto provider = std::make_shared<RecordingTelemetry>();
        auto build = [&] {
            return OrchestratorTelemetry(
                provider, rpc(c.service, c.method), "meter", std::nullopt, c.tracerScope, std::nullopt, c.spanName);
        };
        // A case that builds leaves the loop body here, since the check at its end, that no meter
        // was made, holds only for failed constructions.
        if (c.wantMissing == nullptr) {
            EXPECT_NO_THROW((void)build());
            continue;
        }
        // Caught by hand instead of with EXPECT_THROW so that the error's case and message can
        // both be compared.
        try {
            (void)build();
            ADD_FAILURE() << "built";
        } catch (const ClientError &error) {
            EXPECT_EQ(error.errorCase(), ClientError::Case::invalidValue);
            EXPECT_EQ(
                error.message(),
                std::string("Operation telemetry needs the metric attribute \"") + c.wantMissing + "\"");
        }
        EXPECT_TRUE(provider->meters().empty()) << "nothing is made before the check";
    }
}

// Uses the telemetry as a call would, with no recorder behind it: the add and record calls only
// have to return.
TEST(OrchestratorTelemetry, OverTheDefaultProviderEveryInstrumentIsANoOp) {
    const OrchestratorTelemetry telemetry(DefaultTelemetry::provider(), rpc("S", "M"), "meter");
    EXPECT_EQ(telemetry.contextManager(), DefaultTelemetry::defaultContextManager());
    EXPECT_EQ(telemetry.tracerProvider(), DefaultTelemetry::defaultTracerProvider());
    EXPECT_EQ(telemetry.spanName(), "S.M");
    const auto context = telemetry.contextManager()->current();
    telemetry.rpcAttempts()->add(1, telemetry.metricsAttributes(), context);
    telemetry.rpcCallDuration()->record(1.0, telemetry.metricsAttributes(), context);
    // Two accessors for different durations give the same pointer here, whereas over a recording
    // provider each has its own instrument.
    EXPECT_EQ(telemetry.rpcAttemptDuration(), telemetry.deserializationDuration()) << "one shared no-op histogram";
}

} // namespace
