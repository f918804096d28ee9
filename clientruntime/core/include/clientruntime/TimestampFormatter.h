#pragma once

#include "clientruntime/Instant.h"
#include "clientruntime/TimestampFormat.h"

#include <optional>
#include <string>
#include <string_view>

namespace clientruntime {

// Writes instants as the text of one TimestampFormat and reads them back. A small value, made wherever a
// timestamp is written or read; the date formatters beneath it are built once a process and shared by every
// thread.
//
// Instants run from 0001-01-01T00:00:00Z to 9999-12-31T23:59:59.999Z, the years the formats write in four digits.
class TimestampFormatter {
public:
    explicit TimestampFormatter(TimestampFormat format) : format_(format) {}

    [[nodiscard]] TimestampFormat format() const { return format_; }

    // The text of |date|. A whole second is written without a fraction ("1515531081", "2018-01-09T20:51:21Z"),
    // anything else with one (epochSeconds in the shortest text that reads back as the same double, the others to
    // the millisecond: "2018-01-09T20:51:21.500Z", the fraction rounded to the microsecond and then cut, as
    // Python's datetime does, except that the double nearest to a millisecond is that millisecond, so that every
    // text written reads back to the instant it came from). Never fails: an instant outside the years 0001 to 9999
    // is written as the nearer end of them, NaN as the first.
    [[nodiscard]] std::string string(Instant date) const;

    // The instant |text| gives in this format; none when it is not in it or lies outside the years 0001 to 9999.
    // epochSeconds: one number as strtod reads it in the C locale, the whole text, no leading blank, finite.
    // dateTime: "2018-01-09T20:51:21Z", or with exactly three fraction digits, or with an offset "+01:00".
    // httpDate: "Tue, 09 Jan 2018 20:51:21 GMT", or with three fraction digits after the seconds.
    // No format falls back to another.
    [[nodiscard]] std::optional<Instant> date(std::string_view text) const;

private:
    TimestampFormat format_;
};

} // namespace clientruntime
