#pragma once

#include "clients/sync/EndpointResolver.h"

#include "clients/common/ServiceClientConfiguration.h"

#include <string_view>
#include <utility>

namespace clients::sync {

class OstrelSyncClientConfiguration;
class DefaultOstrelSyncAuthSchemeResolver;

// What the sync client's configuration does not share with the other clients'.
struct OstrelSyncConfigurationTraits {
    using EndpointResolver = clients::sync::EndpointResolver;
    using DefaultEndpointResolver = clients::sync::DefaultEndpointResolver;
    using DefaultAuthSchemeResolver = DefaultOstrelSyncAuthSchemeResolver;
    // The logger's name and the partition id's prefix.
    static constexpr std::string_view clientName = "OstrelSyncClient";
};

// Everything an operation of the sync client needs besides its input (see ServiceClientConfiguration): the
// nested Settings and Values, the initialisers make, makeAsync, makeDefault and forRegion, partitionID and the
// accessors. Its logger is the telemetry provider's "OstrelSyncClient"; the partition id is "OstrelSyncClient - "
// followed by the region, or by nothing without one.
class OstrelSyncClientConfiguration final
    : public clients::common::ServiceClientConfiguration<OstrelSyncClientConfiguration, OstrelSyncConfigurationTraits> {
public:
    // The designated initialiser: stores |values| as they are. Never throws.
    explicit OstrelSyncClientConfiguration(Values values) : ServiceClientConfiguration(std::move(values)) {}
};

} // namespace clients::sync

// Compiled once, in the client's library.
extern template class clients::common::ServiceClientConfiguration<
    clients::sync::OstrelSyncClientConfiguration,
    clients::sync::OstrelSyncConfigurationTraits>;
