#include "services/metrics/MetricDatum.h"
#include "services/metrics/StandardUnit.h"
#include "services/metrics/TimestampEncodable.h"
#include "services/metrics/TimestampFormatter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace services {

namespace MetrivoClientTypes {

const std::vector<StandardUnit> &StandardUnit::allCases() {
    static const std::vector<StandardUnit> cases = {
        bits(),           bitsSecond(),      bytes(),           bytesSecond(),     count(),
        countSecond(),    gigabits(),        gigabitsSecond(),  gigabytes(),       gigabytesSecond(),
        kilobits(),       kilobitsSecond(),  kilobytes(),       kilobytesSecond(), megabits(),
        megabitsSecond(), megabytes(),       megabytesSecond(), microseconds(),    milliseconds(),
        none(),           percent(),         seconds(),         terabits(),        terabitsSecond(),
        terabytes(),      terabytesSecond(), sdkUnknown(""),
    };
    return cases;
}

bool StandardUnit::isSdkUnknown() const {
    const auto &cases = allCases();
    return std::find(cases.begin(), cases.end() - 1, *this) == cases.end() - 1;
}

} // namespace MetrivoClientTypes

namespace {

constexpr std::array<const char *, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char *, 12> kMonths = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

double secondsSinceEpoch(Timestamp date) {
    return secondsSince1970(date);
}

struct Broken {
    std::tm tm{};
    int millis = 0;
};

Broken breakDown(Timestamp date) {
    auto whole = std::chrono::floor<std::chrono::seconds>(date);
    auto millis = std::chrono::floor<std::chrono::milliseconds>(date) - whole;
    std::time_t t = static_cast<std::time_t>(whole.time_since_epoch().count());
    Broken out;
    gmtime_r(&t, &out.tm);
    out.millis = static_cast<int>(millis.count());
    return out;
}

// A small cursor over the text being parsed.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool digits(std::size_t count, int &out) {
        if (text_.size() - at_ < count) {
            return false;
        }
        int value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            char c = text_[at_ + i];
            if (c < '0' || c > '9') {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        at_ += count;
        out = value;
        return true;
    }
    bool literal(std::string_view expected) {
        if (text_.substr(at_).starts_with(expected)) {
            at_ += expected.size();
            return true;
        }
        return false;
    }
    template <std::size_t N> bool oneOf(const std::array<const char *, N> &names, int &index) {
        for (std::size_t i = 0; i < N; ++i) {
            if (literal(names[i])) {
                index = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] bool atEnd() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

struct Fields {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0, offsetSeconds = 0;
};

std::optional<Timestamp> assemble(const Fields &f) {
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 23 || f.minute > 59 || f.second > 59) {
        return std::nullopt;
    }
    std::chrono::year_month_day ymd{
        std::chrono::year(f.year),
        std::chrono::month(static_cast<unsigned>(f.month)),
        std::chrono::day(static_cast<unsigned>(f.day))};
    if (!ymd.ok()) {
        return std::nullopt;
    }
    auto day = std::chrono::sys_days(ymd);
    return Timestamp(day) + std::chrono::hours(f.hour) + std::chrono::minutes(f.minute) +
           std::chrono::seconds(f.second) + std::chrono::milliseconds(f.millis) - std::chrono::seconds(f.offsetSeconds);
}

std::optional<Timestamp> parseDateTime(std::string_view text, bool fractional) {
    Scanner s(text);
    Fields f;
    if (!(s.digits(4, f.year) && s.literal("-") && s.digits(2, f.month) && s.literal("-") && s.digits(2, f.day) &&
          s.literal("T") && s.digits(2, f.hour) && s.literal(":") && s.digits(2, f.minute) && s.literal(":") &&
          s.digits(2, f.second))) {
        return std::nullopt;
    }
    if (fractional && !(s.literal(".") && s.digits(3, f.millis))) {
        return std::nullopt;
    }
    if (!s.literal("Z")) {
        int sign = 0;
        if (s.literal("+")) {
            sign = 1;
        } else if (s.literal("-")) {
            sign = -1;
        } else {
            return std::nullopt;
        }
        int hours = 0;
        int minutes = 0;
        if (!(s.digits(2, hours) && s.literal(":") && s.digits(2, minutes)) || hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        f.offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    if (!s.atEnd()) {
        return std::nullopt;
    }
    return assemble(f);
}

std::optional<Timestamp> parseHttpDate(std::string_view text, bool fractional) {
    Scanner s(text);
    Fields f;
    int weekday = 0;
    int month = 0;
    if (!(s.oneOf(kWeekdays, weekday) && s.literal(", ") && s.digits(2, f.day) && s.literal(" ") &&
          s.oneOf(kMonths, month) && s.literal(" ") && s.digits(4, f.year) && s.literal(" ") && s.digits(2, f.hour) &&
          s.literal(":") && s.digits(2, f.minute) && s.literal(":") && s.digits(2, f.second))) {
        return std::nullopt;
    }
    f.month = month + 1;
    if (fractional && !(s.literal(".") && s.digits(3, f.millis))) {
        return std::nullopt;
    }
    if (!(s.literal(" GMT") || s.literal(" UTC")) || !s.atEnd()) {
        return std::nullopt;
    }
    return assemble(f);
}

} // namespace

double secondsSince1970(Timestamp date) {
    auto whole = std::chrono::floor<std::chrono::seconds>(date);
    auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(date - whole);
    return static_cast<double>(whole.time_since_epoch().count()) + static_cast<double>(rest.count()) / 1e9;
}

Timestamp timestampFromSeconds(double seconds) {
    double whole = std::floor(seconds);
    auto rest = std::chrono::round<Timestamp::duration>(std::chrono::duration<double>(seconds - whole));
    return Timestamp(std::chrono::seconds(static_cast<std::int64_t>(whole))) + rest;
}

bool hasFractionalSecond(Timestamp date) {
    double seconds = secondsSinceEpoch(date);
    return seconds != std::floor(seconds);
}

std::string TimestampFormatter::string(Timestamp date) const {
    const bool fractional = hasFractionalSecond(date);
    char buffer[64];
    switch (format) {
        case TimestampFormat::epochSeconds: {
            double seconds = secondsSinceEpoch(date);
            if (!fractional) {
                std::snprintf(buffer, sizeof buffer, "%.0f", seconds);
                return buffer;
            }
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
            return ec == std::errc() ? std::string(buffer, end) : std::string();
        }
        case TimestampFormat::dateTime: {
            Broken b = breakDown(date);
            if (fractional) {
                std::snprintf(
                    buffer,
                    sizeof buffer,
                    "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                    b.tm.tm_year + 1900,
                    b.tm.tm_mon + 1,
                    b.tm.tm_mday,
                    b.tm.tm_hour,
                    b.tm.tm_min,
                    b.tm.tm_sec,
                    b.millis);
            } else {
                std::snprintf(
                    buffer,
                    sizeof buffer,
                    "%04d-%02d-%02dT%02d:%02d:%02dZ",
                    b.tm.tm_year + 1900,
                    b.tm.tm_mon + 1,
                    b.tm.tm_mday,
                    b.tm.tm_hour,
                    b.tm.tm_min,
                    b.tm.tm_sec);
            }
            return buffer;
        }
        case TimestampFormat::httpDate: {
            Broken b = breakDown(date);
            if (fractional) {
                std::snprintf(
                    buffer,
                    sizeof buffer,
                    "%s, %02d %s %04d %02d:%02d:%02d.%03d GMT",
                    kWeekdays[b.tm.tm_wday],
                    b.tm.tm_mday,
                    kMonths[b.tm.tm_mon],
                    b.tm.tm_year + 1900,
                    b.tm.tm_hour,
                    b.tm.tm_min,
                    b.tm.tm_sec,
                    b.millis);
            } else {
                std::snprintf(
                    buffer,
                    sizeof buffer,
                    "%s, %02d %s %04d %02d:%02d:%02d GMT",
                    kWeekdays[b.tm.tm_wday],
                    b.tm.tm_mday,
                    kMonths[b.tm.tm_mon],
                    b.tm.tm_year + 1900,
                    b.tm.tm_hour,
                    b.tm.tm_min,
                    b.tm.tm_sec);
            }
            return buffer;
        }
    }
    return {};
}

std::optional<Timestamp> TimestampFormatter::date(std::string_view text) const {
    switch (format) {
        case TimestampFormat::epochSeconds: {
            double seconds = 0;
            auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
            if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(seconds)) {
                return std::nullopt;
            }
            return timestampFromSeconds(seconds);
        }
        case TimestampFormat::dateTime: {
            auto parsed = parseDateTime(text, true);
            return parsed ? parsed : parseDateTime(text, false);
        }
        case TimestampFormat::httpDate: {
            auto parsed = parseHttpDate(text, true);
            return parsed ? parsed : parseHttpDate(text, false);
        }
    }
    return std::nullopt;
}

Timestamp decodeTimestamp(
    const platform::foundation::Value &value,
    TimestampFormat format,
    const platform::foundation::DecodingContext &context) {
    if (format == TimestampFormat::epochSeconds) {
        double seconds = platform::foundation::detail::decodeReal(value, context);
        return timestampFromSeconds(seconds);
    }
    std::string text = platform::foundation::detail::decodeString(value, context);
    auto date = TimestampFormatter{format}.date(text);
    if (!date) {
        context.dataCorrupted("Unable to parse: " + text + " using " + std::string(caseName(format)) + " format");
    }
    return *date;
}

} // namespace services

platform::foundation::Value
platform::foundation::CodingTraits<services::TimestampEncodable>::encode(const services::TimestampEncodable &v) {
    if (v.format == services::TimestampFormat::epochSeconds) {
        double seconds = services::secondsSince1970(v.date);
        if (!services::hasFractionalSecond(v.date)) {
            return Value(static_cast<std::int64_t>(seconds));
        }
        return Value(seconds);
    }
    return Value(services::TimestampFormatter{v.format}.string(v.date));
}
