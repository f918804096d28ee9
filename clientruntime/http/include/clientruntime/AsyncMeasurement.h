#pragma once

#include "clientruntime/Attributes.h"
#include "clientruntime/TelemetryContext.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace clientruntime {

// What the callback of an asynchronous instrument records its current value into, when the back end collects.
template <typename NumericType> class AsyncMeasurement {
public:
    virtual ~AsyncMeasurement() = default;

    virtual void record(
        NumericType value,
        const std::optional<Attributes> &attributes,
        const std::shared_ptr<TelemetryContext> &context) = 0;
};

using LongAsyncMeasurement = AsyncMeasurement<std::int64_t>;
using DoubleAsyncMeasurement = AsyncMeasurement<double>;

} // namespace clientruntime
