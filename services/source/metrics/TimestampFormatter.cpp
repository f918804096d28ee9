/*
 * Converts between time points, seconds since 1970 held in a double, and text in three formats.
 * Writing dates as text uses milliseconds only when there is a fraction of a second, and reading
 * them tries the form with milliseconds before the one without. Text or numbers that give no date
 * are answered with an empty optional.
 */
#include "services/metrics/TimestampFormatter.h"

#include "platform/foundation/DateFormatter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace services {

namespace {

using platform::foundation::DateFormatter;

// The time points a double of seconds since 1970 can be turned into without overflow.
bool fitsTimestamp(double seconds) {
    constexpr double kLimit = 9.0e9; // about ±285 years: inside what a nanosecond time point holds
    return std::isfinite(seconds) && std::fabs(seconds) < kLimit;
}

} // namespace

double secondsSince1970(Timestamp date) {
    // floor, unlike truncation, keeps the rest between 0 and one second before 1970 too: -0.5
    // splits into -1 and 500,000,000 nanoseconds.
    auto whole = std::chrono::floor<std::chrono::seconds>(date);
    auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(date - whole);
    return static_cast<double>(whole.time_since_epoch().count()) + static_cast<double>(rest.count()) / 1e9;
}

std::optional<Timestamp> timestampFromSeconds(double seconds) {
    if (!fitsTimestamp(seconds)) {
        return std::nullopt;
    }
    // Only the whole part goes through the integer, and the rest is rounded to the nearest tick:
    // -1.25 becomes -2 plus 0.75. The range check must come first, as casting a double too large
    // for the integer is undefined.
    double whole = std::floor(seconds);
    auto rest = std::chrono::round<Timestamp::duration>(std::chrono::duration<double>(seconds - whole));
    return Timestamp(std::chrono::seconds(static_cast<std::int64_t>(whole))) + rest;
}

// Judged on the double, not on the ticks: near 1.7e9 seconds doubles lie about 240 ns apart, so a
// fraction of 100 ns is lost and the date counts as whole.
bool hasFractionalSecond(Timestamp date) {
    double seconds = secondsSince1970(date);
    return seconds != std::floor(seconds);
}

std::string TimestampFormatter::string(Timestamp date) const {
    const auto precision =
        hasFractionalSecond(date) ? DateFormatter::Precision::milliseconds : DateFormatter::Precision::seconds;
    switch (format) {
        case TimestampFormat::epochSeconds: {
            double seconds = secondsSince1970(date);
            char buffer[64];
            if (precision == DateFormatter::Precision::seconds) {
                // Plain to_chars would give the shorter "1.7e+09" for 1700000000; this writes all
                // the digits.
                std::snprintf(buffer, sizeof buffer, "%.0f", seconds);
                return buffer;
            }
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
            return ec == std::errc() ? std::string(buffer, end) : std::string();
        }
        case TimestampFormat::dateTime:
            return DateFormatter::iso8601(precision).string(date);
        case TimestampFormat::httpDate:
            return DateFormatter::httpDate(precision).string(date);
    }
    return {};
}

std::optional<Timestamp> TimestampFormatter::date(std::string_view text) const {
    switch (format) {
        case TimestampFormat::epochSeconds: {
            double seconds = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            // The whole text must be a number: "12x", "+12" and empty text are refused. "inf"
            // parses, but timestampFromSeconds turns it away.
            if (ec != std::errc() || end != text.data() + text.size()) {
                return std::nullopt;
            }
            return timestampFromSeconds(seconds);
        }
        case TimestampFormat::dateTime: {
            auto parsed = DateFormatter::iso8601(DateFormatter::Precision::milliseconds).date(text);
            return parsed ? parsed : DateFormatter::iso8601(DateFormatter::Precision::seconds).date(text);
        }
        case TimestampFormat::httpDate: {
            auto parsed = DateFormatter::httpDate(DateFormatter::Precision::milliseconds).date(text);
            return parsed ? parsed : DateFormatter::httpDate(DateFormatter::Precision::seconds).date(text);
        }
    }
    return std::nullopt;
}

} // namespace services
