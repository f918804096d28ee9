#pragma once

#include "services/SessionConstants.h"

namespace testsupport {

// The deployment's hosts as the simulator's pages name them: portals are "portal.<region>.quorvel.localhost".
inline services::SessionConstants::Hosts simulatorHosts() {
    services::SessionConstants::Hosts hosts;
    hosts.portalLabel = "portal";
    hosts.singleSignOnLabel = "sso";
    hosts.commercialDomain = "quorvel.localhost";
    hosts.nonProdDomains = {};
    return hosts;
}

} // namespace testsupport
