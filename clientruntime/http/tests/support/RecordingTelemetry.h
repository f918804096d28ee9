/*
 * Acts as a telemetry backend in memory, so that a test can compare what the code under test asked
 * for with what it expected. The meters, tracers, instruments and spans it hands out share one
 * Record through a shared_ptr, so they can go on writing after the RecordingTelemetry itself is
 * gone. Calls go from a provider to a meter or tracer and on to an instrument or span, and end as
 * entries in the Record's vectors under its one mutex. Asynchronous instruments work the other way
 * round: their callbacks wait in the Record until collect() pulls values from them. The current
 * context is kept outside the Record, under a lock of its own.
 */
#pragma once

#include "clientruntime/StandardLogAgent.h"
#include "clientruntime/TelemetryProvider.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace testsupport {

// A telemetry provider that keeps everything asked of it, in order: the meters and tracers asked for, the instruments
// made, every value recorded, every span opened and ended, the loggers asked for. The asynchronous instruments'
// callbacks run only when a test calls collect(). Its context manager gives whatever context the test made current
// (a RecordingContext with a name). Any thread.
class RecordingTelemetry final : public clientruntime::TelemetryProvider {
public:
    class RecordingContext final : public clientruntime::TelemetryContext {
    public:
        explicit RecordingContext(std::string name) : name(std::move(name)) {}
        // Does not change what current() gives: the scope returned does nothing, and the context
        // is switched through setCurrent() alone.
        std::shared_ptr<clientruntime::TelemetryScope> makeCurrent() override { return std::make_shared<NoScope>(); }
        const std::string name;
    };

    // One request for a meter or a tracer. Nothing is cached, so asking twice for the same scope
    // leaves two entries.
    struct Scope {
        std::string scope;
        std::optional<clientruntime::Attributes> attributes;
    };
    // Filled by position in RecordingMeter::note(), and the five fields are all strings: swapping
    // two of them here would still compile and would put the texts under the wrong names.
    struct Instrument {
        // expectInstruments() compares this text exactly, so the spelling in RecordingMeter has to
        // stay as listed.
        std::string kind; // "gauge", "upDownCounter", "asyncUpDownCounter", "counter", "asyncMonotonicCounter",
                          // "histogram"
        std::string meterScope;
        std::string name;
        std::string units;
        std::string description;
    };
    struct Value {
        // The name without its meter's scope: values from two meters that use the same instrument
        // name cannot be told apart here or in valuesOf().
        std::string instrument;
        // Keeps the type it was recorded with: 5 added to a counter is held as std::int64_t, 5.0
        // recorded in a histogram as double. std::get with the other type throws
        // std::bad_variant_access.
        std::variant<std::int64_t, double> value;
        std::optional<clientruntime::Attributes> attributes;
        std::shared_ptr<clientruntime::TelemetryContext> context;
    };
    // Describes the span as it was opened; |ended| is the one field that changes later. Events,
    // status and attributes set after the opening are dropped by RecordingSpan.
    struct Span {
        std::string tracerScope;
        std::optional<clientruntime::Attributes> tracerAttributes;
        std::string name;
        std::optional<clientruntime::Attributes> initialAttributes;
        clientruntime::SpanKind kind = clientruntime::SpanKind::internal;
        std::shared_ptr<clientruntime::TelemetryContext> parent;
        bool ended = false;
    };

    // Members are initialized in the order of their declaration, not of this list: record_ and
    // current_ must stay declared before the providers, which copy those pointers.
    RecordingTelemetry()
        : record_(std::make_shared<Record>()), current_(std::make_shared<Current>()),
          contextManager_(std::make_shared<ContextManager>(current_)),
          loggerProvider_(std::make_shared<Loggers>(record_)), meterProvider_(std::make_shared<Meters>(record_)),
          tracerProvider_(std::make_shared<Tracers>(record_)) {}

