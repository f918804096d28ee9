#pragma once

#include "clients/identitypool/EndpointResolver.h"

#include "clients/common/ServiceClientConfiguration.h"

#include <string_view>
#include <utility>

namespace clients::identitypool {

class OstrelIdentityClientConfiguration;
class DefaultOstrelIdentityAuthSchemeResolver;

// What the identity-pool client's configuration does not share with the other clients'.
struct OstrelIdentityConfigurationTraits {
    using EndpointResolver = clients::identitypool::EndpointResolver;
    using DefaultEndpointResolver = clients::identitypool::DefaultEndpointResolver;
    using DefaultAuthSchemeResolver = DefaultOstrelIdentityAuthSchemeResolver;
    // The logger's name and the partition id's prefix.
    static constexpr std::string_view clientName = "OstrelIdentityClient";
};

// Everything an operation of the identity-pool client needs besides its input (see ServiceClientConfiguration): the
// nested Settings and Values, the initialisers make, makeAsync, makeDefault and forRegion, partitionID and the
// accessors. Its logger is the telemetry provider's "OstrelIdentityClient"; the partition id is "OstrelIdentityClient -
// " followed by the region, or by nothing without one.
class OstrelIdentityClientConfiguration final
    : public clients::common::
          ServiceClientConfiguration<OstrelIdentityClientConfiguration, OstrelIdentityConfigurationTraits> {
public:
    // The designated initialiser: stores |values| as they are. Never throws.
    explicit OstrelIdentityClientConfiguration(Values values) : ServiceClientConfiguration(std::move(values)) {}
};

} // namespace clients::identitypool

// Compiled once, in the client's library.
extern template class clients::common::ServiceClientConfiguration<
    clients::identitypool::OstrelIdentityClientConfiguration,
    clients::identitypool::OstrelIdentityConfigurationTraits>;
