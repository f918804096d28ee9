/*
 * Offers static emit methods that forward to one process-wide metric service. bootstrap() must
 * install that service before the first emit, as an empty slot is a fatal error. Exceptions thrown
 * by the installed service are logged and go no further, so callers need no handling of their own.
 */
#include "services/metrics/Metrics.h"

#include "platform/logging/LogManager.h"
#include "platform/logging/LoggingSystem.h"

#include <cstdio>

namespace services {

namespace {

// A local static is built on first use, so it is ready even for code that runs during static
// initialisation. It has no lock: bootstrap() and resetForTesting() must not overlap with emits.
std::shared_ptr<IMetricService> &slot() {
    static std::shared_ptr<IMetricService> service;
    return service;
}

constexpr std::string_view kNotBootstrapped = "MetricService has been not bootstrapped";

} // namespace

void Metrics::bootstrap(std::shared_ptr<IMetricService> service) {
    slot() = std::move(service);
}

void Metrics::resetForTesting() {
    slot().reset();
}

// The reference shares no ownership, so it holds only while something, such as the slot, keeps the
// service alive.
IMetricService &Metrics::service() {
    auto &service = slot();
    if (!service) {
        // Flushed at once, so that the text is out before fatalError is called.
        std::fputs("MetricService has been not bootstrapped\n", stdout);
        std::fflush(stdout);
        platform::logging::fatalError(kNotBootstrapped);
    }
    return *service;
}

void Metrics::emitCount(const std::string &name, double value, const MetricDimensionList &dimensions) {
    // Fetched outside the try, so that a missing bootstrap is not taken for a failed emit.
    auto &target = service();
    try {
        target.emitCount(name, value, dimensions);
    } catch (...) {
        platform::logging::getLogger().error("Could not emit metric count for metricName: " + name);
    }
}

void Metrics::emitSuccess(const std::string &name, const MetricDimensionList &dimensions) {
    auto &target = service();
    try {
        target.emitSuccess(name, dimensions);
    } catch (...) {
        platform::logging::getLogger().error("Could not emit metric count for metricName: " + name);
    }
}

void Metrics::emitError(const std::string &name, const MetricDimensionList &dimensions) {
    auto &target = service();
    try {
        target.emitError(name, dimensions);
    } catch (...) {
        platform::logging::getLogger().error("Could not emit metric count for metricName: " + name);
    }
}

void Metrics::emitTime(
    const std::string &name,
    double value,
    const MetrivoClientTypes::StandardUnit &unit,
    const MetricDimensionList &dimensions) {
    auto &target = service();
    try {
        target.emitTime(name, value, unit, dimensions);
    } catch (...) {
        platform::logging::getLogger().error("Could not emit time for metricName: " + name);
    }
}

void Metrics::emitTime(
    const std::string &name,
    Timestamp timestamp,
    double value,
    const MetrivoClientTypes::StandardUnit &unit,
    const MetricDimensionList &dimensions) {
    auto &target = service();
    try {
        target.emitTime(name, timestamp, value, unit, dimensions);
    } catch (...) {
        platform::logging::getLogger().error("Could not emit time for metricName: " + name);
    }
}

} // namespace services
