#pragma once

#include <optional>
#include <string_view>

namespace clientruntime {

// The operating system a client runs on, as the user agent names it. (The case `linux` needs strict C++, which the
// build sets: GNU mode defines a macro of that name.) In source/PlatformDescription.cpp.
class PlatformOperatingSystem {
public:
    enum class Case { windows, linux, iOS, macOS, watchOS, tvOS, visionOS, unknown };

    constexpr PlatformOperatingSystem(Case value) : case_(value) {}

    static constexpr Case windows = Case::windows;
    static constexpr Case linux = Case::linux;
    static constexpr Case iOS = Case::iOS;
    static constexpr Case macOS = Case::macOS;
    static constexpr Case watchOS = Case::watchOS;
    static constexpr Case tvOS = Case::tvOS;
    static constexpr Case visionOS = Case::visionOS;
    static constexpr Case unknown = Case::unknown;

    [[nodiscard]] constexpr Case value() const { return case_; }
    [[nodiscard]] std::string_view rawValue() const;
    // The case whose text is exactly |raw| (letter case counts); none for any other text.
    [[nodiscard]] static std::optional<PlatformOperatingSystem> fromRawValue(std::string_view raw);

    friend constexpr bool operator==(PlatformOperatingSystem, PlatformOperatingSystem) = default;

private:
    Case case_;
};

} // namespace clientruntime
