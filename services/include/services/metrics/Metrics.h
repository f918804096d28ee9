#pragma once

#include "services/metrics/IMetricService.h"

#include <memory>

namespace services {

// The process-wide metric facade. Start-up installs the service once with bootstrap(); any other call
// before that prints "MetricService has been not bootstrapped" and stops the program. The emit calls never
// throw: a failure is logged with the metric's name only. The slot is written at start-up, before other
// threads report, and read without a lock.
class Metrics {
public:
    Metrics() = delete;

    static void bootstrap(std::shared_ptr<IMetricService> service);

    static void emitCount(const std::string &name, double value, const MetricDimensionList &dimensions);
    static void emitSuccess(const std::string &name, const MetricDimensionList &dimensions);
    static void emitError(const std::string &name, const MetricDimensionList &dimensions);
    static void emitTime(
        const std::string &name,
        double value,
        const MetrivoClientTypes::StandardUnit &unit,
        const MetricDimensionList &dimensions);
    static void emitTime(
        const std::string &name,
        Timestamp timestamp,
        double value,
        const MetrivoClientTypes::StandardUnit &unit,
        const MetricDimensionList &dimensions);

    // The operation's failure reaches the caller unchanged.
    template <class F>
    static auto instrument(F &&function, const std::string &functionName, const MetricDimensionList &dimensions) {
        return service().instrument(std::forward<F>(function), functionName, dimensions);
    }
    template <class T>
    static platform::async::Task<T> instrumentAsync(
        std::function<platform::async::Task<T>()> function, std::string functionName, MetricDimensionList dimensions) {
        return service().instrumentAsync<T>(std::move(function), std::move(functionName), std::move(dimensions));
    }

    // Tests only: empties the slot again.
    static void resetForTesting();

private:
    // The installed service; stops the program when there is none.
    static IMetricService &service();
};

} // namespace services
