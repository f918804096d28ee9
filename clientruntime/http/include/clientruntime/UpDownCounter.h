#pragma once

#include "clientruntime/Attributes.h"
#include "clientruntime/TelemetryContext.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace clientruntime {

// A counter that goes up and down. Any thread.
class UpDownCounter {
public:
    virtual ~UpDownCounter() = default;

    virtual void
    add(std::int64_t value,
        const std::optional<Attributes> &attributes,
        const std::shared_ptr<TelemetryContext> &context) = 0;
};

} // namespace clientruntime
