#pragma once

#include "clientruntime/LoggerProvider.h"
#include "clientruntime/MeterProvider.h"
#include "clientruntime/TelemetryContextManager.h"
#include "clientruntime/TelemetryProvider.h"
#include "clientruntime/TracerProvider.h"

#include <memory>

namespace clientruntime {

// The telemetry of a client that was given none: meters, instruments, tracers, spans and contexts that do nothing,
// and loggers that write through platform::logging. Each object is made once per process on first use (safe when
// threads race for it) and is the same object on every access; every call on them gives back an existing object,
// so recording through them allocates nothing.
class DefaultTelemetry {
public:
    DefaultTelemetry() = delete;

    // The provider whose four parts are the four below.
    [[nodiscard]] static const std::shared_ptr<TelemetryProvider> &provider();
    // current() gives one shared context, whose makeCurrent() gives one shared scope that ends nothing.
    [[nodiscard]] static const std::shared_ptr<TelemetryContextManager> &defaultContextManager();
    // getLogger(name) gives a new StandardLogAgent labelled |name|.
    [[nodiscard]] static const std::shared_ptr<LoggerProvider> &defaultLoggerProvider();
    // getMeter() gives one shared meter whatever the scope; its instruments do nothing and its asynchronous ones
    // never call their callbacks.
    [[nodiscard]] static const std::shared_ptr<MeterProvider> &defaultMeterProvider();
    // getTracer() gives one shared tracer whose spans are one shared span with the empty name.
    [[nodiscard]] static const std::shared_ptr<TracerProvider> &defaultTracerProvider();
};

} // namespace clientruntime
