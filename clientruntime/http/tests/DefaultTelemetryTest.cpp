/*
 * Checks that the default telemetry consists of shared objects that do nothing, with loggers as
 * the exception: they write through the platform's logging. sharedObjects() collects the addresses
 * of the defaults in a fixed order, and the sharing test compares such lists between threads and
 * picks entries out by index. That test has to be the first in its process to use the defaults,
 * since later uses find them already made. The logging test replaces the process-wide logging
 * setup and resets it before and after.
 */
#include "clientruntime/DefaultTelemetry.h"

#include "platform/logging/LoggingSystem.h"
#include "platform/testing/AllocationCount.h"
#include "platform/testing/RecordingHandler.h"

#include <gtest/gtest.h>

#include <array>
#include <latch>
#include <thread>
#include <vector>

namespace {

using namespace clientruntime;
using platform::logging::Level;
using platform::logging::LoggingSystem;

// The address of every shared default, reached the way a caller reaches it.
std::vector<const void *> sharedObjects() {
    // The order of the returned list matters to the sharing test: 0 is the provider, 1 to 4 its
    // parts, 5 to 8 the separate defaults in the same order, 9 to 12 the meter and its synchronous
    // instruments, 13 the asynchronous handle, 14 to 17 tracer, span, context and scope. A new
    // entry in the middle shifts the indexes used there.
    const auto &provider = DefaultTelemetry::provider();
    const std::shared_ptr<Meter> meter = DefaultTelemetry::defaultMeterProvider()->getMeter("m", std::nullopt);
    const std::shared_ptr<Tracer> tracer = DefaultTelemetry::defaultTracerProvider()->getTracer("t", std::nullopt);
    const std::shared_ptr<TelemetryContext> context = DefaultTelemetry::defaultContextManager()->current();
    const Meter::LongCallback never = [](LongAsyncMeasurement &) {};
    return {
        provider.get(),
        provider->contextManager().get(),
        provider->loggerProvider().get(),
        provider->meterProvider().get(),
        provider->tracerProvider().get(),
        DefaultTelemetry::defaultContextManager().get(),
        DefaultTelemetry::defaultLoggerProvider().get(),
        DefaultTelemetry::defaultMeterProvider().get(),
        DefaultTelemetry::defaultTracerProvider().get(),
        meter.get(),
        meter->createCounter("c", "", "").get(),
        meter->createUpDownCounter("u", "", "").get(),
        meter->createHistogram("h", "", "").get(),
        meter->createAsyncUpDownCounter("a", never, "", "").get(),
        tracer.get(),
        tracer->createSpan("s", std::nullopt, SpanKind::internal, nullptr).get(),
        context.get(),
        context->makeCurrent().get(),
    };
}

// The first test of its suite, so of its process: the threads race for the first use of every default.
TEST(DefaultTelemetrySharing, EachDefaultIsOneObjectAlsoWhenEightThreadsRaceForTheFirst) {
    constexpr int kThreads = 8;
    // Holds every thread until all eight have arrived, so that their first calls overlap as
    // closely as possible. Without it the first thread could be done before the last one starts.
    std::latch start(kThreads);
    // The array has its full size before any thread starts and each thread writes only its own
    // slot, so no lock is needed.
    std::array<std::vector<const void *>, kThreads> seen;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seen[i] = sharedObjects();
        });
    }
    // Joining makes the slots' contents visible here; they must not be read earlier.
    for (auto &thread : threads) {
        thread.join();
    }
    // A ninth list, taken after the race, is the common reference. If all eight equal it, they
    // also equal each other.
    const std::vector<const void *> later = sharedObjects();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(seen[i], later) << "thread " << i;
    }
    // The provider's four parts are the four defaults.
    ASSERT_EQ(later.size(), 18u);
    EXPECT_EQ(later[1], later[5]);
    EXPECT_EQ(later[2], later[6]);
    EXPECT_EQ(later[3], later[7]);
    EXPECT_EQ(later[4], later[8]);
    // One shared handle serves every asynchronous instrument.
    const std::shared_ptr<Meter> meter = DefaultTelemetry::defaultMeterProvider()->getMeter("m", std::nullopt);
    // Index 13 holds the handle of the asynchronous up-down counter. The gauge, although its
    // callback measures doubles, and the monotonic counter must return that same object.
    EXPECT_EQ(
        meter
            ->createGauge(
                "g", [](DoubleAsyncMeasurement &) {}, "", "")
            .get(),
        later[13]);
    EXPECT_EQ(
        meter
            ->createAsyncMonotonicCounter(
                "m", [](LongAsyncMeasurement &) {}, "", "")
            .get(),
        later[13]);
}

