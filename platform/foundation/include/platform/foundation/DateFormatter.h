#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::foundation {

// The one formatter of timestamps: writes and reads dates with a fixed pattern in the usual date-pattern
// syntax, names in English. Fields: "yyyy", "MM", "MMM" (Jan), "dd", "E" to "EEE" (Tue), "HH", "mm", "ss",
// "SSS" (milliseconds), "Z" to "ZZZ" (+0100), "ZZZZZ" (Z, or +01:00) and "z" to "zzz" (GMT; the zone's
// abbreviation in local time). Other characters are copied, text between single quotes is copied without its
// quotes, and "''" is a quote. Immutable; any thread.
class DateFormatter {
public:
    enum class Zone { utc, local };
    enum class Precision { seconds, milliseconds };

    // Throws std::invalid_argument for a pattern field it does not support.
    DateFormatter(std::string pattern, Zone zone);

    // ISO 8601 as RFC 3339 has it: "2023-11-14T22:13:20Z", with milliseconds "2023-11-14T22:13:20.500Z"; in
    // local time the offset ends it ("2023-11-14T23:13:20+01:00").
    [[nodiscard]] static const DateFormatter &iso8601(Precision precision, Zone zone = Zone::utc);

    // The HTTP date (IMF-fixdate of RFC 7231) "Tue, 14 Nov 2023 22:13:20 GMT"; with milliseconds
    // "Tue, 14 Nov 2023 22:13:20.125 GMT".
    [[nodiscard]] static const DateFormatter &httpDate(Precision precision);

    // An instant to the millisecond. Unlike system_clock's nanoseconds, which end in 2262, it holds every year
    // the pattern's four digits write.
    using Milliseconds = std::chrono::sys_time<std::chrono::milliseconds>;

    // Times are cut down to the millisecond (towards the past).
    template <typename Duration> [[nodiscard]] std::string string(std::chrono::sys_time<Duration> date) const {
        std::string out;
        out.reserve(pattern_.size() + 8);
        append(out, date);
        return out;
    }
    template <typename Duration> void append(std::string &out, std::chrono::sys_time<Duration> date) const {
        appendMilliseconds(out, std::chrono::floor<std::chrono::milliseconds>(date));
    }

    // The instant |text| writes in the pattern; none when it is not exactly in the pattern or names no real
    // date. Numbers take exactly their field's digits; "ZZZZZ" reads "Z" or "+01:00", "Z" to "ZZZ" "+0100",
    // "zzz" "GMT" or "UTC"; a weekday is read but not checked against the date. Without a zone field the text
    // is taken in the formatter's zone.
    [[nodiscard]] std::optional<Milliseconds> instant(std::string_view text) const;
    // The same as a system_clock time; none also where that clock ends (before 1677 and after 2262).
    [[nodiscard]] std::optional<std::chrono::system_clock::time_point> date(std::string_view text) const;

    [[nodiscard]] const std::string &pattern() const { return pattern_; }

private:
    void appendMilliseconds(std::string &out, Milliseconds date) const;

    struct Field {
        char letter = 0; // 0 for literal text
        std::size_t count = 0;
        std::string text;
    };

    std::string pattern_;
    Zone zone_;
    std::vector<Field> fields_;
};

} // namespace platform::foundation
