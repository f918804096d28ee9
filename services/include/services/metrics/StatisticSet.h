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

    void encode(platform::foundation::KeyedEncoder &out) const {
        out.encode("Maximum", maximum);
        out.encode("Minimum", minimum);
        out.encode("SampleCount", sampleCount);
        out.encode("Sum", sum);
    }
    void decode(const platform::foundation::KeyedDecoder &in) {
        in.decode("Maximum", maximum);
        in.decode("Minimum", minimum);
        in.decode("SampleCount", sampleCount);
        in.decode("Sum", sum);
    }

    friend bool operator==(const StatisticSet &, const StatisticSet &) = default;
};

} // namespace services::MetrivoClientTypes
