#pragma once

#include "clientruntime/TelemetryScope.h"

#include <memory>

namespace clientruntime {

// A telemetry back end's context (the current span and what travels with it), passed to every recording and span.
// Instruments take it as a std::shared_ptr, null for none. Any thread.
class TelemetryContext {
public:
    virtual ~TelemetryContext() = default;

    [[nodiscard]] virtual std::shared_ptr<TelemetryScope> makeCurrent() = 0;
};

} // namespace clientruntime