TEST(DefaultTelemetry, MetersTracersSpansAndContextsAreSharedAndDoNothing) {
    const auto &provider = DefaultTelemetry::provider();
    Attributes attributes;
    attributes.set(AttributeKey<std::string>("server.address"), "example.com:443");

    // Whatever the scope, one meter; whatever the name asked for, one span with the empty name.
    const std::shared_ptr<Meter> meter = provider->meterProvider()->getMeter("CRTClientEngine", std::nullopt);
    EXPECT_EQ(provider->meterProvider()->getMeter("URLSessionHTTPClient", attributes), meter);
    const std::shared_ptr<Tracer> tracer = provider->tracerProvider()->getTracer("a", std::nullopt);
    EXPECT_EQ(provider->tracerProvider()->getTracer("b", attributes), tracer);
    // The span is given a real name, attributes and a kind, yet reads back an empty name. As one
    // object serves all callers, anything it stored would leak from one operation into another.
    const std::shared_ptr<TraceSpan> span = tracer->createSpan("Attempt-1", attributes, SpanKind::client, nullptr);
    EXPECT_EQ(span->name(), "");
    span->setAttributes(attributes);
    span->emitEvent("event", attributes);
    span->setStatus(TraceSpanStatus::error);
    span->end();
    // Asking again after end() gives the same span, so ending it does not retire it.
    EXPECT_EQ(tracer->createSpan("HTTP", std::nullopt, SpanKind::internal, nullptr), span);
    EXPECT_EQ(span->name(), "");

    // The current context stays the same one, also after its scope was ended.
    const std::shared_ptr<TelemetryContext> context = provider->contextManager()->current();
    const std::shared_ptr<TelemetryScope> scope = context->makeCurrent();
    // Ending a scope twice is allowed, and the scope is handed out again afterwards.
    scope->end();
    scope->end();
    EXPECT_EQ(provider->contextManager()->current(), context);
    EXPECT_EQ(context->makeCurrent(), scope);

    // No asynchronous instrument ever calls its callback, stopped or not.
    int calls = 0;
    // The three handles stay in named variables until the count is checked, so the callbacks are
    // not silent merely because their instruments were destroyed. Only the gauge is stopped; the
    // other two cover the running state.
    const auto gauge = meter->createGauge(
        "g", [&](DoubleAsyncMeasurement &) { ++calls; }, "1", "gauge");
    const auto upDown = meter->createAsyncUpDownCounter(
        "u", [&](LongAsyncMeasurement &) { ++calls; }, "1", "u");
    const auto monotonic = meter->createAsyncMonotonicCounter(
        "m", [&](LongAsyncMeasurement &) { ++calls; }, "", "");
    gauge->stop();
    meter->createCounter("c", "By", "")->add(7, attributes, context);
    // Missing attributes and a null context are accepted as well as real ones.
    meter->createUpDownCounter("d", "", "")->add(-3, std::nullopt, nullptr);
    meter->createHistogram("h", "s", "")->record(0.25, attributes, context);
    EXPECT_EQ(calls, 0);
}