    const std::shared_ptr<clientruntime::TelemetryContextManager> &contextManager() const override {
        return contextManager_;
    }
    const std::shared_ptr<clientruntime::LoggerProvider> &loggerProvider() const override { return loggerProvider_; }
    const std::shared_ptr<clientruntime::MeterProvider> &meterProvider() const override { return meterProvider_; }
    const std::shared_ptr<clientruntime::TracerProvider> &tracerProvider() const override { return tracerProvider_; }

    // The context that current() gives from now on (at first one named "root").
    void setCurrent(std::shared_ptr<clientruntime::TelemetryContext> context) { current_->set(std::move(context)); }
    [[nodiscard]] std::shared_ptr<clientruntime::TelemetryContext> current() const { return current_->get(); }

    // These getters return copies taken under the lock, which do not follow later activity: a span
    // that ends after spans() returned still has |ended| false in that copy.
    [[nodiscard]] std::vector<Scope> meters() const { return copy(&Record::meters); }
    [[nodiscard]] std::vector<Scope> tracers() const { return copy(&Record::tracers); }
    [[nodiscard]] std::vector<Instrument> instruments() const { return copy(&Record::instruments); }
    [[nodiscard]] std::vector<Value> values() const { return copy(&Record::values); }
    [[nodiscard]] std::vector<Span> spans() const { return copy(&Record::spans); }
    [[nodiscard]] std::vector<std::string> loggers() const { return copy(&Record::loggers); }

    // The values recorded under one instrument's name.
    [[nodiscard]] std::vector<Value> valuesOf(std::string_view instrument) const {
        std::vector<Value> out;
        // values() gives a fresh copy that the loop keeps alive, so moving items out of it leaves
        // the record as it was.
        for (Value &value : values()) {
            if (value.instrument == instrument) {
                out.push_back(std::move(value));
            }
        }
        return out;
    }

    // Calls every asynchronous instrument's callback that was not stopped, in the order they were made, and gives
    // what they recorded (which is not added to values()). The callbacks run outside the recorder's lock.
    [[nodiscard]] std::vector<Value> collect() const {
        std::vector<std::shared_ptr<Callback>> callbacks;
        {
            // The lock covers the copying alone. A callback may add to a counter or make an
            // instrument, which locks this same non-recursive mutex and would deadlock if it were
            // still held. An instrument made by a callback is not in the copy and waits for the
            // next collect().
            std::lock_guard hold(record_->mutex);
            callbacks = record_->callbacks;
        }
        std::vector<Value> out;
        for (const auto &callback : callbacks) {
            // Read just before the callback would run, so when the first callback stops the
            // second, the second is already skipped in this collection.
            if (!callback->stopped) {
                Collector collector(callback->name, out);
                callback->run(collector);
            }
        }
        return out;
    }

private:
    class NoScope final : public clientruntime::TelemetryScope {
    public:
        void end() override {}
    };

    // The measurement a collection hands each callback, for both numeric types.
    class Collector final : public clientruntime::LongAsyncMeasurement, public clientruntime::DoubleAsyncMeasurement {
    public:
        // |out| is the local vector of collect(), held by reference, so a callback must not keep
        // the measurement after it returns. It may record several times or not at all; each
        // record() adds one Value.
        Collector(std::string instrument, std::vector<Value> &out) : instrument_(std::move(instrument)), out_(out) {}
        void record(
            std::int64_t value,
            const std::optional<clientruntime::Attributes> &attributes,
            const std::shared_ptr<clientruntime::TelemetryContext> &context) override {
            out_.push_back(Value{instrument_, value, attributes, context});
        }
        void record(
            double value,
            const std::optional<clientruntime::Attributes> &attributes,
            const std::shared_ptr<clientruntime::TelemetryContext> &context) override {
            out_.push_back(Value{instrument_, value, attributes, context});
        }

    private:
        std::string instrument_;
        std::vector<Value> &out_;
    };

