#include "clientruntime/TimestampFormatter.h"

#include "NumberText.h"

#include "clientruntime/CLocale.h"

#include "platform/foundation/DateFormatter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace clientruntime {

namespace {

using platform::foundation::DateFormatter;
using Milliseconds = DateFormatter::Milliseconds;

constexpr std::int64_t kFirstSecond = -62'135'596'800; // 0001-01-01T00:00:00Z
constexpr std::int64_t kEndSecond = 253'402'300'800;   // 10000-01-01T00:00:00Z, just past the range
constexpr double kLastInstant = 253'402'300'799.999;   // 9999-12-31T23:59:59.999Z

// The four formatters: each built on first use under its own one-time guard, then only read, by any thread.
const DateFormatter &httpDateWithFraction() {
    static const DateFormatter formatter("EE, dd MMM yyyy HH:mm:ss.SSS zzz", DateFormatter::Zone::utc);
    return formatter;
}
const DateFormatter &httpDate() {
    static const DateFormatter formatter("EE, dd MMM yyyy HH:mm:ss zzz", DateFormatter::Zone::utc);
    return formatter;
}
const DateFormatter &dateTimeWithFraction() {
    static const DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ss.SSSZZZZZ", DateFormatter::Zone::utc);
    return formatter;
}
const DateFormatter &dateTime() {
    static const DateFormatter formatter("yyyy-MM-dd'T'HH:mm:ssZZZZZ", DateFormatter::Zone::utc);
    return formatter;
}

bool inRange(double seconds) {
    return seconds >= static_cast<double>(kFirstSecond) && seconds < static_cast<double>(kEndSecond); // not NaN
}
bool inRange(Milliseconds date) {
    const std::int64_t millis = date.time_since_epoch().count();
    return millis >= kFirstSecond * 1000 && millis < kEndSecond * 1000;
}

// |seconds| held within the years 0001 to 9999; NaN is the first instant.
double clamped(double seconds) {
    if (!(seconds >= static_cast<double>(kFirstSecond))) {
        return static_cast<double>(kFirstSecond);
    }
    return seconds < static_cast<double>(kEndSecond) ? seconds : kLastInstant;
}

// An instant of the range to the millisecond: the fraction rounded to the microsecond, half to even, then cut, as
// Python's datetime does, so that 1515531081.123 (a double a little below it) writes .123. Past the year 2242 a
// double is more than a microsecond coarse, and the one nearest to a millisecond may lie below it by more than half
// a microsecond: such an instant is that millisecond still, so that what "9999-12-31T23:59:59.999Z" reads writes
// the same text again (Python's datetime writes .998 there).
Milliseconds millisecondsOf(double seconds) {
    double whole = 0;
    double micros = std::nearbyint(std::modf(seconds, &whole) * 1e6);
    if (micros >= 1e6) {
        micros -= 1e6;
        whole += 1;
    } else if (micros < 0) {
        micros += 1e6;
        whole -= 1;
    }
    std::int64_t millis = static_cast<std::int64_t>(whole) * 1000 + static_cast<std::int64_t>(micros) / 1000;
    if (static_cast<double>(millis + 1) / 1000.0 == seconds) {
        ++millis;
    }
    return Milliseconds(std::chrono::milliseconds(std::min(millis, kEndSecond * 1000 - 1)));
}

Instant instantOf(Milliseconds date) {
    return Instant(std::chrono::duration<double>(static_cast<double>(date.time_since_epoch().count()) / 1000.0));
}

// A whole value as "%.0f" writes it ("-86400"), any other as the shortest text that reads back as the same double
// ("1515531081.5", "1e-05").
std::string epochText(double seconds) {
    if (seconds != std::floor(seconds)) {
        return detail::shortestText(seconds);
    }
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed, 0);
    return std::string(buffer, written.ptr);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::optional<Instant> readEpochSeconds(std::string_view text) {
    // strtod would skip leading blanks; trailing ones it leaves, and they fail the whole-text test.
    if (text.empty() || isBlank(text.front())) {
        return std::nullopt;
    }
    const std::string terminated(text);
    char *end = nullptr;
    const double seconds = strtod_l(terminated.c_str(), &end, cLocale());
    if (end != terminated.c_str() + terminated.size() || !inRange(seconds)) {
        return std::nullopt; // a character left over (a NUL too), inf, nan, or beyond the years 0001 to 9999
    }
    return Instant(std::chrono::duration<double>(seconds));
}

std::optional<Instant> readWith(const DateFormatter &withFraction, const DateFormatter &plain, std::string_view text) {
    std::optional<Milliseconds> read = withFraction.instant(text);
    if (!read) {
        read = plain.instant(text);
    }
    if (!read || !inRange(*read)) {
        return std::nullopt;
    }
    return instantOf(*read);
}

} // namespace

std::string TimestampFormatter::string(Instant date) const {
    const double seconds = clamped(date.time_since_epoch().count());
    const bool whole = seconds == std::floor(seconds);
    switch (format_) {
        case TimestampFormat::epochSeconds:
            return epochText(seconds);
        case TimestampFormat::dateTime:
            return (whole ? dateTime() : dateTimeWithFraction()).string(millisecondsOf(seconds));
        case TimestampFormat::httpDate:
            return (whole ? httpDate() : httpDateWithFraction()).string(millisecondsOf(seconds));
    }
    return epochText(seconds);
}

std::optional<Instant> TimestampFormatter::date(std::string_view text) const {
    switch (format_) {
        case TimestampFormat::epochSeconds:
            return readEpochSeconds(text);
        case TimestampFormat::dateTime:
            return readWith(dateTimeWithFraction(), dateTime(), text);
        case TimestampFormat::httpDate:
            return readWith(httpDateWithFraction(), httpDate(), text);
    }
    return std::nullopt;
}

} // namespace clientruntime
