#pragma once

#include <string>
#include <string_view>

namespace sdkruntime {

// The operating systems a client may be built for, as the user agent names them.
enum class PlatformOperatingSystem { windows, linux, iOS, macOS, watchOS, tvOS, visionOS, unknown };

// "windows", "linux", "ios", "macos", "watchos", "tvos", "visionos", and "other" for unknown.
[[nodiscard]] std::string_view familyName(PlatformOperatingSystem family);

// The system this client is built for: linux.
inline constexpr PlatformOperatingSystem currentPlatformOperatingSystem = PlatformOperatingSystem::linux;

// The running kernel's release (uname(2)) as major, minor and patch numbers joined by "." ("6.1.0" for
// "6.1.0-13-amd64"; missing numbers are 0); the empty text when uname fails or the release starts with no number.
[[nodiscard]] std::string operatingSystemVersion();
// The same reading of one release text.
[[nodiscard]] std::string operatingSystemVersion(std::string_view release);

// The implementation language and its standard, fixed when the runtime is built: "cpp" and "c++20".
inline constexpr std::string_view languageName = "cpp";
[[nodiscard]] std::string_view languageVersionString();

} // namespace sdkruntime
