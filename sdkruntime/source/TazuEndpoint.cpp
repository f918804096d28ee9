/*
 * Picks the endpoint for a region from the first partition that says it can resolve it, so list
 * order matters.
 */
#include "sdkruntime/TazuEndpoint.h"

#include "sdkruntime/Partition.h"

#include "clientruntime/EndpointError.h"

namespace sdkruntime {

TazuEndpoint TazuEndpoint::resolveEndpoint(const std::vector<Partition> &partitions, const std::string &region) {
    if (partitions.empty()) {
        throw clientruntime::EndpointError::partitionsEmpty(
            "The partitions array cannot be empty in order to properly resolve an Tazu endpoint");
    }
    for (const Partition &partition : partitions) {
        if (partition.canResolveEndpoint(region)) {
            return partition.resolveEndpoint(region);
        }
    }
    // No partition claimed the region, so the first one acts as the fallback.
    return partitions.front().resolveEndpoint(region);
}

} // namespace sdkruntime
