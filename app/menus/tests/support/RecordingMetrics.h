/*
 * Stands in for the metric service and turns each count, success and error into a line of text.
 * Callers on any thread append through add, which takes the mutex, and a test collects the lines
 * with take. Dimensions are ignored, and instrumented functions simply run.
 */
#pragma once

#include "services/metrics/IMetricService.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace app::testsupport {

// Every counted outcome as "<name> success" or "<name> error", in order; durations are not kept. Any thread.
class RecordingMetrics final : public services::IMetricService {
public:
    // The value is cut to a whole number: "launch" with 2.7 becomes "launch 2".
    void emitCount(const std::string &name, double value, const services::MetricDimensionList &) override {
        add(name + " " + std::to_string(static_cast<int>(value)));
    }
    void emitSuccess(const std::string &name, const services::MetricDimensionList &) override {
        add(name + " success");
    }
    void emitError(const std::string &name, const services::MetricDimensionList &) override { add(name + " error"); }
    void emitTime(
        const std::string &,
        double,
        const services::MetrivoClientTypes::StandardUnit &,
        const services::MetricDimensionList &) override {}
    void emitTime(
        const std::string &,
        services::Timestamp,
        double,
        const services::MetrivoClientTypes::StandardUnit &,
        const services::MetricDimensionList &) override {}
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        // Handing over and emptying happen under one lock, so a line added meanwhile lands in
        // exactly one batch.
        return std::exchange(lines_, {});
    }

protected:
    void instrumentErased(
        const std::function<void()> &function, const std::string &, const services::MetricDimensionList &) override {
        function();
    }
    // The function is taken by value: the coroutine's frame then keeps it alive until the awaited
    // task ends.
    platform::async::Task<void> instrumentAsyncErased(
        std::function<platform::async::Task<void>()> function, std::string, services::MetricDimensionList) override {
        co_await function();
    }

private:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace app::testsupport
