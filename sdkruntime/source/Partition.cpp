/*
 * Turns a region name into an endpoint from a table of known regions, filling the gaps from the
 * partition's defaults. resolveEndpoint chooses the lookup key, fetches the entry through
 * endpointDefinitionForRegion, merges it with the defaults and puts the region into the host name.
 * canResolveEndpoint is a separate test that resolveEndpoint does not call, so a region that fails
 * it can still resolve from the defaults.
 */
#include "sdkruntime/Partition.h"

#include "clientruntime/EndpointError.h"

#include "platform/foundation/RegularExpression.h"

namespace sdkruntime {

namespace {

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, or the loop would never end.
std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

} // namespace

// A table entry is enough by itself; the expression is tried only for other regions. An invalid
// expression counts as no match and does not throw.
bool Partition::canResolveEndpoint(const std::string &region) const {
    if (endpoints.contains(region)) {
        return true;
    }
    try {
        return platform::foundation::RegularExpression(regionRegex).firstMatch(region).has_value();
    } catch (const platform::foundation::RegularExpressionError &) {
        return false;
    }
}

clientruntime::ServiceEndpointMetadata Partition::endpointDefinitionForRegion(const std::string &region) const {
    if (auto found = endpoints.find(region); found != endpoints.end()) {
        return found->second;
    }
    if (!isRegionalized) {
        if (auto found = endpoints.find(partitionEndpoint); found != endpoints.end()) {
            return found->second;
        }
    }
    // Empty metadata stands for an unknown region, which lets resolveEndpoint fall back to the
    // defaults.
    return clientruntime::ServiceEndpointMetadata(std::nullopt, {}, std::nullopt, {});
}

TazuEndpoint Partition::resolveEndpoint(const std::string &region) const {
    const std::string key = region.empty() && !partitionEndpoint.empty() ? partitionEndpoint : region;
    const clientruntime::ServiceEndpointMetadata metadata = endpointDefinitionForRegion(key);

    const std::optional<std::string> hostName = metadata.hostName ? metadata.hostName : defaults.hostName;
    // The two fields fall back separately: an entry that sets only the region still takes its
    // serviceId from the defaults.
    const clientruntime::CredentialScope scope{
        metadata.credentialScope && metadata.credentialScope->region
            ? metadata.credentialScope->region
            : (defaults.credentialScope ? defaults.credentialScope->region : std::nullopt),
        metadata.credentialScope && metadata.credentialScope->serviceId
            ? metadata.credentialScope->serviceId
            : (defaults.credentialScope ? defaults.credentialScope->serviceId : std::nullopt)};
    if (!hostName) {
        throw clientruntime::EndpointError::hostnameIsNil("EndpointDefinition.hostname cannot be nil at this point");
    }
    const std::string host = replacingAll(*hostName, "{region}", region);

    // Stays empty when the protocol is absent or is neither of these two names.
    std::optional<clientruntime::URIScheme> scheme;
    if (metadata.defaultProtocol == "http") {
        scheme = clientruntime::URIScheme::http;
    } else if (metadata.defaultProtocol == "https") {
        scheme = clientruntime::URIScheme::https;
    }
    return TazuEndpoint{
        clientruntime::Endpoint(host, "/", 443, std::nullopt, clientruntime::Headers(), scheme),
        false,
        scope.serviceId,
        scope.region ? scope.region : std::optional<std::string>(region)};
}

} // namespace sdkruntime
