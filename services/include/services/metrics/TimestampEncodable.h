#pragma once

#include "services/metrics/TimestampFormatter.h"

#include "platform/foundation/Coding.h"

namespace services {

// A point in time coded as one value in a given format: epochSeconds as a number (whole seconds as an
// integer), the other formats as the formatter's text.
struct TimestampEncodable {
    Timestamp date;
    TimestampFormat format = TimestampFormat::dateTime;
};

// Reads a point in time from |value| in |format|; a text that does not parse fails as corrupted data with
// "Unable to parse: <text> using <format> format".
[[nodiscard]] Timestamp decodeTimestamp(
    const platform::foundation::Value &value,
    TimestampFormat format,
    const platform::foundation::DecodingContext &context);

} // namespace services

template <> struct platform::foundation::CodingTraits<services::TimestampEncodable> {
    static Value encode(const services::TimestampEncodable &v);
};

namespace services {

// A record's point in time coded in one format, as a field option: f("Timestamp", timestamp, TimestampCoding{}).
struct TimestampCoding {
    TimestampFormat format = TimestampFormat::dateTime;

    [[nodiscard]] platform::foundation::Value encode(Timestamp date) const {
        return platform::foundation::encodeValue(TimestampEncodable{date, format});
    }
    [[nodiscard]] Timestamp
    decode(const platform::foundation::Value &value, const platform::foundation::DecodingContext &context) const {
        return decodeTimestamp(value, format, context);
    }
};

} // namespace services
