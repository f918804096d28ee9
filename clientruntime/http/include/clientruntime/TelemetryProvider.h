#pragma once

#include "clientruntime/LoggerProvider.h"
#include "clientruntime/MeterProvider.h"
#include "clientruntime/TelemetryContextManager.h"
#include "clientruntime/TracerProvider.h"

#include <memory>

namespace clientruntime {

// The telemetry a client records through: contexts, loggers, meters and tracers. A client configuration holds one
// (DefaultTelemetry::provider() unless the caller gives another); the HTTP engines and every operation take their
// instruments from it. Held by std::shared_ptr; any thread.
class TelemetryProvider {
public:
    virtual ~TelemetryProvider() = default;

    [[nodiscard]] virtual const std::shared_ptr<TelemetryContextManager> &contextManager() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<LoggerProvider> &loggerProvider() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<MeterProvider> &meterProvider() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<TracerProvider> &tracerProvider() const = 0;
};

} // namespace clientruntime
