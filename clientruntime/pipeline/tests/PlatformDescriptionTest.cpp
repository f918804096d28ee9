/*
 * Checks how the client runtime describes the platform it runs on: the operating system as a text,
 * and its version as three numbers. The texts are tested by going from value to text and back,
 * with near misses that must not be read. The version is tested with a table of release strings
 * and then, for the machine running the test, against Python's reading of its own platform
 * release.
 */
#include "clientruntime/PlatformOperatingSystem.h"
#include "clientruntime/PlatformOperationSystemVersion.h"

#include "platform/testing/Python.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace pipelinetest::platformdescription {

using clientruntime::PlatformOperatingSystem;
using clientruntime::PlatformOperationSystemVersion;

// The lambda takes unsigned char because the C letter functions are undefined for negative values,
// which a plain char can hold.
std::string withCase(std::string text, int (*change)(int)) {
    std::transform(text.begin(), text.end(), text.begin(), [change](unsigned char c) { return change(c); });
    return text;
}

TEST(PlatformOperatingSystem, ReadsExactlyItsEightTextsInTheirOwnLetterCase) {
    struct Case {
        PlatformOperatingSystem::Case value;
        const char *raw;
    };
    const Case kCases[] = {
        {PlatformOperatingSystem::windows, "windows"},
        {PlatformOperatingSystem::linux, "linux"},
        {PlatformOperatingSystem::iOS, "iOS"},
        {PlatformOperatingSystem::macOS, "macOS"},
        {PlatformOperatingSystem::watchOS, "watchOS"},
        {PlatformOperatingSystem::tvOS, "tvOS"},
        {PlatformOperatingSystem::visionOS, "visionOS"},
        {PlatformOperatingSystem::unknown, "unknown"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(PlatformOperatingSystem(c.value).rawValue(), c.raw);
        EXPECT_EQ(PlatformOperatingSystem::fromRawValue(c.raw), PlatformOperatingSystem(c.value));
        // A variant equal to the text itself is skipped: "linux" is tried only as "LINUX", but
        // "iOS" as both "IOS" and "ios".
        for (const std::string &other : {withCase(c.raw, ::toupper), withCase(c.raw, ::tolower)}) {
            if (other != c.raw) {
                EXPECT_EQ(PlatformOperatingSystem::fromRawValue(other), std::nullopt) << other;
            }
        }
        // Covers forms that the two conversions above miss, such as "Linux" and "MacOS".
        std::string capitalised = c.raw;
        capitalised[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capitalised[0])));
        if (capitalised != c.raw) {
            EXPECT_EQ(PlatformOperatingSystem::fromRawValue(capitalised), std::nullopt) << capitalised;
        }
    }
    EXPECT_EQ(PlatformOperatingSystem::fromRawValue(""), std::nullopt);
    EXPECT_EQ(PlatformOperatingSystem::fromRawValue("macOS "), std::nullopt);
    EXPECT_NE(PlatformOperatingSystem(PlatformOperatingSystem::macOS), PlatformOperatingSystem::iOS);
}

// Reading stops where the pattern of numbers joined by single dots breaks, and parts not reached
// are 0: "6..1" and "6.x.1" both give "6.0.0", without picking up the later 1. Leading zeros are
// dropped and a fourth number is ignored. The thirty-digit number must come through whole, so the
// parts cannot pass through a 64-bit integer.
TEST(PlatformOperationSystemVersion, WritesTheReleasesLeadingNumbersAsThreeParts) {
    struct Case {
        const char *release;
        const char *want;
    };
    const Case kCases[] = {
        {"6.1.0-18-amd64", "6.1.0"},
        {"6.1", "6.1.0"},
        {"13.0.0", "13.0.0"},
        {"13", "13.0.0"},
        {"5.15.153.1-microsoft-standard-WSL2", "5.15.153"},
        {"4.19-rc3", "4.19.0"},
        {"6.8.0+", "6.8.0"},
        {"06.010.007", "6.10.7"},
        {"6..1", "6.0.0"},
        {"6.", "6.0.0"},
        {"6.x.1", "6.0.0"},
        {"", "0.0.0"},
        {"v6.1.2", "0.0.0"},
        {"123456789012345678901234567890.1.2", "123456789012345678901234567890.1.2"},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.release);
        EXPECT_EQ(PlatformOperationSystemVersion::versionOfRelease(c.release), c.want);
    }
}

// The script follows the same rules as the table above: match() starts at the first character, the
// second and third numbers are optional, int() drops leading zeros, and no match gives 0.0.0. It
// prints no newline, so its output can be compared as it is.
TEST(PlatformOperationSystemVersion, EqualsTheLeadingNumbersOfPythonsPlatformRelease) {
    const auto python = testsupport::runPython(R"(
import platform, re
m = re.match(r"(\d+)(?:\.(\d+))?(?:\.(\d+))?", platform.release())
parts = [str(int(g)) if g else "0" for g in (m.groups() if m else (None, None, None))]
print(".".join(parts), end="")
)");
    ASSERT_EQ(python.status, 0) << python.out;
    EXPECT_EQ(PlatformOperationSystemVersion::operatingSystemVersion(), python.out);
    EXPECT_EQ(clientruntime::languageVersionString, "5.10");
}

} // namespace pipelinetest::platformdescription