    // Shared between the Record, through which collect() runs it, and the Handle, which stops it.
    struct Callback {
        std::string name;
        std::function<void(Collector &)> run;
        // Atomic because stop() sets it without the record's lock, possibly while collect() reads
        // it on another thread.
        std::atomic<bool> stopped{false};
    };

    // Apart from the record: the instruments' callbacks may hold the context manager, and the record holds them.
    class Current {
    public:
        void set(std::shared_ptr<clientruntime::TelemetryContext> context) {
            std::lock_guard hold(mutex_);
            context_ = std::move(context);
        }
        // Returns the pointer by value, so a context that another thread replaces a moment later
        // stays alive for this caller.
        [[nodiscard]] std::shared_ptr<clientruntime::TelemetryContext> get() const {
            std::lock_guard hold(mutex_);
            return context_;
        }

    private:
        mutable std::mutex mutex_;
        std::shared_ptr<clientruntime::TelemetryContext> context_ = std::make_shared<RecordingContext>("root");
    };

    struct Record {
        mutable std::mutex mutex;
        std::vector<Scope> meters;
        std::vector<Scope> tracers;
        std::vector<Instrument> instruments;
        std::vector<Value> values;
        std::vector<Span> spans;
        std::vector<std::string> loggers;
        std::vector<std::shared_ptr<Callback>> callbacks;

        // Takes the lock itself, so it must not be called by code that already holds |mutex|. The
        // other vectors have no such method: their writers lock first and then append directly.
        void add(Value value) {
            std::lock_guard hold(mutex);
            values.push_back(std::move(value));
        }
    };

    class Handle final : public clientruntime::AsyncMeasurementHandle {
    public:
        explicit Handle(std::shared_ptr<Callback> callback) : callback_(std::move(callback)) {}
        // Sets the flag but leaves the entry in Record::callbacks, so whatever the callback
        // captured lives at least as long as the Record. Dropping the handle without calling
        // stop() leaves the callback active.
        void stop() override { callback_->stopped = true; }

    private:
        std::shared_ptr<Callback> callback_;
    };

    // One class serves three kinds of instrument: add() answers for both counters and record() for
    // the histogram. Values are not checked, so a negative amount added to a monotonic counter is
    // recorded unchanged.
    class Instruments final : public clientruntime::UpDownCounter,
                              public clientruntime::MonotonicCounter,
                              public clientruntime::Histogram {
    public:
        Instruments(std::shared_ptr<Record> record, std::string name)
            : record_(std::move(record)), name_(std::move(name)) {}
        void
        add(std::int64_t value,
            const std::optional<clientruntime::Attributes> &attributes,
            const std::shared_ptr<clientruntime::TelemetryContext> &context) override {
            record_->add(Value{name_, value, attributes, context});
        }
        void record(
            double value,
            const std::optional<clientruntime::Attributes> &attributes,
            const std::shared_ptr<clientruntime::TelemetryContext> &context) override {
            record_->add(Value{name_, value, attributes, context});
        }

    private:
        std::shared_ptr<Record> record_;
        std::string name_;
    };

    class RecordingMeter final : public clientruntime::Meter {
    public:
        RecordingMeter(std::shared_ptr<Record> record, std::string scope)
            : record_(std::move(record)), scope_(std::move(scope)) {}

