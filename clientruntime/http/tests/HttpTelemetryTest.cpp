/*
 * Checks what HttpTelemetry sets up on a telemetry provider and what it reports when that provider
 * collects. The tests hand it a RecordingTelemetry, which keeps the meters, instruments and values
 * it is given, so an expectation can be read back from the provider afterwards. Synchronous
 * instruments are driven by direct add and record calls, while the usage figures are stored with
 * setHttpMetricsUsage and surface on the next collect. Readings are turned into plain records so
 * that a whole collection compares in one step. One test races a writer against a collecting
 * reader, and the last uses the default provider instead of the recording one.
 */
#include "clientruntime/HttpTelemetry.h"

#include "clientruntime/DefaultTelemetry.h"

#include "support/ExpectedInstruments.h"
#include "support/RecordingTelemetry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace clientruntime;
using testsupport::attributeText;
using testsupport::ExpectedInstrument;
using testsupport::expectInstruments;
using testsupport::RecordingTelemetry;
using testsupport::tagged;

// Counters and usage readings hold 64-bit integers and histograms hold doubles. std::get throws if
// the value holds the other type, so a reading of the wrong kind fails the test instead of being
// converted.
std::int64_t integer(const RecordingTelemetry::Value &value) {
    return std::get<std::int64_t>(value.value);
}

// The first half checks how the object is set up, the second that each accessor leads to the
// instrument of the expected name. Only scope and provider are passed, so the remaining arguments
// take their defaults.
TEST(HttpTelemetry, MakesItsEightInstrumentsInOrderOnOneMeterOfItsScope) {
    const auto provider = std::make_shared<RecordingTelemetry>();
    const HttpTelemetry telemetry("CRTClientEngine", provider);

    // A fatal check, because the next lines index the first meter.
    ASSERT_EQ(provider->meters().size(), 1u);
    EXPECT_EQ(provider->meters()[0].scope, "CRTClientEngine");
    // Attributes that were not given stay absent, which is a different state from a present but
    // empty set.
    EXPECT_FALSE(provider->meters()[0].attributes.has_value());
    EXPECT_EQ(telemetry.tracerScope(), "CRTClientEngine");
    EXPECT_EQ(telemetry.spanName(), "HTTP");
    EXPECT_FALSE(telemetry.tracerAttributes().has_value());
    EXPECT_FALSE(telemetry.spanAttributes().has_value());
    EXPECT_EQ(telemetry.contextManager(), provider->contextManager());
    EXPECT_EQ(telemetry.tracerProvider(), provider->tracerProvider());
    EXPECT_EQ(telemetry.loggerProvider(), provider->loggerProvider());

    // Each row gives kind, name, unit and description. The rows stand in the order the instruments
    // are made, so a new instrument needs its row at the matching place.
    const ExpectedInstrument wants[] = {
        {"histogram",
         "wrenfold.client.http.connections.acquire_duration",
         "s",
         "The time it takes a request to acquire a connection"},
        {"asyncUpDownCounter",
         "wrenfold.client.http.connections.limit",
         "{connection}",
         "The maximum open connections allowed/configured for the HTTP client"},
        {"asyncUpDownCounter",
         "wrenfold.client.http.connections.usage",
         "{connection}",
         "Current state of connections pool"},
        {"histogram", "wrenfold.client.http.connections.uptime", "s", "The amount of time a connection has been open"},
        {"asyncUpDownCounter",
         "wrenfold.client.http.requests.usage",
         "{request}",
         "The current state of HTTP client request concurrency"},
        {"histogram",
         "wrenfold.client.http.requests.queued_duration",
         "s",
         "The amount of time a request spent queued waiting to be executed by the HTTP client"},
        {"counter", "wrenfold.client.http.bytes_sent", "By", "The total number of bytes sent by the HTTP client"},
        {"counter",
         "wrenfold.client.http.bytes_received",
         "By",
         "The total number of bytes received by the HTTP client"},
    };
    // A fatal failure inside a helper only leaves the helper. The macro makes it end this test
    // too.
    ASSERT_NO_FATAL_FAILURE(expectInstruments(*provider, wants, "CRTClientEngine"));

    // The synchronous instruments are the ones made, under their names.
    Attributes address;
    address.set(AttributeKey<std::string>("server.address"), "127.0.0.1:8443");
    // From here the recorder lists values in the order of the calls, not the order the instruments
    // were made: bytes sent comes first although it is the seventh instrument.
    telemetry.bytesSent()->add(512, address, provider->current());
    telemetry.bytesReceived()->add(128, address, provider->current());
    telemetry.connectionsAcquireDuration()->record(0.5, Attributes(), provider->current());
    // This record and the next pass no context, which the instruments must accept as well as a
    // current one.
    telemetry.connectionsUptime()->record(1.5, Attributes(), nullptr);
    telemetry.requestsQueuedDuration()->record(2.5, Attributes(), nullptr);
    const auto values = provider->values();
    // Five calls give five values. The three asynchronous instruments add nothing here, since they
    // report on a collection and none has been asked for.
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0].instrument, "wrenfold.client.http.bytes_sent");
    EXPECT_EQ(integer(values[0]), 512);
    EXPECT_EQ(attributeText(values[0].attributes, "server.address"), "127.0.0.1:8443");
    EXPECT_EQ(values[1].instrument, "wrenfold.client.http.bytes_received");
    EXPECT_EQ(values[2].instrument, "wrenfold.client.http.connections.acquire_duration");
    // 0.5 has an exact binary form, so plain equality is enough and no tolerance is needed.
    EXPECT_EQ(std::get<double>(values[2].value), 0.5);
    EXPECT_EQ(values[3].instrument, "wrenfold.client.http.connections.uptime");
    EXPECT_EQ(values[4].instrument, "wrenfold.client.http.requests.queued_duration");
}

