#pragma once

#include <string>
#include <string_view>

namespace clientruntime {

// The version of the language runtime the client was built with, as the user agent states it.
inline constexpr std::string_view languageVersionString = "5.10";

// The running system's version for the user agent. In source/PlatformDescription.cpp.
struct PlatformOperationSystemVersion {
    PlatformOperationSystemVersion() = delete;

    // The leading numbers of uname(2)'s release as major.minor.patch in decimal, a missing part 0: "6.1.0-18-amd64"
    // gives "6.1.0", "6.1" gives "6.1.0". Never fails: "0.0.0" when uname does.
    [[nodiscard]] static std::string operatingSystemVersion();
    // The same reading of any release text.
    [[nodiscard]] static std::string versionOfRelease(std::string_view release);
};

} // namespace clientruntime
