/*
 * Makes a pair of file paths usable as an unordered-container key, through memberwise equality and
 * a matching hash.
 */
#pragma once

#include "platform/core/HashCombine.h"

#include <cstddef>
#include <functional>
#include <string>

namespace sdkruntime {

// A pair of shared files by their paths.
struct FileBasedConfigurationSources {
    std::string configPath;
    std::string credentialPath;

    // Compares the paths as text, so "a/b" and "a/./b" differ even if they name one file.
    friend bool operator==(const FileBasedConfigurationSources &, const FileBasedConfigurationSources &) = default;
};

} // namespace sdkruntime

template <> struct std::hash<sdkruntime::FileBasedConfigurationSources> {
    std::size_t operator()(const sdkruntime::FileBasedConfigurationSources &sources) const noexcept {
        // Hashes only members that equality compares, so equal pairs hash alike.
        std::size_t seed = std::hash<std::string>{}(sources.configPath);
        platform::core::hashCombine(seed, std::hash<std::string>{}(sources.credentialPath));
        return seed;
    }
};