// The middle rows each give one of the three optional names, which shows that a name given for one
// does not leak into the other two.
TEST(HttpTelemetry, ScopesAndSpanNameFallBackToTheHttpScopeAndHTTP) {
    struct Case {
        const char *name;
        std::optional<std::string> meterScope;
        std::optional<std::string> tracerScope;
        std::optional<std::string> spanName;
        // The want fields hold the result after fallback: a missing meter or tracer scope becomes
        // the scope passed first, and a missing span name becomes "HTTP". With only the tracer
        // scope given, the meter keeps "URLSessionHTTPClient" while the tracer scope is "tracers".
        const char *wantMeterScope;
        const char *wantTracerScope;
        const char *wantSpanName;
    };
    const Case cases[] = {
        {"none given",
         std::nullopt,
         std::nullopt,
         std::nullopt,
         "URLSessionHTTPClient",
         "URLSessionHTTPClient",
         "HTTP"},
        {"meter scope", "meters", std::nullopt, std::nullopt, "meters", "URLSessionHTTPClient", "HTTP"},
        {"tracer scope", std::nullopt, "tracers", std::nullopt, "URLSessionHTTPClient", "tracers", "HTTP"},
        {"span name", std::nullopt, std::nullopt, "GET", "URLSessionHTTPClient", "URLSessionHTTPClient", "GET"},
        {"all, even empty", "", "", "", "", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh provider for each case keeps the meter and instrument counts below from adding
        // up across cases.
        const auto provider = std::make_shared<RecordingTelemetry>();
        const HttpTelemetry telemetry(
            "URLSessionHTTPClient",
            provider,
            c.meterScope,
            tagged("meter"),
            c.tracerScope,
            tagged("tracer"),
            c.spanName,
            tagged("span"));
        ASSERT_EQ(provider->meters().size(), 1u);
        EXPECT_EQ(provider->meters()[0].scope, c.wantMeterScope);
        // The three attribute sets carry different tags, so passing one in another's place would
        // show up here or in the two checks further down.
        EXPECT_EQ(attributeText(provider->meters()[0].attributes, "tag"), "meter");
        EXPECT_EQ(telemetry.tracerScope(), c.wantTracerScope);
        EXPECT_EQ(telemetry.spanName(), c.wantSpanName);
        EXPECT_EQ(attributeText(telemetry.tracerAttributes(), "tag"), "tracer");
        EXPECT_EQ(attributeText(telemetry.spanAttributes(), "tag"), "span");
        // The names and attributes given have no influence on how many instruments are made.
        EXPECT_EQ(provider->instruments().size(), 8u);
    }
}

// One collection as (instrument, state or "", value), in the order recorded.
struct Reading {
    std::string instrument;
    std::string state;
    std::int64_t value;
    // Member-wise equality lets EXPECT_EQ compare whole vectors of readings, order included.
    bool operator==(const Reading &) const = default;
};

// Reduces recorded values to comparable readings. The context is dropped, so tests that care about
// it check the raw values.
std::vector<Reading> readings(const std::vector<RecordingTelemetry::Value> &values) {
    std::vector<Reading> out;
    for (const auto &value : values) {
        // The connection limit has no "state" attribute, so its missing text becomes the empty
        // state that usageReadings expects for it.
        out.push_back(Reading{value.instrument, attributeText(value.attributes, "state").value_or(""), integer(value)});
    }
    return out;
}

// The readings one collection should give for a usage record, in collection order. One record
// makes five readings from three instruments: the limit gives one, while connections and requests
// give one for each of their two states.
std::vector<Reading> usageReadings(const HttpMetricsUsage &usage) {
    return {
        {"wrenfold.client.http.connections.limit", "", usage.connectionsLimit},
        {"wrenfold.client.http.connections.usage", "idle", usage.idleConnections},
        {"wrenfold.client.http.connections.usage", "acquired", usage.acquiredConnections},
        {"wrenfold.client.http.requests.usage", "inflight", usage.inflightRequests},
        {"wrenfold.client.http.requests.usage", "queued", usage.queuedRequests},
    };
}

TEST(HttpTelemetry, UsageIsReadWhenTheBackEndCollectsWithTheContextCurrentThen) {
    // The provider is held apart from the telemetry because the end of the test collects again
    // after the telemetry has been released.
    const auto provider = std::make_shared<RecordingTelemetry>();
    auto telemetry = std::make_shared<HttpTelemetry>("CRTClientEngine", provider);

    // Before any request every figure is 0; the limit carries empty attributes, the others "state" alone.
    const auto before = provider->collect();
    // A default-made usage record stands for the state before any figures were set.
    EXPECT_EQ(readings(before), usageReadings(HttpMetricsUsage{}));
    // Fatal, since the checks below index into the collection.
    ASSERT_EQ(before.size(), 5u);
    ASSERT_TRUE(before[0].attributes.has_value());
    EXPECT_EQ(before[0].attributes->size(), 0u);
    for (std::size_t i = 1; i < before.size(); ++i) {
        ASSERT_TRUE(before[i].attributes.has_value());
        EXPECT_EQ(before[i].attributes->size(), 1u);
    }
    for (const auto &value : before) {
        EXPECT_EQ(value.context, provider->current());
    }

    // A refresh is seen by the next collection, with the context current at that moment.
    const HttpMetricsUsage refreshed{50, 3, 7, 7, 2};
    // Storing the record emits nothing by itself. The figures wait until the provider collects.
    telemetry->setHttpMetricsUsage(refreshed);
    EXPECT_EQ(telemetry->httpMetricsUsage(), refreshed);
    const auto request = std::make_shared<RecordingTelemetry::RecordingContext>("request");
    // The context changes after the figures were stored and before they are collected. The
    // readings must carry this one, which shows that the context is looked up at collection time
    // and not kept from the setter call.
    provider->setCurrent(request);
    const auto after = provider->collect();
    EXPECT_EQ(readings(after), usageReadings(refreshed));
    for (const auto &value : after) {
        EXPECT_EQ(value.context, request);
    }

    // A back end that collects after the telemetry is gone reads the last figures, not freed memory.
    telemetry.reset();
    // The test held the telemetry's one visible reference, so whatever the provider reads during
    // this collection must keep the figures alive without relying on the telemetry object.
    EXPECT_EQ(readings(provider->collect()), usageReadings(refreshed));
}

// The writer replaces the record as fast as it can while the reader collects. The reader only
// counts what went wrong, and the checks run once both threads are done.
TEST(HttpTelemetry, EachCollectionReadsOneWholeRecordWhileAWriterReplacesIt) {
    const auto provider = std::make_shared<RecordingTelemetry>();
    HttpTelemetry telemetry("CRTClientEngine", provider);
    // Every record written holds idle + 1 == acquired and inflight + 1 == queued: a collection that mixed two
    // records would break that.
    constexpr std::int64_t kWrites = 20000;
    // Written before either thread starts, because a default record has idle equal to acquired and
    // would be counted as torn by an early collection.
    telemetry.setHttpMetricsUsage(HttpMetricsUsage{0, 0, 1, 0, 1});
    std::atomic<bool> written{false};
    std::thread writer([&] {
        for (std::int64_t k = 1; k <= kWrites; ++k) {
            // For k = 3 the record is 3, 3, 4, 6, 7: acquired 4 is idle 3 plus one, and queued 7
            // is inflight 6 plus one. Since idle rises with k, it also tells the reader whether
            // records are seen in order.
            telemetry.setHttpMetricsUsage(HttpMetricsUsage{k, k, k + 1, 2 * k, 2 * k + 1});
        }
        written = true;
    });
    // These four are plain variables because only the reader thread touches them until it is
    // joined. The join makes their final values visible to the checks.
    int collections = 0;
    int torn = 0;
    std::int64_t last = 0;
    bool backwards = false;
    std::thread reader([&] {
        // Runs until the writer has finished and at least 100 collections were made, so a writer
        // that finishes early still leaves a useful number of readings.
        while (!written || collections < 100) {
            const auto values = provider->collect();
            ++collections;
            // A comparison adds 0 or 1, so one collection can add up to 2: one for the connection
            // pair and one for the request pair.
            torn += integer(values[2]) != integer(values[1]) + 1;
            torn += integer(values[4]) != integer(values[3]) + 1;
            // Only a smaller idle figure counts as going backwards. An equal one is normal, as the
            // reader may collect twice between two writes.
            backwards = backwards || integer(values[1]) < last;
            last = integer(values[1]);
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_FALSE(backwards);
    // The last write must be the one that stays. The inner parentheses keep the macro from
    // splitting the braced record at its commas.
    EXPECT_EQ(
        telemetry.httpMetricsUsage(), (HttpMetricsUsage{kWrites, kWrites, kWrites + 1, 2 * kWrites, 2 * kWrites + 1}));
}

// Runs the same accessors over the default provider, where no recorder is there to ask. The
// telemetry must still hand out usable instruments, so callers need no check for whether telemetry
// is set up.
TEST(HttpTelemetry, OverTheDefaultProviderEveryInstrumentTakesRecordsAndEmitsNothing) {
    const HttpTelemetry telemetry("CRTClientEngine", DefaultTelemetry::provider());
    EXPECT_EQ(telemetry.tracerScope(), "CRTClientEngine");
    EXPECT_EQ(telemetry.spanName(), "HTTP");
    EXPECT_EQ(telemetry.contextManager(), DefaultTelemetry::defaultContextManager());
    EXPECT_EQ(telemetry.tracerProvider(), DefaultTelemetry::defaultTracerProvider());
    EXPECT_EQ(telemetry.loggerProvider(), DefaultTelemetry::defaultLoggerProvider());
    // The context comes from the telemetry's own context manager, the way a caller holding just
    // the telemetry would get it.
    const auto context = telemetry.contextManager()->current();
    telemetry.connectionsAcquireDuration()->record(0.1, Attributes(), context);
    telemetry.connectionsUptime()->record(0.2, Attributes(), context);
    telemetry.requestsQueuedDuration()->record(0.3, Attributes(), context);
    telemetry.bytesSent()->add(10, Attributes(), context);
    telemetry.bytesReceived()->add(20, Attributes(), context);
    // The asynchronous instruments are given no values by the caller, so stopping them is the call
    // tried here.
    telemetry.connectionsLimit()->stop();
    telemetry.connectionsUsage()->stop();
    telemetry.requestsUsage()->stop();
    // The telemetry makes no span itself. It carries the scope, name and attributes, and the
    // caller passes them on to the tracer provider as done here.
    const auto span = telemetry.tracerProvider()
                          ->getTracer(telemetry.tracerScope(), telemetry.tracerAttributes())
                          ->createSpan(telemetry.spanName(), telemetry.spanAttributes(), SpanKind::internal, context);
    EXPECT_EQ(span->name(), "");
    span->end();
}

} // namespace
