#pragma once

#include "services/metrics/MetricDatum.h"

namespace services {

// Where finished metric records go.
class IMetricPublisher {
public:
    virtual ~IMetricPublisher() = default;
    // Throws when the record cannot be written.
    virtual void publish(const MetrivoClientTypes::MetricDatum &metric) = 0;
};

} // namespace services
