/*
 * Holds the table of metric units and converts timestamps to and from encoded values. Decoding and
 * encoding both choose by format: epoch seconds travel as a number, the other formats as text
 * handled by TimestampFormatter. Input that gives no date is reported through the decoding
 * context.
 */
#include "services/metrics/MetricDatum.h"
#include "services/metrics/StandardUnit.h"
#include "services/metrics/TimestampEncodable.h"
#include "services/metrics/TimestampFormatter.h"

#include <algorithm>
#include <string>

namespace services {

namespace MetrivoClientTypes {

const std::vector<StandardUnit> &StandardUnit::allCases() {
    // sdkUnknown must stay last, because isSdkUnknown() leaves out the final entry when it
    // searches for a known unit.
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
    // Stopping at end() - 1 means that no known unit was equal.
    return std::find(cases.begin(), cases.end() - 1, *this) == cases.end() - 1;
}

} // namespace MetrivoClientTypes

Timestamp decodeTimestamp(
    const platform::foundation::Value &value,
    TimestampFormat format,
    const platform::foundation::DecodingContext &context) {
    if (format == TimestampFormat::epochSeconds) {
        double seconds = platform::foundation::detail::decodeReal(value, context);
        auto date = timestampFromSeconds(seconds);
        // Values that are not finite, or lie 9.0e9 seconds or more from 1970, come back without a
        // date. dataCorrupted must not return, as the date is dereferenced next.
        if (!date) {
            context.dataCorrupted(std::to_string(seconds) + " seconds since 1970 is not a date");
        }
        return *date;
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
        // Whole seconds are written as an integer and others as a real: 1700000000 stays
        // 1700000000, while half a second later gives 1700000000.5.
        if (!services::hasFractionalSecond(v.date)) {
            return Value(static_cast<std::int64_t>(seconds));
        }
        return Value(seconds);
    }
    return Value(services::TimestampFormatter{v.format}.string(v.date));
}
