/*
 * Prints and reads dates by a pattern of letters such as "yyyy-MM-dd", in UTC or in the local
 * zone. The constructor splits the pattern into fields once and throws on those it doesn't
 * support. Printing breaks the date into calendar parts and writes field by field; reading walks
 * the same fields with a scanner, then checks the parts and combines them into an instant. An
 * offset or zone name in the text takes precedence over the formatter's own zone. The shared ISO
 * 8601 and HTTP formatters are built on first use.
 */
#include "platform/foundation/DateFormatter.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <stdexcept>

namespace platform::foundation {

namespace {

using Clock = std::chrono::system_clock;

// Sunday comes first because both c_encoding and tm_wday count weekdays from Sunday as 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isPatternLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Lists the run lengths that printing and reading can handle, so neither needs to check a count
// again. For example "MM" and "MMM" pass, while "MMMM" makes the constructor throw.
bool supported(char letter, std::size_t count) {
    switch (letter) {
        case 'y':
            return count == 4;
        case 'M':
            return count == 2 || count == 3;
        case 'd':
        case 'H':
        case 'm':
        case 's':
            return count == 2;
        case 'S':
            return count == 3;
        case 'E':
        case 'z':
            return count <= 3;
        case 'Z':
            return count <= 3 || count == 5;
        default:
            return false;
    }
}

// A date broken into the fields the patterns print.
struct Calendar {
    long year = 1970;
    int month = 1;
    int day = 1;
    // The defaults describe the epoch; 1 January 1970 was a Thursday, 4 when Sunday is 0.
    int weekday = 4;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    long offsetSeconds = 0;
    std::string zoneName = "GMT";
};

// Breaks a date into fields for one zone. The UTC branch leaves the offset at 0 and the zone name
// at "GMT"; the local one takes both from the C library.
Calendar calendarOf(DateFormatter::Milliseconds date, DateFormatter::Zone zone) {
    using namespace std::chrono;
    const auto millis = date.time_since_epoch();
    Calendar out;
    if (zone == DateFormatter::Zone::utc) {
        // By the calendar's arithmetic: gmtime_r takes glibc's time-zone lock on every call.
        const sys_days day = floor<days>(date);
        // The day was rounded down, not toward zero, so the time of day is never negative. One
        // millisecond before the epoch becomes 1969-12-31 and 23:59:59.999.
        const year_month_day ymd(day);
        const hh_mm_ss<milliseconds> time(date - day);
        out.year = static_cast<int>(ymd.year());
        out.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
        out.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
        out.weekday = static_cast<int>(weekday(day).c_encoding());
        out.hour = static_cast<int>(time.hours().count());
        out.minute = static_cast<int>(time.minutes().count());
        out.second = static_cast<int>(time.seconds().count());
        out.millisecond = static_cast<int>(time.subseconds().count());
        return out;
    }
    // Rounding down keeps the milliseconds between 0 and 999 before 1970 too: -1 ms splits into
    // second -1 and 999 ms.
    const auto whole = floor<seconds>(millis);
    const auto t = static_cast<std::time_t>(whole.count());
    std::tm fields{};
    tzset(); // follow a changed TZ
    localtime_r(&t, &fields);
    out.offsetSeconds = fields.tm_gmtoff;
    out.zoneName = fields.tm_zone != nullptr ? fields.tm_zone : "";
    out.year = fields.tm_year + 1900L;
    out.month = fields.tm_mon + 1;
    out.day = fields.tm_mday;
    out.weekday = fields.tm_wday;
    out.hour = fields.tm_hour;
    out.minute = fields.tm_min;
    out.second = fields.tm_sec;
    out.millisecond = static_cast<int>((millis - whole).count());
    return out;
}

// Pads the digits with zeros up to the width, with any minus in front and not counted: -5 at width
// 4 gives "-0005". Longer numbers are written in full.
void appendNumber(std::string &out, long value, std::size_t width) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value < 0 ? -value : value);
    const auto count = static_cast<std::size_t>(written.ptr - digits);
    if (value < 0) {
        out += '-';
    }
    if (count < width) {
        out.append(width - count, '0');
    }
    out.append(digits, count);
}

