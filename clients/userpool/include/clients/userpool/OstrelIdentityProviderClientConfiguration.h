#pragma once

#include "clients/userpool/EndpointResolver.h"

#include "clients/common/ServiceClientConfiguration.h"

#include <string_view>
#include <utility>

namespace clients::userpool {

class OstrelIdentityProviderClientConfiguration;
class DefaultOstrelIdentityProviderAuthSchemeResolver;

// What the user-pool client's configuration does not share with the other clients'.
struct OstrelIdentityProviderConfigurationTraits {
    using EndpointResolver = clients::userpool::EndpointResolver;
    using DefaultEndpointResolver = clients::userpool::DefaultEndpointResolver;
    using DefaultAuthSchemeResolver = DefaultOstrelIdentityProviderAuthSchemeResolver;
    // The logger's name and the partition id's prefix.
    static constexpr std::string_view clientName = "OstrelIdentityProviderClient";
};

// Everything an operation of the user-pool client needs besides its input (see ServiceClientConfiguration): the
// nested Settings and Values, the initialisers make, makeAsync, makeDefault and forRegion, partitionID and the
// accessors. Its logger is the telemetry provider's "OstrelIdentityProviderClient"; the partition id is
// "OstrelIdentityProviderClient - " followed by the region, or by nothing without one.
class OstrelIdentityProviderClientConfiguration final : public clients::common::ServiceClientConfiguration<
                                                            OstrelIdentityProviderClientConfiguration,
                                                            OstrelIdentityProviderConfigurationTraits> {
public:
    // The designated initialiser: stores |values| as they are. Never throws.
    explicit OstrelIdentityProviderClientConfiguration(Values values) : ServiceClientConfiguration(std::move(values)) {}
};

} // namespace clients::userpool

// Compiled once, in the client's library.
extern template class clients::common::ServiceClientConfiguration<
    clients::userpool::OstrelIdentityProviderClientConfiguration,
    clients::userpool::OstrelIdentityProviderConfigurationTraits>;
