#include "sdkruntime/PlatformOperatingSystem.h"

#include "clientruntime/PlatformOperationSystemVersion.h"

namespace sdkruntime {

std::string_view familyName(PlatformOperatingSystem family) {
    switch (family.value()) {
        case PlatformOperatingSystem::Case::windows:
            return "windows";
        case PlatformOperatingSystem::Case::linux:
            return "linux";
        case PlatformOperatingSystem::Case::iOS:
            return "ios";
        case PlatformOperatingSystem::Case::macOS:
            return "macos";
        case PlatformOperatingSystem::Case::watchOS:
            return "watchos";
        case PlatformOperatingSystem::Case::tvOS:
            return "tvos";
        case PlatformOperatingSystem::Case::visionOS:
            return "visionos";
        case PlatformOperatingSystem::Case::unknown:
            return "other";
    }
    return "other";
}

std::string operatingSystemVersion() {
    return clientruntime::PlatformOperationSystemVersion::operatingSystemVersion();
}

std::string_view languageStandard() {
#if __cplusplus >= 202302L
    return "c++23";
#elif __cplusplus >= 202002L
    return "c++20";
#else
    return "c++";
#endif
}

} // namespace sdkruntime
