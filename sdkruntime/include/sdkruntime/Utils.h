#pragma once

namespace sdkruntime {

struct Utils {
    // Sets up the common runtime once for the process; later calls do nothing.
    static void setupCRT();
};

// |value| minutes in seconds.
[[nodiscard]] constexpr double minutes(double value) {
    return value * 60;
}

} // namespace sdkruntime
