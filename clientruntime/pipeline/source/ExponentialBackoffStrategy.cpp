#include "clientruntime/ExponentialBackoffStrategy.h"
#include "clientruntime/SystemRandom.h"

#include "platform/logging/LoggingSystem.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include <sys/random.h>

namespace clientruntime {

namespace {

std::uint64_t randomWord() {
    std::uint64_t word = 0;
    auto *bytes = reinterpret_cast<unsigned char *>(&word);
    std::size_t filled = 0;
    while (filled < sizeof word) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof word - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            platform::logging::fatalError(std::string("getrandom failed: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(n);
    }
    return word;
}

} // namespace

std::uint64_t systemRandomThrough2To53() {
    constexpr std::uint64_t kScale = std::uint64_t{1} << 53;
    constexpr std::uint64_t kCount = kScale + 1; // 0 to 2^53, both included
    // Words below 2^64 mod kCount would make the low values likelier: drawn again.
    constexpr std::uint64_t kRejectBelow = (0 - kCount) % kCount;
    std::uint64_t word = randomWord();
    while (word < kRejectBelow) {
        word = randomWord();
    }
    return word % kCount;
}

double ExponentialBackoffStrategy::systemRandom() {
    return static_cast<double>(systemRandomThrough2To53()) / static_cast<double>(std::uint64_t{1} << 53);
}

double ExponentialBackoffStrategy::computeNextBackoffDelay(std::int64_t attempt) const {
    const double delay = random() * std::pow(r, static_cast<double>(attempt));
    // A draw of 0 against a power past the range of a double (attempt 1024 and beyond) is 0, not NaN.
    return std::isnan(delay) ? 0.0 : std::min(options.maxBackoff, delay);
}

} // namespace clientruntime
