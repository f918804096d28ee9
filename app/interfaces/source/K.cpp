/*
 * Supplies shared constants by const reference from function-local statics, so each value is built
 * on its first use, once even under concurrent calls, and the reference stays valid until static
 * destruction. The link accessors return an optional, so callers must check that parsing gave a
 * value before using it.
 */
#include "app/interfaces/K.h"

namespace app {

const K::Color &K::shadowColor() {
    // The divisions turn 0 to 255 channel values into fractions: 47 becomes about 0.184.
    static const Color color{47.0 / 255.0, 47.0 / 255.0, 47.0 / 255.0, 0.1};
    return color;
}

const std::vector<std::string> &K::SupportedLinuxOSTypes() {
    static const std::vector<std::string> types{"RHEL8", "ROCKY_LINUX8"};
    return types;
}

const std::optional<platform::foundation::Url> &K::QuorvelTroubleshootingUrl() {
    static const auto url =
        platform::foundation::Url::parse("https://docs.quorvel.example/client/troubleshooting-users.html");
    return url;
}

const std::optional<platform::foundation::Url> &K::QuorvelUserGuideUrl() {
    static const auto url = platform::foundation::Url::parse("https://docs.quorvel.example/client/access-methods.html");
    return url;
}

const std::optional<platform::foundation::Url> &K::AppPrivacyLinkUrl() {
    static const auto url = platform::foundation::Url::parse("https://quorvel.example/legal/privacy/");
    return url;
}

const std::optional<platform::foundation::Url> &K::AppTermsLinkUrl() {
    static const auto url = platform::foundation::Url::parse("https://quorvel.example/legal/service-terms/");
    return url;
}

const std::optional<platform::foundation::Url> &K::AppCustomerAgreementLinkUrl() {
    static const auto url = platform::foundation::Url::parse("https://quorvel.example/legal/agreement/");
    return url;
}

} // namespace app
