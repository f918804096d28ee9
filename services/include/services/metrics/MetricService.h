#pragma once

#include "services/metrics/ICommonDimensionProvider.h"
#include "services/metrics/IMetricPublisher.h"
#include "services/metrics/IMetricService.h"

#include "platform/logging/Logger.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace services {

// Builds one record per reported value (common dimensions first, storage resolution 60) and publishes it
// synchronously on the calling thread. No locks, no threads of its own.
class MetricService : public IMetricService {
public:
    static constexpr std::int64_t DefaultStorageResolution = 60;

    MetricService(
        std::shared_ptr<ICommonDimensionProvider> commonDimensionsProvider,
        std::shared_ptr<IMetricPublisher> metricPublisher);
    MetricService(
        std::shared_ptr<ICommonDimensionProvider> commonDimensionsProvider,
        std::shared_ptr<IMetricPublisher> metricPublisher,
        platform::logging::Logger logger);

    void emitCount(const std::string &name, double value, const MetricDimensionList &dimensions) override;
    void emitSuccess(const std::string &name, const MetricDimensionList &dimensions) override;
    void emitError(const std::string &name, const MetricDimensionList &dimensions) override;
    void emitTime(
        const std::string &name,
        double value,
        const MetrivoClientTypes::StandardUnit &unit,
        const MetricDimensionList &dimensions) override;
    void emitTime(
        const std::string &name,
        Timestamp timestamp,
        double value,
        const MetrivoClientTypes::StandardUnit &unit,
        const MetricDimensionList &dimensions) override;

    // The one place that builds and publishes a record; throws the publisher's failure.
    void emitMetric(
        const std::string &name,
        Timestamp timestamp,
        double value,
        const MetrivoClientTypes::StandardUnit &unit,
        const MetricDimensionList &dimensions);

    // The outcome metrics of an instrumented call; they log a failure and never throw.
    void emitInstrumentSuccess(
        const std::string &functionName, const MetricDimensionList &dimensions, double elapsedInMillis);
    void emitInstrumentFail(
        const std::string &functionName, const MetricDimensionList &dimensions, const std::exception_ptr &error);

    // Tests only: the monotonic clock (nanoseconds) that times instrumented calls.
    void setUptimeClockForTesting(std::function<std::uint64_t()> uptimeNanoseconds);

protected:
    void instrumentErased(
        const std::function<void()> &function,
        const std::string &functionName,
        const MetricDimensionList &dimensions) override;
    platform::async::Task<void> instrumentAsyncErased(
        std::function<platform::async::Task<void>()> function,
        std::string functionName,
        MetricDimensionList dimensions) override;

private:
    platform::logging::Logger logger_;
    std::shared_ptr<ICommonDimensionProvider> commonDimensionsProvider_;
    std::shared_ptr<IMetricPublisher> metricPublisher_;
    std::function<std::uint64_t()> uptimeNanoseconds_;
};

} // namespace services
