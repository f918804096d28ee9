#include "clientruntime/PlatformOperatingSystem.h"
#include "clientruntime/PlatformOperationSystemVersion.h"

#include <array>
#include <cstddef>
#include <utility>

#include <sys/utsname.h>

namespace clientruntime {

namespace {

using Case = PlatformOperatingSystem::Case;

constexpr std::array<std::pair<Case, std::string_view>, 8> kRawValues{{
    {Case::windows, "windows"},
    {Case::linux, "linux"},
    {Case::iOS, "iOS"},
    {Case::macOS, "macOS"},
    {Case::watchOS, "watchOS"},
    {Case::tvOS, "tvOS"},
    {Case::visionOS, "visionOS"},
    {Case::unknown, "unknown"},
}};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The run of digits at |at| without its leading zeros ("0" for none or only zeros); |at| moves past the run.
// Copied as text, so that no number is too long.
std::string takeNumber(std::string_view text, std::size_t &at) {
    const std::size_t start = at;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    std::string_view digits = text.substr(start, at - start);
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove_prefix(1);
    }
    return digits.empty() ? std::string("0") : std::string(digits);
}

} // namespace

std::string_view PlatformOperatingSystem::rawValue() const {
    for (const auto &[value, raw] : kRawValues) {
        if (value == case_) {
            return raw;
        }
    }
    return "unknown";
}

std::optional<PlatformOperatingSystem> PlatformOperatingSystem::fromRawValue(std::string_view raw) {
    for (const auto &[value, text] : kRawValues) {
        if (text == raw) {
            return PlatformOperatingSystem(value);
        }
    }
    return std::nullopt;
}

std::string PlatformOperationSystemVersion::versionOfRelease(std::string_view release) {
    std::size_t at = 0;
    std::string version;
    for (int part = 0; part < 3; ++part) {
        // A part is read only where the text goes on with digits (after a "." from the second part on).
        bool present = at < release.size() && isDigit(release[at]);
        if (part > 0) {
            present = at + 1 < release.size() && release[at] == '.' && isDigit(release[at + 1]);
            if (present) {
                ++at;
            }
        }
        if (part > 0) {
            version += '.';
        }
        if (present) {
            version += takeNumber(release, at);
        } else {
            version += '0';
            // Nothing after a missing part counts.
            at = release.size();
        }
    }
    return version;
}

std::string PlatformOperationSystemVersion::operatingSystemVersion() {
    // The running kernel's release does not change while the process lives: read once, not at every call's user
    // agent.
    static const std::string version = [] {
        struct utsname name {};
        if (::uname(&name) != 0) {
            return std::string("0.0.0");
        }
        return versionOfRelease(name.release);
    }();
    return version;
}

} // namespace clientruntime