        std::shared_ptr<clientruntime::AsyncMeasurementHandle> createGauge(
            std::string_view name,
            DoubleCallback callback,
            std::string_view units,
            std::string_view description) override {
            // The lambda gives callbacks of both numeric types one signature, so they fit in one
            // list. Collector implements both measurement interfaces and is passed as the one the
            // callback takes.
            return registered("gauge", name, units, description, [callback](Collector &c) { callback(c); });
        }
        std::shared_ptr<clientruntime::UpDownCounter>
        createUpDownCounter(std::string_view name, std::string_view units, std::string_view description) override {
            return made("upDownCounter", name, units, description);
        }
        std::shared_ptr<clientruntime::AsyncMeasurementHandle> createAsyncUpDownCounter(
            std::string_view name,
            LongCallback callback,
            std::string_view units,
            std::string_view description) override {
            return registered(
                "asyncUpDownCounter", name, units, description, [callback](Collector &c) { callback(c); });
        }
        std::shared_ptr<clientruntime::MonotonicCounter>
        createCounter(std::string_view name, std::string_view units, std::string_view description) override {
            return made("counter", name, units, description);
        }
        std::shared_ptr<clientruntime::AsyncMeasurementHandle> createAsyncMonotonicCounter(
            std::string_view name,
            LongCallback callback,
            std::string_view units,
            std::string_view description) override {
            return registered(
                "asyncMonotonicCounter", name, units, description, [callback](Collector &c) { callback(c); });
        }
        std::shared_ptr<clientruntime::Histogram>
        createHistogram(std::string_view name, std::string_view units, std::string_view description) override {
            return made("histogram", name, units, description);
        }

    private:
        // The caller must hold the record's mutex. made() and registered() already do, so locking
        // here again would deadlock.
        void note(const char *kind, std::string_view name, std::string_view units, std::string_view description) {
            record_->instruments.push_back(
                Instrument{kind, scope_, std::string(name), std::string(units), std::string(description)});
        }
        std::shared_ptr<Instruments>
        made(const char *kind, std::string_view name, std::string_view units, std::string_view description) {
            std::lock_guard hold(record_->mutex);
            note(kind, name, units, description);
            return std::make_shared<Instruments>(record_, std::string(name));
        }
        std::shared_ptr<clientruntime::AsyncMeasurementHandle> registered(
            const char *kind,
            std::string_view name,
            std::string_view units,
            std::string_view description,
            std::function<void(Collector &)> run) {
            auto callback = std::make_shared<Callback>();
            callback->name = std::string(name);
            callback->run = std::move(run);
            // The entry and the callback are appended under one lock, so callbacks stand in the
            // same order as their instruments even when several threads make them.
            std::lock_guard hold(record_->mutex);
            note(kind, name, units, description);
            record_->callbacks.push_back(callback);
            return std::make_shared<Handle>(callback);
        }

        std::shared_ptr<Record> record_;
        std::string scope_;
    };

    class Meters final : public clientruntime::MeterProvider {
    public:
        explicit Meters(std::shared_ptr<Record> record) : record_(std::move(record)) {}
        std::shared_ptr<clientruntime::Meter>
        getMeter(std::string_view scope, const std::optional<clientruntime::Attributes> &attributes) override {
            std::lock_guard hold(record_->mutex);
            record_->meters.push_back(Scope{std::string(scope), attributes});
            // The meter takes along the scope's name but not the attributes, which can be read
            // back through meters().
            return std::make_shared<RecordingMeter>(record_, std::string(scope));
        }

    private:
        std::shared_ptr<Record> record_;
    };

    // Finds its entry by index, since a later createSpan() may make the vector reallocate and a
    // pointer into it would dangle. This holds as long as spans are appended and not erased or
    // reordered.
    class RecordingSpan final : public clientruntime::TraceSpan {
    public:
        RecordingSpan(std::shared_ptr<Record> record, std::size_t index, std::string name)
            : record_(std::move(record)), index_(index), name_(std::move(name)) {}
        std::string_view name() const override { return name_; }
        void end() override {
            std::lock_guard hold(record_->mutex);
            record_->spans[index_].ended = true;
        }
        void emitEvent(std::string_view, const std::optional<clientruntime::Attributes> &) override {}
        void setAttributes(const clientruntime::Attributes &) override {}
        void setStatus(clientruntime::TraceSpanStatus) override {}

    private:
        std::shared_ptr<Record> record_;
        std::size_t index_;
        std::string name_;
    };

