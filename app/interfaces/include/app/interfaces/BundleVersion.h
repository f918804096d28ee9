#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace app {

// A bundle's information dictionary: keys to text, number or flag values.
using BundleInfoValue = std::variant<std::string, std::int64_t, double, bool>;
using BundleInfoDictionary = std::map<std::string, BundleInfoValue>;

// The program's own information: "CFBundleName" "quorvel-client" and "CFBundleVersion" the build's version.
[[nodiscard]] const BundleInfoDictionary &mainBundleInfo();

// The text under "CFBundleVersion"; the empty text without a dictionary, without the key, or for a non-text value.
[[nodiscard]] std::string appBundleVersion(const std::optional<BundleInfoDictionary> &info);
// appBundleVersion of the main bundle.
[[nodiscard]] std::string appBundleVersion();

} // namespace app