TEST(DefaultTelemetry, RecordsWithoutAllocating) {
    const auto &provider = DefaultTelemetry::provider();
    // Attributes and callbacks are made once, outside the round, because building them may
    // allocate and would be counted. The optional is already of the type the calls take, so no
    // conversion is needed on each call.
    std::optional<Attributes> attributes = Attributes();
    attributes->set(AttributeKey<std::string>("rpc.service"), "Ostrel Identity Provider");
    const Meter::DoubleCallback gaugeCallback = [](DoubleAsyncMeasurement &) {};
    const Meter::LongCallback longCallback = [](LongAsyncMeasurement &) {};
    // One round goes through the telemetry calls of an operation. The scope and instrument names
    // are longer than common std::string implementations hold inline, 31 characters for the
    // meter's scope, so a parameter that copied its name into a string would show up in the count.
    auto round = [&] {
        const std::shared_ptr<Meter> meter =
            provider->meterProvider()->getMeter("wrenfold.client.operation.scope", attributes);
        const std::shared_ptr<TelemetryContext> context = provider->contextManager()->current();
        meter->createCounter("wrenfold.client.attempts", "{attempt}", "The number of attempts for an operation")
            ->add(1, attributes, context);
        meter->createUpDownCounter("wrenfold.client.http.connections.open", "{connection}", "Open connections")
            ->add(-1, attributes, context);
        meter->createHistogram("wrenfold.client.duration", "s", "Overall call duration including retries")
            ->record(0.125, attributes, context);
        meter->createGauge("wrenfold.client.http.gauge", gaugeCallback, "{connection}", "A gauge")->stop();
        meter->createAsyncUpDownCounter("wrenfold.client.http.requests.usage", longCallback, "{request}", "Usage")
            ->stop();
        meter->createAsyncMonotonicCounter("wrenfold.client.http.monotonic", longCallback, "{request}", "Total")
            ->stop();
        const std::shared_ptr<Tracer> tracer =
            provider->tracerProvider()->getTracer("Ostrel Identity Provider", attributes);
        const std::shared_ptr<TraceSpan> span =
            tracer->createSpan("Ostrel Identity Provider.InitiateAuth", attributes, SpanKind::internal, context);
        span->setStatus(TraceSpanStatus::ok);
        span->end();
        context->makeCurrent()->end();
    };
    round(); // every shared object made
    // Counting starts only after the first round, which may allocate while it makes the shared
    // objects. From here 1000 rounds must add up to exactly zero, so even a single late allocation
    // fails the test.
    const testsupport::AllocationCount allocations;
    for (int i = 0; i < 1000; ++i) {
        round();
    }
    EXPECT_EQ(allocations.count(), 0u);
}

TEST(DefaultTelemetry, LoggersWriteThroughPlatformLoggingUnderTheirName) {
    // The handler records from trace upwards, so the info entry below is not filtered out.
    auto handler = std::make_shared<testsupport::RecordingHandler>(Level::trace);
    LoggingSystem::resetForTesting();
    // The factory ignores the label and returns the same handler for every logger, which gathers
    // all entries in one place. The label is checked on the recorded entry instead.
    LoggingSystem::bootstrap([handler](const std::string &) { return handler; });

    const std::shared_ptr<LogAgent> agent =
        DefaultTelemetry::provider()->loggerProvider()->getLogger("CRTClientEngine");
    ASSERT_NE(agent, nullptr);
    EXPECT_EQ(agent->name(), "CRTClientEngine");
    agent->info("acquired a connection", "ClientRuntime/CRTClientEngine", "execute(request:)", 42);
    // Unlike meters and tracers, loggers are not shared. The first agent is still held here, so
    // its address cannot be reused and the comparison is meaningful.
    EXPECT_NE(DefaultTelemetry::defaultLoggerProvider()->getLogger("CRTClientEngine"), agent) << "a new agent a call";

    const auto entries = handler->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].label, "CRTClientEngine");
    EXPECT_EQ(entries[0].level, Level::info);
    EXPECT_EQ(entries[0].message, "acquired a connection");
    EXPECT_EQ(entries[0].file, "ClientRuntime/CRTClientEngine");
    EXPECT_EQ(entries[0].line, 42u);
    // Takes the recording handler out of the process-wide setup again, so that later tests do not
    // write into it.
    LoggingSystem::resetForTesting();
}

} // namespace
