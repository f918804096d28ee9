/*
 * Reads the program's name and version from the main bundle once and hands out the version as
 * text, with an empty string standing for an absent one.
 */
#include "app/interfaces/BundleVersion.h"

#include "platform/foundation/Bundle.h"

namespace app {

const BundleInfoDictionary &mainBundleInfo() {
    // The main bundle is the one source of the program's name and version.
    static const BundleInfoDictionary info = [] {
        // Keys the bundle lacks are left out, so a lookup must allow for a missing entry.
        BundleInfoDictionary dictionary;
        const auto bundle = platform::foundation::Bundle::main();
        for (const char *key : {"CFBundleName", "CFBundleVersion"}) {
            if (auto value = bundle->infoValue(key)) {
                dictionary.emplace(key, std::move(*value));
            }
        }
        return dictionary;
    }();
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
    // A value of another type than string is not converted; it yields the empty text below.
    if (const auto *text = std::get_if<std::string>(&found->second)) {
        return *text;
    }
    return "";
}

std::string appBundleVersion() {
    return appBundleVersion(mainBundleInfo());
}

} // namespace app
