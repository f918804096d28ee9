#pragma once

#include "services/metrics/Dimension.h"
#include "services/metrics/StandardUnit.h"
#include "services/metrics/TimestampFormatter.h"

#include "platform/async/Task.h"

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace services {

using MetricDimensionList = std::vector<MetrivoClientTypes::Dimension>;

// Reports counts, outcomes and durations. The emit calls throw the publisher's failure where noted.
class IMetricService {
public:
    virtual ~IMetricService() = default;

    // Throws the publisher's failure.
    virtual void emitCount(const std::string &name, double value, const MetricDimensionList &dimensions) = 0;
    // "<name>.success" 1 and "<name>.error" 0.
    virtual void emitSuccess(const std::string &name, const MetricDimensionList &dimensions) = 0;
    // "<name>.success" 0 and "<name>.error" 1.
    virtual void emitError(const std::string &name, const MetricDimensionList &dimensions) = 0;
    // Now, in |unit|; throws the publisher's failure.
    virtual void emitTime(
        const std::string &name,
        double value,
        const MetrivoClientTypes::StandardUnit &unit,
        const MetricDimensionList &dimensions) = 0;
    virtual void emitTime(
        const std::string &name,
        Timestamp timestamp,
        double value,
        const MetrivoClientTypes::StandardUnit &unit,
        const MetricDimensionList &dimensions) = 0;

    // Runs |function|, reports "<functionName>.time", ".success" and ".error" (or the failure's counts) and
    // returns its result or rethrows its exception unchanged.
    template <class F>
    auto instrument(F &&function, const std::string &functionName, const MetricDimensionList &dimensions)
        -> std::invoke_result_t<F &> {
        using R = std::invoke_result_t<F &>;
        if constexpr (std::is_void_v<R>) {
            instrumentErased([&] { function(); }, functionName, dimensions);
        } else {
            std::optional<R> result;
            instrumentErased([&] { result.emplace(function()); }, functionName, dimensions);
            return std::move(*result);
        }
    }

    // The asynchronous form; runs in the caller's task.
    template <class T>
    platform::async::Task<T> instrumentAsync(
        std::function<platform::async::Task<T>()> function, std::string functionName, MetricDimensionList dimensions) {
        if constexpr (std::is_void_v<T>) {
            co_await instrumentAsyncErased(std::move(function), std::move(functionName), std::move(dimensions));
        } else {
            std::optional<T> result;
            co_await instrumentAsyncErased(
                [&]() -> platform::async::Task<void> { result.emplace(co_await function()); },
                std::move(functionName),
                std::move(dimensions));
            co_return std::move(*result);
        }
    }

protected:
    // The type-erased forms behind instrument and instrumentAsync.
    virtual void instrumentErased(
        const std::function<void()> &function,
        const std::string &functionName,
        const MetricDimensionList &dimensions) = 0;
    virtual platform::async::Task<void> instrumentAsyncErased(
        std::function<platform::async::Task<void>()> function,
        std::string functionName,
        MetricDimensionList dimensions) = 0;
};

} // namespace services
