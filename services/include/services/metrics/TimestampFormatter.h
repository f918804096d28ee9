#pragma once

#include "services/metrics/TimestampFormat.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace services {

using Timestamp = std::chrono::system_clock::time_point;

// Writes and reads points in time in one format, always in UTC (dates through foundation's DateFormatter):
//   epochSeconds  "1700000000" or "1700000000.25" (shortest text that reads back)
//   dateTime      "2023-11-14T22:13:20Z" or, with a fractional second, "2023-11-14T22:13:20.500Z"
//   httpDate      "Tue, 14 Nov 2023 22:13:20 GMT" or "Tue, 14 Nov 2023 22:13:20.500 GMT"
// Milliseconds are truncated, not rounded. Any thread.
struct TimestampFormatter {
    TimestampFormat format = TimestampFormat::dateTime;

    [[nodiscard]] std::string string(Timestamp date) const;
    // No value when the text is not in the format (dateTime accepts "Z" or a "+hh:mm" offset).
    [[nodiscard]] std::optional<Timestamp> date(std::string_view text) const;
};

// Seconds since 1970 as a double, computed from whole seconds and the remainder so that times such as
// 1700000000.25 come out exact; and back, the same way (none for a number no time point can hold).
[[nodiscard]] double secondsSince1970(Timestamp date);
[[nodiscard]] std::optional<Timestamp> timestampFromSeconds(double seconds);

// Whether the point in time has a fractional second (its seconds since 1970 as a double differ from their floor).
[[nodiscard]] bool hasFractionalSecond(Timestamp date);

} // namespace services
