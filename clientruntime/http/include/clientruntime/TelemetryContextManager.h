#pragma once

#include "clientruntime/TelemetryContext.h"

#include <memory>

namespace clientruntime {

// Gives the context that is current where it is asked. Any thread.
class TelemetryContextManager {
public:
    virtual ~TelemetryContextManager() = default;

    [[nodiscard]] virtual std::shared_ptr<TelemetryContext> current() = 0;
};

} // namespace clientruntime
