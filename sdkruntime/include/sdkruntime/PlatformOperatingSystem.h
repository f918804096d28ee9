#pragma once

#include "clientruntime/PlatformOperatingSystem.h"

#include <string>
#include <string_view>

namespace sdkruntime {

using clientruntime::PlatformOperatingSystem;

// The user agent's family token: "windows", "linux", "ios", "macos", "watchos", "tvos", "visionos", and "other" for
// unknown.
[[nodiscard]] std::string_view familyName(PlatformOperatingSystem family);

// The system this client is built for: linux.
inline constexpr PlatformOperatingSystem currentPlatformOperatingSystem = PlatformOperatingSystem::linux;

// The running kernel's version, as the pipeline's platform description reads uname(2)'s release.
[[nodiscard]] std::string operatingSystemVersion();

// The user agent's language token names the implementation language and its standard, fixed when the runtime is
// built: "cpp" and "c++20" (the pipeline's languageVersionString is the platform description's own text).
inline constexpr std::string_view languageName = "cpp";
[[nodiscard]] std::string_view languageStandard();

} // namespace sdkruntime
