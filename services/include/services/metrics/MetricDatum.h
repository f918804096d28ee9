#pragma once

#include "services/metrics/Dimension.h"
#include "services/metrics/StatisticSet.h"
#include "services/metrics/TimestampEncodable.h"
#include "services/metrics/TimestampFormatter.h"
#include "services/metrics/Unit.h"

#include "platform/foundation/Coding.h"

#include <optional>
#include <string>
#include <vector>

namespace services::MetrivoClientTypes {

// One metric as the metric log holds it. Every field is optional and only present fields are written;
// the timestamp is written in the dateTime form.
struct MetricDatum {
    std::optional<std::vector<double>> counts;
    std::optional<std::vector<Dimension>> dimensions;
    std::optional<std::string> metricName;
    std::optional<StatisticSet> statisticValues;
    std::optional<std::int64_t> storageResolution;
    std::optional<Timestamp> timestamp;
    std::optional<Unit> unit;
    std::optional<double> value;
    std::optional<std::vector<double>> values;

    // A reader error (a wrong type, an unreadable timestamp) fails the whole datum.
    template <class Fields> void fields(Fields &f) {
        f("Counts", counts);
        f("Dimensions", dimensions);
        f("MetricName", metricName);
        f("StatisticValues", statisticValues);
        f("StorageResolution", storageResolution);
        f("Timestamp", timestamp, TimestampCoding{TimestampFormat::dateTime});
        f("Unit", unit);
        f("Value", value);
        f("Values", values);
    }

    friend bool operator==(const MetricDatum &, const MetricDatum &) = default;
};

} // namespace services::MetrivoClientTypes
