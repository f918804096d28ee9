#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace viewer {

// The remaining time of a countdown, hours, minutes and seconds without leading zero units: "59", "4:59",
// "1:00:00". None for a negative count.
[[nodiscard]] std::optional<std::string> remainingTimeText(std::int64_t seconds);

// How long ago |timestamp| was, as a card shows it: "Just now", "5 minutes ago", "1 hour ago", "Today, 9:05 AM",
// "Yesterday, 9:05 AM" (also for 24 to 47 hours old), "Monday, 9:05 AM" from two days on, "Mar 4, 2026, 9:05 AM"
// from seven days on, and "Invalid date" for a time later than |now|. Dates in the local time zone (ICU).
[[nodiscard]] std::string
timestampText(std::chrono::system_clock::time_point timestamp, std::chrono::system_clock::time_point now);

// |timestamp| in the ICU date pattern |pattern|, local time zone, default locale, "AM" and "PM" as day periods.
[[nodiscard]] std::string formattedDate(std::chrono::system_clock::time_point timestamp, const std::string &pattern);

} // namespace viewer
