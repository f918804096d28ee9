#pragma once

#include "clientruntime/Attributes.h"
#include "clientruntime/TelemetryContext.h"

#include <memory>
#include <optional>

namespace clientruntime {

// A distribution of values; the client runtime records durations in seconds. Any thread.
class Histogram {
public:
    virtual ~Histogram() = default;

    virtual void record(
        double value,
        const std::optional<Attributes> &attributes,
        const std::shared_ptr<TelemetryContext> &context) = 0;
};

} // namespace clientruntime
