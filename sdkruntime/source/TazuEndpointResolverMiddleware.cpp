/*
 * Rebuilds a request so that it goes to a resolved endpoint, and records the signing algorithm
 * that the endpoint's auth schemes call for. Protocol, port and headers come from the endpoint,
 * the method from the context, and host and path from both.
 */
#include "sdkruntime/TazuEndpointResolverMiddleware.h"

#include "clientruntime/AuthContextKeys.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/SigningProperties.h"
#include "clientruntime/TextUtilities.h"

#include <vector>

namespace sdkruntime {

std::shared_ptr<clientruntime::HTTPRequest> applyTazuEndpoint(
    const clientruntime::HTTPRequest &request,
    const clientruntime::Endpoint &endpoint,
    clientruntime::Context &attributes,
    const clientruntime::EndpointsAuthSchemeResolver &authSchemeResolver) {
    std::shared_ptr<clientruntime::HTTPRequestBuilder> builder = request.toBuilder();

    // Everything that can fail comes before the one change to the context.
    std::optional<std::string> algorithmName;
    // An endpoint without auth schemes leaves algorithmName empty, and the signing algorithm in
    // the context is then not touched.
    if (auto maps = endpoint.authSchemes()) {
        std::vector<clientruntime::EndpointsAuthScheme> offered;
        offered.reserve(maps->size());
        for (const auto &map : *maps) {
            offered.push_back(clientruntime::EndpointsAuthScheme::from(map));
        }
        algorithmName = authSchemeResolver.resolve(offered).name();
    }

    const std::optional<std::string> contextHost = clientruntime::host(attributes);
    // A host in the context is used as it stands, without the prefix. Otherwise a prefix "data."
    // and an endpoint host "svc" give "data.svc".
    const std::string host =
        contextHost ? *contextHost : clientruntime::hostPrefix(attributes).value_or("") + endpoint.host();
    // The Host header is set after the endpoint's headers, so that it is the last to be written
    // and agrees with the host above.
    builder->withProtocol(endpoint.protocolType())
        .withMethod(clientruntime::method(attributes))
        .withHost(host)
        .withPort(endpoint.port())
        .withPath(clientruntime::appendingPathComponent(endpoint.path(), clientruntime::path(attributes)))
        .withHeaders(endpoint.headers())
        .withHeader("Host", host);
    std::shared_ptr<clientruntime::HTTPRequest> built = builder->build();

    if (algorithmName) {
        clientruntime::setSigningAlgorithm(attributes, clientruntime::signingAlgorithmFromRawValue(*algorithmName));
    }
    return built;
}

} // namespace sdkruntime
