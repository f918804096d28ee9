/*
 * Turns times into the short texts shown on notification cards: a countdown, and the age or date
 * of a notification. timestampText picks a wording by elapsed time and leaves the date parts to
 * formattedDate, which formats through ICU in the default locale and time zone.
 */
#include "viewer/notifications/NotificationTexts.h"

#include <unicode/dtfmtsym.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

namespace viewer {

// Drops leading units that are zero and pads those after the first: 3725 gives "1:02:05", 125
// gives "2:05" and 45 gives "45". Hours aren't split into days, so 90000 gives "25:00:00". A
// negative count has no text.
std::optional<std::string> remainingTimeText(std::int64_t seconds) {
    if (seconds < 0) {
        return std::nullopt;
    }
    std::int64_t h = seconds / 3600;
    std::int64_t m = (seconds % 3600) / 60;
    std::int64_t s = seconds % 60;
    auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + std::to_string(v); };
    if (h > 0) {
        return std::to_string(h) + ":" + two(m) + ":" + two(s);
    }
    if (m > 0) {
        return std::to_string(m) + ":" + two(s);
    }
    return std::to_string(s);
}

std::string formattedDate(std::chrono::system_clock::time_point timestamp, const std::string &pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), status);
    // A pattern ICU rejects yields an empty string rather than an exception.
    if (U_FAILURE(status)) {
        return {};
    }
    // The formatter owns its symbols and exposes them read-only, so a copy is changed and set
    // back. This fixes the markers to AM and PM in every locale.
    icu::DateFormatSymbols symbols(*format.getDateFormatSymbols());
    const icu::UnicodeString periods[] = {"AM", "PM"};
    symbols.setAmPmStrings(periods, 2);
    format.setDateFormatSymbols(symbols);
    // ICU dates are milliseconds since the Unix epoch.
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(timestamp.time_since_epoch()).count();
    icu::UnicodeString out;
    format.format(static_cast<UDate>(millis), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

namespace {

bool sameLocalDay(std::chrono::system_clock::time_point a, std::chrono::system_clock::time_point b) {
    return formattedDate(a, "yyyy-MM-dd") == formattedDate(b, "yyyy-MM-dd");
}

std::string plural(std::int64_t count, const char *unit) {
    return std::to_string(count) + " " + unit + (count == 1 ? "" : "s") + " ago";
}

} // namespace

// Tests run from the largest unit down, so each branch can rely on the larger units being zero:
// 7500 seconds is 2 hours and gives "2 hours ago". The cast to seconds rounds towards zero, so a
// timestamp less than a second ahead of now still reads "Just now".
std::string timestampText(std::chrono::system_clock::time_point timestamp, std::chrono::system_clock::time_point now) {
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - timestamp).count();
    if (seconds < 0) {
        return "Invalid date";
    }
    std::int64_t day = seconds / 86400;
    std::int64_t hour = (seconds % 86400) / 3600;
    std::int64_t minute = (seconds % 3600) / 60;
    const std::string time = formattedDate(timestamp, "h:mm a");
    if (day >= 7) {
        return formattedDate(timestamp, "MMM d, yyyy, h:mm a");
    }
    if (day >= 2) {
        return formattedDate(timestamp, "EEEE, h:mm a");
    }
    if (day == 1) {
        return "Yesterday, " + time;
    }
    if (hour >= 12) {
        // Between 12 and 24 hours the calendar day decides: 13 hours before 8:00 AM is "Yesterday,
        // 7:00 PM", but 13 hours before 11:00 PM is "Today, 10:00 AM".
        return std::string(sameLocalDay(timestamp, now) ? "Today" : "Yesterday") + ", " + time;
    }
    if (hour >= 1) {
        return plural(hour, "hour");
    }
    if (minute >= 1) {
        return plural(minute, "minute");
    }
    return "Just now";
}

} // namespace viewer
