#pragma once

#include <compare>
#include <string>
#include <utility>

namespace sdkruntime {

// The name of a property as the shared files write it. Made implicitly from a text, so keys are written as
// literals ("endpoint_url").
struct FileBasedConfigurationKey {
    FileBasedConfigurationKey(const char *rawValue) : rawValue(rawValue) {}
    FileBasedConfigurationKey(std::string rawValue) : rawValue(std::move(rawValue)) {}

    friend auto operator<=>(const FileBasedConfigurationKey &, const FileBasedConfigurationKey &) = default;

    // "region".
    static const FileBasedConfigurationKey region;

    std::string rawValue;
};

inline const FileBasedConfigurationKey FileBasedConfigurationKey::region{"region"};

} // namespace sdkruntime
