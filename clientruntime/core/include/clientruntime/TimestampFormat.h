#pragma once

#include <array>

namespace clientruntime {

// The three forms in which the wire formats write instants.
enum class TimestampFormat {
    epochSeconds, // seconds since 1970-01-01T00:00:00Z as a decimal number: 1515531081.5
    dateTime,     // ISO 8601 in UTC: 2018-01-09T20:51:21.500Z
    httpDate,     // the HTTP date: Tue, 09 Jan 2018 20:51:21 GMT
};

inline constexpr std::array<TimestampFormat, 3> allTimestampFormats = {
    TimestampFormat::epochSeconds,
    TimestampFormat::dateTime,
    TimestampFormat::httpDate,
};

} // namespace clientruntime
