#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform::foundation {

// A time zone by its database identifier ("Europe/Paris", "UTC").
class TimeZone {
public:
    // None for an identifier the time-zone database does not know.
    [[nodiscard]] static std::optional<TimeZone> named(std::string_view identifier);
    // The system's zone ($TZ, else /etc/localtime), as ICU detects it.
    [[nodiscard]] static TimeZone current();

    [[nodiscard]] const std::string &identifier() const { return identifier_; }
    // The offset from UTC, daylight saving included, at |date|.
    [[nodiscard]] std::chrono::seconds secondsFromGmt(std::chrono::system_clock::time_point date) const;

private:
    explicit TimeZone(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier_;
};

} // namespace platform::foundation
