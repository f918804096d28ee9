#pragma once

#include "platform/foundation/Coding.h"

#include <optional>

namespace services::MetrivoClientTypes {

// Pre-aggregated values of a metric; the client never fills them but reads and writes them.
struct StatisticSet {
    std::optional<double> maximum;
    std::optional<double> minimum;
    std::optional<double> sampleCount;
    std::optional<double> sum;

    template <class Fields> void fields(Fields &f) {
        f("Maximum", maximum);
        f("Minimum", minimum);
        f("SampleCount", sampleCount);
        f("Sum", sum);
    }

    friend bool operator==(const StatisticSet &, const StatisticSet &) = default;
};

} // namespace services::MetrivoClientTypes
