#include "clientruntime/EpochSeconds.h"

#include "clientruntime/TimestampFormatter.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace clientruntime {

std::optional<Instant> instantOfEpochSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    // The shortest text reads back as the same double, so the formatter sees exactly this number.
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, seconds);
    return TimestampFormatter(TimestampFormat::epochSeconds).date(std::string_view(text, written.ptr));
}

} // namespace clientruntime
