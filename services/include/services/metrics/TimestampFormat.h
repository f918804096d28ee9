#pragma once

#include <array>
#include <string_view>

namespace services {

// The text forms of a point in time.
enum class TimestampFormat { epochSeconds, dateTime, httpDate };

inline constexpr std::array<TimestampFormat, 3> allTimestampFormats = {
    TimestampFormat::epochSeconds, TimestampFormat::dateTime, TimestampFormat::httpDate};

// The case name ("epochSeconds", "dateTime", "httpDate"), as parse errors print it.
[[nodiscard]] constexpr std::string_view caseName(TimestampFormat format) {
    switch (format) {
        case TimestampFormat::epochSeconds:
            return "epochSeconds";
        case TimestampFormat::dateTime:
            return "dateTime";
        case TimestampFormat::httpDate:
            return "httpDate";
    }
    return "dateTime";
}

} // namespace services
