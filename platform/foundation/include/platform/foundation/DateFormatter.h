#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace platform::foundation {

// Formats dates with a fixed pattern, the letters of the usual date-pattern syntax: "yyyy", "MM",
// "dd", "HH", "mm", "ss" and "SSS" (milliseconds); other characters are copied, text between single
// quotes is copied without its quotes, and "''" is a quote. Other pattern letters are refused.
class DateFormatter {
public:
    enum class Zone { utc, local };

    // Throws std::invalid_argument for a pattern letter it does not support.
    DateFormatter(std::string pattern, Zone zone);

    [[nodiscard]] std::string string(std::chrono::system_clock::time_point date) const;

    [[nodiscard]] const std::string &pattern() const { return pattern_; }

private:
    std::string pattern_;
    Zone zone_;
};

} // namespace platform::foundation
