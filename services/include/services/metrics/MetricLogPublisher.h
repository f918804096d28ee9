#pragma once

#include "services/metrics/IMetricPublisher.h"

#include "platform/logging/Logger.h"

namespace services {

// Writes each record as one compact JSON line through the logger labelled "metrics", which the log set-up
// routes to the metric log. No buffer or file of its own; any thread.
class MetricLogPublisher : public IMetricPublisher {
public:
    MetricLogPublisher();

    // Throws the JSON utility's encode-failed error; then nothing is written.
    void publish(const MetrivoClientTypes::MetricDatum &metric) override;

private:
    platform::logging::Logger metricLogger_;
};

} // namespace services