    class RecordingTracer final : public clientruntime::Tracer {
    public:
        RecordingTracer(std::shared_ptr<Record> record, Scope scope)
            : record_(std::move(record)), scope_(std::move(scope)) {}
        std::shared_ptr<clientruntime::TraceSpan> createSpan(
            std::string_view name,
            const std::optional<clientruntime::Attributes> &initialAttributes,
            clientruntime::SpanKind spanKind,
            const std::shared_ptr<clientruntime::TelemetryContext> &parentContext) override {
            std::lock_guard hold(record_->mutex);
            // The parent is stored as passed: a null one stays null and is not replaced by the
            // current context.
            record_->spans.push_back(
                Span{scope_.scope, scope_.attributes, std::string(name), initialAttributes, spanKind, parentContext});
            // The index is taken under the same lock as the append: after the third span the size
            // is 3 and the index 2. With the lock released in between, another thread's span could
            // raise the size, and end() would mark the wrong entry.
            return std::make_shared<RecordingSpan>(record_, record_->spans.size() - 1, std::string(name));
        }

    private:
        std::shared_ptr<Record> record_;
        Scope scope_;
    };

    class Tracers final : public clientruntime::TracerProvider {
    public:
        explicit Tracers(std::shared_ptr<Record> record) : record_(std::move(record)) {}
        std::shared_ptr<clientruntime::Tracer>
        getTracer(std::string_view scope, const std::optional<clientruntime::Attributes> &attributes) override {
            std::lock_guard hold(record_->mutex);
            record_->tracers.push_back(Scope{std::string(scope), attributes});
            // The tracer keeps the attributes as well, because createSpan() copies them into the
            // entry of each span it opens.
            return std::make_shared<RecordingTracer>(record_, Scope{std::string(scope), attributes});
        }

    private:
        std::shared_ptr<Record> record_;
    };

    // Shares the Current with RecordingTelemetry, so setCurrent() also takes effect for code that
    // fetched the manager earlier.
    class ContextManager final : public clientruntime::TelemetryContextManager {
    public:
        explicit ContextManager(std::shared_ptr<Current> current) : current_(std::move(current)) {}
        std::shared_ptr<clientruntime::TelemetryContext> current() override { return current_->get(); }

    private:
        std::shared_ptr<Current> current_;
    };

    class Loggers final : public clientruntime::LoggerProvider {
    public:
        explicit Loggers(std::shared_ptr<Record> record) : record_(std::move(record)) {}
        std::shared_ptr<clientruntime::LogAgent> getLogger(std::string_view name) override {
            std::lock_guard hold(record_->mutex);
            record_->loggers.emplace_back(name);
            // The record gets the logger's name alone; what is logged goes to this agent and not
            // into the Record.
            return std::make_shared<clientruntime::StandardLogAgent>(std::string(name));
        }

    private:
        std::shared_ptr<Record> record_;
    };

    // |list| points to a member of Record, so one template serves the six getters, with Item
    // deduced: &Record::spans gives a vector of Span. The result is copied before |hold| is
    // destroyed, hence still under the lock.
    template <typename Item> std::vector<Item> copy(std::vector<Item> Record::*list) const {
        std::lock_guard hold(record_->mutex);
        return (*record_).*list;
    }

    std::shared_ptr<Record> record_;
    std::shared_ptr<Current> current_;
    // Declared with the interface types because the getters return references: from a pointer to
    // the derived class they would have to convert to a temporary, and the reference would dangle.
    std::shared_ptr<clientruntime::TelemetryContextManager> contextManager_;
    std::shared_ptr<clientruntime::LoggerProvider> loggerProvider_;
    std::shared_ptr<clientruntime::MeterProvider> meterProvider_;
    std::shared_ptr<clientruntime::TracerProvider> tracerProvider_;
};

// The text stored under |key| in |attributes|, or none.
inline std::optional<std::string>
attributeText(const std::optional<clientruntime::Attributes> &attributes, const std::string &key) {
    // Tests the optional first, so a caller can pass the |attributes| of a Value or Span without
    // checking that there are some.
    return attributes ? attributes->get(clientruntime::AttributeKey<std::string>(key)) : std::nullopt;
}

} // namespace testsupport
