#pragma once

#include "platform/foundation/RegularExpression.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace services {

// The names of the query items and state fields of sign-in, and the host patterns that tell the service's portal
// and single-sign-on hosts. Never instantiated.
class SessionConstants {
public:
    SessionConstants() = delete;

    static constexpr std::string_view SessionIdParamName = "sessionid";
    static constexpr std::string_view PkceCodeParamName = "pkcecode";
    static constexpr std::string_view SamlStateParamName = "state";
    static constexpr std::string_view PkceCodeVerifierParamName = "pkceCodeVerifier";
    static constexpr std::string_view httpsScheme = "https";

    // The deployment's host labels and domains, settings with the values of the production deployment; tests
    // aim them at the simulator. Labels and domains are matched literally and without regard to case.
    struct Hosts {
        std::string portalLabel = "portal";
        std::string gammaPortalLabel = "portal-gamma";
        std::string singleSignOnLabel = "sso";
        std::string commercialDomain = "quorvel.example";
        std::string governmentDomain = "quorvel-gov.example";
        // Pre-production portal hosts, compared whole and with case.
        std::set<std::string> nonProdDomains = {
            "alpha.portal.quorvel.example",
            "beta.portal.quorvel.example",
            "gamma.portal.quorvel.example",
            "alpha.portal.us-west-2.quorvel.example",
            "beta.portal.us-west-2.quorvel.example",
            "alpha.portal.eu-west-1.quorvel.example",
            "beta.portal.eu-west-1.quorvel.example",
            "preprod.portal.quorvel.example",
            "dev.portal.quorvel.example",
            "test.portal.quorvel.example",
        };
    };

    // Replaces the hosts; patterns compiled earlier are compiled again on their next use.
    static void configure(Hosts hosts);
    [[nodiscard]] static std::set<std::string> supportedNonProdDomains();

    // Compiled once per configuration, case-insensitive, anchored at the end with \z and not at the start.
    // Group 1 is the region, except in the pre-production single-sign-on pattern, where group 1 is the
    // optional stage suffix ("-" and the stage, group 2) and group 3 the region.
    [[nodiscard]] static std::shared_ptr<const platform::foundation::RegularExpression> prodDomainRegularExp();
    [[nodiscard]] static std::shared_ptr<const platform::foundation::RegularExpression> gammaDomainRegularExp();
    [[nodiscard]] static std::shared_ptr<const platform::foundation::RegularExpression> EucProdDomainRegularExp();
    [[nodiscard]] static std::shared_ptr<const platform::foundation::RegularExpression> EucCivoraProdDomainRegularExp();
    [[nodiscard]] static std::shared_ptr<const platform::foundation::RegularExpression> EUCPreProdDomainRegularExp();
};

} // namespace services
