/*
 * Reads the version from a bundle dictionary, by default a fixed one built on first use, and gives
 * an empty string when none is found.
 */
#include "app/core/BundleVersion.h"

namespace app {

const BundleInfoDictionary &mainBundleInfo() {
    static const BundleInfoDictionary info = {
        {"CFBundleName", std::string("quorvel-client")},
        {"CFBundleVersion", std::string(QUORVEL_BUNDLE_VERSION)},
    };
    return info;
}

std::string appBundleVersion(const std::optional<BundleInfoDictionary> &info) {
    if (!info) {
        return "";
    }
    auto found = info->find("CFBundleVersion");
    if (found == info->end()) {
        return "";
    }
    // A version stored as another type counts as missing and doesn't throw.
    if (const auto *text = std::get_if<std::string>(&found->second)) {
        return *text;
    }
    return "";
}

std::string appBundleVersion() {
    return appBundleVersion(mainBundleInfo());
}

} // namespace app
