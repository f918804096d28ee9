/*
 * Supplies the process-wide default telemetry: metrics, traces and contexts that do nothing, and
 * logging that hands out StandardLogAgent objects. A caller starts at DefaultTelemetry, gets a
 * provider and asks it for meters, tracers or loggers; the do-nothing factories answer with one
 * shared object per type, so repeated requests allocate nothing. The do-nothing classes add no
 * state of their own, which is what allows threads to share them. All shared objects are made
 * through two small templates, shared() and sharedAs().
 */
#include "clientruntime/DefaultTelemetry.h"

#include "clientruntime/StandardLogAgent.h"

#include <string>

namespace clientruntime {

namespace {

// Each shared object is made once, on first use, whichever thread gets there first, and never destroyed: an event
// loop's thread may still count bytes through it while the process runs its static destructors on the way out.
template <typename Object> const std::shared_ptr<Object> &shared() {
    // There is one static for each Object type, and the type must be default-constructible. If
    // construction throws, the static stays uninitialised and the next call tries again.
    static const auto *object = new std::shared_ptr<Object>(std::make_shared<Object>());
    return *object;
}

class NoOpTelemetryScope final : public TelemetryScope {
public:
    void end() override {}
};

// Makes nothing current: each call returns the same scope, whose end() has no effect, so scopes
// may be nested or ended in any order.
class NoOpTelemetryContext final : public TelemetryContext {
public:
    std::shared_ptr<TelemetryScope> makeCurrent() override { return shared<NoOpTelemetryScope>(); }
};

class NoOpTelemetryContextManager final : public TelemetryContextManager {
public:
    std::shared_ptr<TelemetryContext> current() override { return shared<NoOpTelemetryContext>(); }
};

// The one provider here whose products are not shared: each call makes a new agent, even for a
// name that was used before. The name is copied into a string, so the caller's view need not
// outlive the call.
class DefaultLoggerProvider final : public LoggerProvider {
public:
    std::shared_ptr<LogAgent> getLogger(std::string_view name) override {
        return std::make_shared<StandardLogAgent>(std::string(name));
    }
};

// Stands for a registration that was never made, so stop() has nothing to undo and may be called
// repeatedly.
class NoOpAsyncMeasurementHandle final : public AsyncMeasurementHandle {
public:
    void stop() override {}
};

class NoOpUpDownCounter final : public UpDownCounter {
public:
    void add(std::int64_t, const std::optional<Attributes> &, const std::shared_ptr<TelemetryContext> &) override {}
};

class NoOpMonotonicCounter final : public MonotonicCounter {
public:
    void add(std::int64_t, const std::optional<Attributes> &, const std::shared_ptr<TelemetryContext> &) override {}
};

class NoOpHistogram final : public Histogram {
public:
    void record(double, const std::optional<Attributes> &, const std::shared_ptr<TelemetryContext> &) override {}
};

// Ignores names, units and descriptions, so two instruments of the same kind are the same object
// whatever they are called.
class NoOpMeter final : public Meter {
public:
    // The callback is dropped when this returns and is never invoked, so no measurement may depend
    // on its side effects. The same holds for the two other asynchronous instruments below.
    std::shared_ptr<AsyncMeasurementHandle>
    createGauge(std::string_view, DoubleCallback, std::string_view, std::string_view) override {
        return shared<NoOpAsyncMeasurementHandle>();
    }
    std::shared_ptr<UpDownCounter> createUpDownCounter(std::string_view, std::string_view, std::string_view) override {
        return shared<NoOpUpDownCounter>();
    }
    std::shared_ptr<AsyncMeasurementHandle>
    createAsyncUpDownCounter(std::string_view, LongCallback, std::string_view, std::string_view) override {
        return shared<NoOpAsyncMeasurementHandle>();
    }
    std::shared_ptr<MonotonicCounter> createCounter(std::string_view, std::string_view, std::string_view) override {
        return shared<NoOpMonotonicCounter>();
    }
    std::shared_ptr<AsyncMeasurementHandle>
    createAsyncMonotonicCounter(std::string_view, LongCallback, std::string_view, std::string_view) override {
        return shared<NoOpAsyncMeasurementHandle>();
    }
    std::shared_ptr<Histogram> createHistogram(std::string_view, std::string_view, std::string_view) override {
        return shared<NoOpHistogram>();
    }
};

class NoOpMeterProvider final : public MeterProvider {
public:
    std::shared_ptr<Meter> getMeter(std::string_view, const std::optional<Attributes> &) override {
        return shared<NoOpMeter>();
    }
};

// One span object serves all callers, so it cannot remember anything about a particular operation:
// the name given to createSpan() is not kept, and name() returns an empty view.
class NoOpTraceSpan final : public TraceSpan {
public:
    std::string_view name() const override { return {}; }
    void end() override {}
    void emitEvent(std::string_view, const std::optional<Attributes> &) override {}
    void setAttributes(const Attributes &) override {}
    void setStatus(TraceSpanStatus) override {}
};

class NoOpTracer final : public Tracer {
public:
    // The parent context, kind and attributes are ignored, so nested operations get the very same
    // span as their parent.
    std::shared_ptr<TraceSpan>
    createSpan(std::string_view, const std::optional<Attributes> &, SpanKind, const std::shared_ptr<TelemetryContext> &)
        override {
        return shared<NoOpTraceSpan>();
    }
};

class NoOpTracerProvider final : public TracerProvider {
public:
    std::shared_ptr<Tracer> getTracer(std::string_view, const std::optional<Attributes> &) override {
        return shared<NoOpTracer>();
    }
};

// Bundles the four defaults. Its getters return references to its own members, which stay valid
// because the single shared instance is never destroyed.
class DefaultTelemetryProvider final : public TelemetryProvider {
public:
    const std::shared_ptr<TelemetryContextManager> &contextManager() const override { return contextManager_; }
    const std::shared_ptr<LoggerProvider> &loggerProvider() const override { return loggerProvider_; }
    const std::shared_ptr<MeterProvider> &meterProvider() const override { return meterProvider_; }
    const std::shared_ptr<TracerProvider> &tracerProvider() const override { return tracerProvider_; }

private:
    // These initialisers call back into DefaultTelemetry while the provider itself is still being
    // constructed. That works because each default has its own static and none of them asks for
    // the provider; a default that did would re-enter an initialisation in progress.
    std::shared_ptr<TelemetryContextManager> contextManager_ = DefaultTelemetry::defaultContextManager();
    std::shared_ptr<LoggerProvider> loggerProvider_ = DefaultTelemetry::defaultLoggerProvider();
    std::shared_ptr<MeterProvider> meterProvider_ = DefaultTelemetry::defaultMeterProvider();
    std::shared_ptr<TracerProvider> tracerProvider_ = DefaultTelemetry::defaultTracerProvider();
};

// The shared object as the interface it is handed out as.
template <typename Interface, typename Object> const std::shared_ptr<Interface> &sharedAs() {
    // A second static is needed because callers get a reference to a pointer of the interface
    // type. Converting the result of shared() on each call would produce a temporary, and the
    // reference would dangle. Both pointers share ownership of one object.
    static const auto *object = new std::shared_ptr<Interface>(shared<Object>());
    return *object;
}

} // namespace

// The first call also creates those of the four defaults that do not exist yet. Later calls return
// the same reference.
const std::shared_ptr<TelemetryProvider> &DefaultTelemetry::provider() {
    return sharedAs<TelemetryProvider, DefaultTelemetryProvider>();
}

// Gives the same object that provider() holds as its context manager, so the two can be compared
// by pointer. The three functions below work alike.
const std::shared_ptr<TelemetryContextManager> &DefaultTelemetry::defaultContextManager() {
    return sharedAs<TelemetryContextManager, NoOpTelemetryContextManager>();
}

const std::shared_ptr<LoggerProvider> &DefaultTelemetry::defaultLoggerProvider() {
    return sharedAs<LoggerProvider, DefaultLoggerProvider>();
}

const std::shared_ptr<MeterProvider> &DefaultTelemetry::defaultMeterProvider() {
    return sharedAs<MeterProvider, NoOpMeterProvider>();
}

const std::shared_ptr<TracerProvider> &DefaultTelemetry::defaultTracerProvider() {
    return sharedAs<TracerProvider, NoOpTracerProvider>();
}

} // namespace clientruntime
