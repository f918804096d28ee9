/*
 * Supplies descriptive strings about the platform: a family name, the system's numeric version and
 * the language standard chosen at compile time. The version without arguments asks uname for the
 * release and hands it to the overload that parses it. Either step answers with an empty string
 * when it fails.
 */
#include "sdkruntime/PlatformOperatingSystem.h"

#include <sys/utsname.h>

#include <cctype>

namespace sdkruntime {

std::string_view familyName(PlatformOperatingSystem family) {
    switch (family) {
        case PlatformOperatingSystem::windows:
            return "windows";
        case PlatformOperatingSystem::linux:
            return "linux";
        case PlatformOperatingSystem::iOS:
            return "ios";
        case PlatformOperatingSystem::macOS:
            return "macos";
        case PlatformOperatingSystem::watchOS:
            return "watchos";
        case PlatformOperatingSystem::tvOS:
            return "tvos";
        case PlatformOperatingSystem::visionOS:
            return "visionos";
        case PlatformOperatingSystem::unknown:
            return "other";
    }
    return "other";
}

// Reads up to three dot-separated numbers and pads the rest with zeros: "6.8.0-45-generic" gives
// "6.8.0" and "14" gives "14.0.0". Digits are kept as text, so long numbers cannot overflow and
// leading zeros survive.
std::string operatingSystemVersion(std::string_view release) {
    std::string numbers[3] = {"0", "0", "0"};
    std::size_t at = 0;
    for (int part = 0; part < 3; ++part) {
        const std::size_t start = at;
        // std::isdigit is undefined for negative values, which a plain char can hold, hence the
        // cast.
        while (at < release.size() && std::isdigit(static_cast<unsigned char>(release[at]))) {
            ++at;
        }
        // Text without a leading number has no version at all, while a later gap keeps the zeros:
        // "5.x" gives "5.0.0".
        if (at == start) {
            if (part == 0) {
                return {};
            }
            break;
        }
        numbers[part] = std::string(release.substr(start, at - start));
        if (at >= release.size() || release[at] != '.') {
            break;
        }
        ++at;
    }
    return numbers[0] + "." + numbers[1] + "." + numbers[2];
}

std::string operatingSystemVersion() {
    utsname names{};
    if (::uname(&names) != 0) {
        return {};
    }
    return operatingSystemVersion(names.release);
}

std::string_view languageVersionString() {
#if __cplusplus >= 202302L
    return "c++23";
#elif __cplusplus >= 202002L
    return "c++20";
#else
    return "c++";
#endif
}

} // namespace sdkruntime
