#pragma once

#include "clientruntime/AsyncMeasurement.h"
#include "clientruntime/AsyncMeasurementHandle.h"
#include "clientruntime/Histogram.h"
#include "clientruntime/MonotonicCounter.h"
#include "clientruntime/UpDownCounter.h"

#include <functional>
#include <memory>
#include <string_view>

namespace clientruntime {

// Makes the instruments of one scope. Name, unit and description reach the back end as given. An asynchronous
// instrument's callback is called by the back end whenever it collects, on any thread, until its handle is stopped.
// Any thread.
class Meter {
public:
    using DoubleCallback = std::function<void(DoubleAsyncMeasurement &)>;
    using LongCallback = std::function<void(LongAsyncMeasurement &)>;

    virtual ~Meter() = default;

    [[nodiscard]] virtual std::shared_ptr<AsyncMeasurementHandle> createGauge(
        std::string_view name, DoubleCallback callback, std::string_view units, std::string_view description) = 0;
    [[nodiscard]] virtual std::shared_ptr<UpDownCounter>
    createUpDownCounter(std::string_view name, std::string_view units, std::string_view description) = 0;
    [[nodiscard]] virtual std::shared_ptr<AsyncMeasurementHandle> createAsyncUpDownCounter(
        std::string_view name, LongCallback callback, std::string_view units, std::string_view description) = 0;
    [[nodiscard]] virtual std::shared_ptr<MonotonicCounter>
    createCounter(std::string_view name, std::string_view units, std::string_view description) = 0;
    [[nodiscard]] virtual std::shared_ptr<AsyncMeasurementHandle> createAsyncMonotonicCounter(
        std::string_view name, LongCallback callback, std::string_view units, std::string_view description) = 0;
    [[nodiscard]] virtual std::shared_ptr<Histogram>
    createHistogram(std::string_view name, std::string_view units, std::string_view description) = 0;
};

} // namespace clientruntime
