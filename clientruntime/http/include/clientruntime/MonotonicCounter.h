#pragma once

#include "clientruntime/Attributes.h"
#include "clientruntime/TelemetryContext.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace clientruntime {

// A counter that only goes up: events, bytes. Any thread.
class MonotonicCounter {
public:
    virtual ~MonotonicCounter() = default;

    virtual void
    add(std::int64_t value,
        const std::optional<Attributes> &attributes,
        const std::shared_ptr<TelemetryContext> &context) = 0;
};

} // namespace clientruntime