// Writes hours and minutes and drops odd seconds: 5400 gives "+0130", or "+01:30" with the colon.
// The sign is written apart from the hours, so that -1800 keeps it in "-0030".
void appendOffset(std::string &out, long offsetSeconds, bool withColon) {
    long minutes = (offsetSeconds < 0 ? -offsetSeconds : offsetSeconds) / 60;
    out += offsetSeconds < 0 ? '-' : '+';
    appendNumber(out, minutes / 60, 2);
    if (withColon) {
        out += ':';
    }
    appendNumber(out, minutes % 60, 2);
}

// A cursor over the text being read.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Reads exactly count digits. On failure neither the position nor out changes. The callers ask
    // for four digits at most, so the value can't overflow.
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
    // Compares case by case and moves on only after a match, so a caller can try one alternative
    // after another.
    bool literal(std::string_view expected) {
        if (text_.substr(at_).starts_with(expected)) {
            at_ += expected.size();
            return true;
        }
        return false;
    }
    // Gives the index of the name found, counted from 0. No name in the two tables begins with
    // another, so their order doesn't affect the match.
    template <std::size_t N> bool oneOf(const std::array<std::string_view, N> &names, int &index) {
        for (std::size_t i = 0; i < N; ++i) {
            if (literal(names[i])) {
                index = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    // "+HHMM" or, |withColon|, "+HH:MM"; hours up to 23.
    bool offset(bool withColon, long &seconds) {
        int sign = 0;
        if (literal("+")) {
            sign = 1;
        } else if (literal("-")) {
            sign = -1;
        } else {
            return false;
        }
        int hours = 0;
        int minutes = 0;
        // A failure here may leave the position past the sign or the hours, so the caller has to
        // give up on the text.
        if (!digits(2, hours) || (withColon && !literal(":")) || !digits(2, minutes) || hours > 23 || minutes > 59) {
            return false;
        }
        // "+05:30" gives 18000 + 1800 = 19800 seconds; a minus sign turns the whole sum negative.
        seconds = sign * (hours * 3600L + minutes * 60L);
        return true;
    }
    [[nodiscard]] bool atEnd() const { return at_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace

// Splits the pattern into fields: a letter with its run length, or the letter 0 with literal text.
// Letters outside quotes must form a supported field, while other characters stand for themselves.
DateFormatter::DateFormatter(std::string pattern, Zone zone) : pattern_(std::move(pattern)), zone_(zone) {
    const std::string_view p = pattern_;
    // Neighbouring literals are joined, so a comma followed by a space becomes one field.
    auto addLiteral = [&](std::string text) {
        if (!fields_.empty() && fields_.back().letter == 0) {
            fields_.back().text += text;
        } else {
            fields_.push_back(Field{0, 0, std::move(text)});
        }
    };
    std::size_t i = 0;
    while (i < p.size()) {
        char c = p[i];
        if (c == '\'') {
            // Two quotes in a row mean one quote character, both here and inside quoted text:
            // 'o''clock' stands for o'clock.
            if (i + 1 < p.size() && p[i + 1] == '\'') {
                addLiteral("'");
                i += 2;
                continue;
            }
            std::size_t close = i + 1;
            std::string text;
            while (close < p.size()) {
                if (p[close] == '\'') {
                    if (close + 1 < p.size() && p[close + 1] == '\'') {
                        text += '\'';
                        close += 2;
                        continue;
                    }
                    break;
                }
                text += p[close++];
            }
            addLiteral(std::move(text));
            // Continues after the closing quote. If there is none, the rest of the pattern was
            // literal, and i passes the end, which stops the loop.
            i = close + 1;
            continue;
        }
        if (isPatternLetter(c)) {
            // A field is a run of one letter, so "HHmm" splits into two fields of two without a
            // separator.
            std::size_t run = i;
            while (run < p.size() && p[run] == c) {
                ++run;
            }
            if (!supported(c, run - i)) {
                throw std::invalid_argument("unsupported date pattern field " + std::string(run - i, c));
            }
            fields_.push_back(Field{c, run - i, {}});
            i = run;
            continue;
        }
        addLiteral(std::string(1, c));
        ++i;
    }
}

const DateFormatter &DateFormatter::iso8601(Precision precision, Zone zone) {
    static const DateFormatter kUtc("yyyy-MM-dd'T'HH:mm:ssZZZZZ", Zone::utc);
    static const DateFormatter kUtcMillis("yyyy-MM-dd'T'HH:mm:ss.SSSZZZZZ", Zone::utc);
    static const DateFormatter kLocal("yyyy-MM-dd'T'HH:mm:ssZZZZZ", Zone::local);
    static const DateFormatter kLocalMillis("yyyy-MM-dd'T'HH:mm:ss.SSSZZZZZ", Zone::local);
    if (zone == Zone::utc) {
        return precision == Precision::seconds ? kUtc : kUtcMillis;
    }
    return precision == Precision::seconds ? kLocal : kLocalMillis;
}

// Always in UTC, where the zone prints as GMT: the epoch gives "Thu, 01 Jan 1970 00:00:00 GMT".
const DateFormatter &DateFormatter::httpDate(Precision precision) {
    static const DateFormatter kPlain("EEE, dd MMM yyyy HH:mm:ss zzz", Zone::utc);
    static const DateFormatter kMillis("EEE, dd MMM yyyy HH:mm:ss.SSS zzz", Zone::utc);
    return precision == Precision::seconds ? kPlain : kMillis;
}

// Adds to the end of out and leaves what it already holds.
void DateFormatter::appendMilliseconds(std::string &out, Milliseconds date) const {
    const Calendar c = calendarOf(date, zone_);
    for (const Field &field : fields_) {
        switch (field.letter) {
            case 0:
                out += field.text;
                break;
            case 'y':
                appendNumber(out, c.year, 4);
                break;
            case 'M':
                if (field.count == 3) {
                    // Months count from 1 and the table from 0.
                    out += kMonths[static_cast<std::size_t>(c.month - 1)];
                } else {
                    appendNumber(out, c.month, 2);
                }
                break;
            case 'd':
                appendNumber(out, c.day, 2);
                break;
            case 'E':
                out += kWeekdays[static_cast<std::size_t>(c.weekday)];
                break;
            case 'H':
                appendNumber(out, c.hour, 2);
                break;
            case 'm':
                appendNumber(out, c.minute, 2);
                break;
            case 's':
                appendNumber(out, c.second, 2);
                break;
            case 'S':
                appendNumber(out, c.millisecond, 3);
                break;
            case 'Z':
                // Only the five-letter form shortens a zero offset to "Z"; the shorter ones write
                // "+0000".
                if (field.count == 5 && c.offsetSeconds == 0) {
                    out += 'Z';
                } else {
                    appendOffset(out, c.offsetSeconds, field.count == 5);
                }
                break;
            case 'z':
                out += c.zoneName;
                break;
            default:
                break;
        }
    }
}

// Narrows the result of instant to what the system clock can hold. A clock of 64-bit nanoseconds
// ends in the year 2262, so a text for the year 9999 gives nullopt here, though instant reads it.
std::optional<Clock::time_point> DateFormatter::date(std::string_view text) const {
    using namespace std::chrono;
    // The limits lie a second inside the clock's range, which leaves room for the milliseconds
    // added to the whole seconds.
    constexpr auto kMax = floor<seconds>(Clock::duration::max()) - seconds(1);
    constexpr auto kMin = ceil<seconds>(Clock::duration::min()) + seconds(1);
    const std::optional<Milliseconds> read = instant(text);
    if (!read) {
        return std::nullopt;
    }
    const auto whole = floor<seconds>(read->time_since_epoch());
    if (whole > kMax || whole < kMin) {
        return std::nullopt;
    }
    return Clock::time_point(read->time_since_epoch());
}

// Reads the text field by field and gives nullopt at the first mismatch. Parts the pattern lacks
// stay 0, and since month 0 and day 0 are no dates, a pattern needs both to read anything.
std::optional<DateFormatter::Milliseconds> DateFormatter::instant(std::string_view text) const {
    Scanner s(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    long offsetSeconds = 0;
    bool hasZone = false;
    for (const Field &field : fields_) {
        bool read = true;
        switch (field.letter) {
            case 0:
                read = s.literal(field.text);
                break;
            case 'y':
                read = s.digits(4, year);
                break;
            case 'M':
                if (field.count == 3) {
                    read = s.oneOf(kMonths, month);
                    // Turns the table's index into a month from 1. After a failed match the value
                    // is not used, as the check below returns.
                    ++month;
                } else {
                    read = s.digits(2, month);
                }
                break;
            case 'd':
                read = s.digits(2, day);
                break;
            case 'E': {
                // A weekday name must be present, but the date is taken from the other fields
                // alone.
                int weekday = 0;
                read = s.oneOf(kWeekdays, weekday);
                break;
            }
            case 'H':
                read = s.digits(2, hour);
                break;
            case 'm':
                read = s.digits(2, minute);
                break;
            case 's':
                read = s.digits(2, second);
                break;
            case 'S':
                read = s.digits(3, millisecond);
                break;
            case 'Z':
                hasZone = true;
                // "Z" is tried first and leaves the offset at 0. A failed literal doesn't move the
                // scanner, so offset starts at the same place.
                read = (field.count == 5 && s.literal("Z")) || s.offset(field.count == 5, offsetSeconds);
                break;
            case 'z':
                hasZone = true;
                // Both names mean a zero offset, so offsetSeconds stays 0.
                read = s.literal("GMT") || s.literal("UTC");
                break;
            default:
                read = false;
                break;
        }
        if (!read) {
            return std::nullopt;
        }
    }
    // Text left over after the last field is refused, and so are the hour 24 and a leap second
    // written as 60.
    if (!s.atEnd() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    std::chrono::year_month_day ymd{
        std::chrono::year(year),
        std::chrono::month(static_cast<unsigned>(month)),
        std::chrono::day(static_cast<unsigned>(day))};
    // Catches days the month doesn't have, such as 30 February, or 29 February outside a leap
    // year.
    if (!ymd.ok()) {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    // The offset is subtracted to get back to UTC: 1970-01-02T01:00:00+01:00 gives 86400 + 3600 -
    // 3600 = 86400.
    if (zone_ == Zone::utc || hasZone) {
        seconds = std::chrono::sys_days(ymd).time_since_epoch().count() * 86400LL + hour * 3600LL + minute * 60LL +
                  second - offsetSeconds;
    } else {
        std::tm fields{};
        fields.tm_year = year - 1900;
        fields.tm_mon = month - 1;
        fields.tm_mday = day;
        fields.tm_hour = hour;
        fields.tm_min = minute;
        fields.tm_sec = second;
        // A negative value lets mktime decide whether daylight saving time applies on that date.
        fields.tm_isdst = -1;
        fields.tm_wday = -1; // mktime sets it on success; -1 alone is a real time
        tzset();
        std::time_t local = std::mktime(&fields);
        if (fields.tm_wday < 0) {
            return std::nullopt;
        }
        seconds = static_cast<std::int64_t>(local);
    }
    // Milliseconds are added forward before 1970 too: second -1 with 999 ms is one millisecond
    // before the epoch.
    return Milliseconds(std::chrono::seconds(seconds) + std::chrono::milliseconds(millisecond));
}

} // namespace platform::foundation
