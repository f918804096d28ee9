#pragma once

#include "sdkruntime/TazuEndpoint.h"

#include "clientruntime/EndpointsAuthScheme.h"

#include <map>
#include <string>

namespace sdkruntime {

// One partition of the older endpoint model: its region pattern and the endpoint metadata of its regions. A value.
class Partition {
public:
    Partition(
        std::string id,
        std::string regionRegex,
        std::string partitionEndpoint,
        bool isRegionalized,
        clientruntime::ServiceEndpointMetadata defaults,
        std::map<std::string, clientruntime::ServiceEndpointMetadata> endpoints)
        : id(std::move(id)), regionRegex(std::move(regionRegex)), partitionEndpoint(std::move(partitionEndpoint)),
          isRegionalized(isRegionalized), defaults(std::move(defaults)), endpoints(std::move(endpoints)) {}

    // The region has metadata of its own here, or the pattern matches somewhere in it (ICU's engine; a pattern that
    // does not compile matches nothing).
    [[nodiscard]] bool canResolveEndpoint(const std::string &region) const;

    // The region's metadata merged over the defaults: its host name with every "{region}" replaced by |region|, path
    // "/", port 443, https, signed with the merged scope's service id and region (else |region|). An empty region
    // stands for the partition endpoint when there is one. Throws EndpointError::hostnameIsNil when neither the
    // metadata nor the defaults name a host.
    [[nodiscard]] TazuEndpoint resolveEndpoint(const std::string &region) const;

    // The metadata stored for |region|; else, for a partition that is not regionalised, the partition endpoint's;
    // else empty metadata.
    [[nodiscard]] clientruntime::ServiceEndpointMetadata endpointDefinitionForRegion(const std::string &region) const;

    std::string id;
    std::string regionRegex;
    std::string partitionEndpoint;
    bool isRegionalized;
    clientruntime::ServiceEndpointMetadata defaults;
    std::map<std::string, clientruntime::ServiceEndpointMetadata> endpoints;
};

} // namespace sdkruntime
