/*
 * Turns counts, times and the outcome of instrumented calls into metric data for a publisher. The
 * emit methods end in emitMetric, which joins the common dimensions with the caller's. The
 * instrument methods run a function, time it and emit the outcome, passing on the function's own
 * exception. Publishing errors are logged and swallowed when a success, a failure or an
 * instrumented call is recorded, but they reach callers of emitMetric, emitCount and emitTime.
 */
#include "services/metrics/MetricService.h"

#include "services/KalvorPortalApiError.h"
#include "services/MetricNames.h"

#include "platform/core/CallbackGuard.h"
#include "platform/logging/LogManager.h"

#include <algorithm>
#include <chrono>

namespace services {

namespace {

using MetrivoClientTypes::Dimension;
using MetrivoClientTypes::StandardUnit;

std::string orNull(const std::optional<std::string> &text) {
    return text ? *text : "(null)";
}

std::string suffixed(const std::string &name, std::string_view suffix) {
    return name + "." + std::string(suffix);
}

// An exception_ptr can be examined only by rethrowing it, so this throws and catches locally. The
// pointer must not be null. An error other than KalvorPortalApiError gives no status.
std::optional<int> portalStatusCode(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const KalvorPortalApiError &e) {
        return e.httpStatusCode();
    } catch (...) {
        return std::nullopt;
    }
}

// A steady clock does not go back when the system time is changed, which would make the unsigned
// end - start wrap around.
std::uint64_t steadyNanoseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

MetricService::MetricService(
    std::shared_ptr<ICommonDimensionProvider> commonDimensionsProvider,
    std::shared_ptr<IMetricPublisher> metricPublisher)
    : MetricService(std::move(commonDimensionsProvider), std::move(metricPublisher), platform::logging::getLogger()) {}

MetricService::MetricService(
    std::shared_ptr<ICommonDimensionProvider> commonDimensionsProvider,
    std::shared_ptr<IMetricPublisher> metricPublisher,
    platform::logging::Logger logger)
    : logger_(std::move(logger)), commonDimensionsProvider_(std::move(commonDimensionsProvider)),
      metricPublisher_(std::move(metricPublisher)), uptimeNanoseconds_(steadyNanoseconds) {}

// The replacement must return nanoseconds that do not decrease, since the instrument methods
// subtract two readings.
void MetricService::setUptimeClockForTesting(std::function<std::uint64_t()> uptimeNanoseconds) {
    uptimeNanoseconds_ = std::move(uptimeNanoseconds);
}

void MetricService::emitMetric(
    const std::string &name,
    Timestamp timestamp,
    double value,
    const StandardUnit &unit,
    const MetricDimensionList &dimensions) {
    MetricDimensionList merged = commonDimensionsProvider_->provide();
    // The caller's dimensions win over common ones with the same name: common A=1, B=2 with given
    // B=3, C=4 gives A=1, B=3, C=4. A name repeated in the caller's list ends with its last value,
    // since entries already merged are searched too.
    for (const Dimension &given : dimensions) {
        auto existing =
            std::find_if(merged.begin(), merged.end(), [&](const Dimension &d) { return d.name == given.name; });
        if (existing == merged.end()) {
            merged.push_back(given);
        } else if (existing->value != given.value) {
            // Logged before the value is replaced, so that the message can show the old one. Equal
            // values pass silently.
            logger_.warning([&] {
                return "Metric(" + name + ") already had a Dimension(" + orNull(given.name) +
                       ") with value: " + orNull(existing->value) +
                       " which overriden with new value: " + orNull(given.value);
            });
            existing->value = given.value;
        }
    }
    MetrivoClientTypes::MetricDatum datum;
    datum.metricName = name;
    datum.dimensions = std::move(merged);
    datum.timestamp = timestamp;
    datum.unit = MetrivoClientTypes::Unit{unit};
    datum.value = value;
    datum.storageResolution = DefaultStorageResolution;
    metricPublisher_->publish(datum);
}

void MetricService::emitCount(const std::string &name, double value, const MetricDimensionList &dimensions) {
    emitMetric(name, std::chrono::system_clock::now(), value, StandardUnit::count(), dimensions);
}

void MetricService::emitTime(
    const std::string &name, double value, const StandardUnit &unit, const MetricDimensionList &dimensions) {
    emitMetric(name, std::chrono::system_clock::now(), value, unit, dimensions);
}

void MetricService::emitTime(
    const std::string &name,
    Timestamp timestamp,
    double value,
    const StandardUnit &unit,
    const MetricDimensionList &dimensions) {
    emitMetric(name, timestamp, value, unit, dimensions);
}

void MetricService::emitSuccess(const std::string &name, const MetricDimensionList &dimensions) {
    // Both counts are sent on each outcome, here 1 and 0, so each series gets a sample per call
    // and its average is a rate. If the first count throws, the second is skipped.
    try {
        emitCount(suffixed(name, MetricNames::MetricSuccessSuffix), 1, dimensions);
        emitCount(suffixed(name, MetricNames::MetricErrorSuffix), 0, dimensions);
    } catch (...) {
        logger_.error("EmitSuccess metric failed. error: " + platform::core::describeFailure(std::current_exception()));
    }
}

void MetricService::emitError(const std::string &name, const MetricDimensionList &dimensions) {
    try {
        emitCount(suffixed(name, MetricNames::MetricSuccessSuffix), 0, dimensions);
        emitCount(suffixed(name, MetricNames::MetricErrorSuffix), 1, dimensions);
    } catch (...) {
        logger_.error("EmitError metric failed. error: " + platform::core::describeFailure(std::current_exception()));
    }
}

void MetricService::emitInstrumentSuccess(
    const std::string &functionName, const MetricDimensionList &dimensions, double elapsedInMillis) {
    // The catch keeps a failing publisher from turning a call that succeeded into one that throws.
    try {
        emitTime(
            suffixed(functionName, MetricNames::MetricTimeSuffix),
            elapsedInMillis,
            StandardUnit::milliseconds(),
            dimensions);
        emitCount(suffixed(functionName, MetricNames::MetricSuccessSuffix), 1, dimensions);
        emitCount(suffixed(functionName, MetricNames::MetricErrorSuffix), 0, dimensions);
    } catch (...) {
        logger_.error("Emit metric failed. error: " + platform::core::describeFailure(std::current_exception()));
    }
}

// A failed call gets its two counts but no time.
void MetricService::emitInstrumentFail(
    const std::string &functionName, const MetricDimensionList &dimensions, const std::exception_ptr &error) {
    try {
        emitCount(suffixed(functionName, MetricNames::MetricSuccessSuffix), 0, dimensions);
        emitCount(suffixed(functionName, MetricNames::MetricErrorSuffix), 1, dimensions);
        auto status = portalStatusCode(error);
        // -1 means that the portal error carries no HTTP status. A status of 404 adds one more
        // count, whose name ends in ".404".
        if (status && *status != -1) {
            emitCount(
                suffixed(functionName, MetricNames::HttpStatusCode) + "." + std::to_string(*status), 1, dimensions);
        }
    } catch (...) {
        logger_.error("Emit metric failed. error: " + platform::core::describeFailure(std::current_exception()));
    }
}

void MetricService::instrumentErased(
    const std::function<void()> &function, const std::string &functionName, const MetricDimensionList &dimensions) {
    const std::uint64_t start = uptimeNanoseconds_();
    try {
        function();
    } catch (...) {
        // emitInstrumentFail catches publishing errors itself, so the throw below still passes on
        // the function's original exception.
        emitInstrumentFail(functionName, dimensions, std::current_exception());
        throw;
    }
    const std::uint64_t end = uptimeNanoseconds_();
    // Nanoseconds become milliseconds: a difference of 2,500,000 gives 2.5.
    emitInstrumentSuccess(functionName, dimensions, static_cast<double>(end - start) / 1'000'000.0);
}

// The arguments are taken by value because the coroutine may suspend, and references to the
// caller's objects could then dangle. The time measured includes any time spent suspended.
platform::async::Task<void> MetricService::instrumentAsyncErased(
    std::function<platform::async::Task<void>()> function, std::string functionName, MetricDimensionList dimensions) {
    const std::uint64_t start = uptimeNanoseconds_();
    std::exception_ptr failure;
    try {
        co_await function();
    } catch (...) {
        // Kept so that the failure can be emitted and rethrown after the handler has ended.
        failure = std::current_exception();
    }
    if (failure) {
        emitInstrumentFail(functionName, dimensions, failure);
        std::rethrow_exception(failure);
    }
    const std::uint64_t end = uptimeNanoseconds_();
    emitInstrumentSuccess(functionName, dimensions, static_cast<double>(end - start) / 1'000'000.0);
}

} // namespace services
