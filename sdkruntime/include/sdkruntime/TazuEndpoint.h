#pragma once

#include "clientruntime/Endpoint.h"

#include <optional>
#include <string>
#include <vector>

namespace sdkruntime {

class Partition;

// An endpoint of the older endpoint model: where requests go, whether its host may be changed, and the name and
// region it is signed for.
struct TazuEndpoint {
    clientruntime::Endpoint endpoint;
    bool isHostnameImmutable = false;
    std::optional<std::string> signingName;
    std::optional<std::string> signingRegion;

    friend bool operator==(const TazuEndpoint &, const TazuEndpoint &) = default;

    // The endpoint of |region| in the first partition that can resolve it, else in the first partition. Throws
    // EndpointError::partitionsEmpty for no partitions, and what Partition::resolveEndpoint throws.
    [[nodiscard]] static TazuEndpoint
    resolveEndpoint(const std::vector<Partition> &partitions, const std::string &region);
};

} // namespace sdkruntime
