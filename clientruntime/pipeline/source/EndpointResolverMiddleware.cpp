/*
 * Points a request at its resolved endpoint. It first picks an auth scheme and works out the host,
 * then writes the signing details to the context and builds a new request from the endpoint and
 * the context. The request passed in is not changed.
 */
#include "clientruntime/EndpointResolverMiddleware.h"

#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/HTTPRequestBuilder.h"
#include "clientruntime/TextUtilities.h"

#include <vector>

namespace clientruntime {

std::shared_ptr<HTTPRequest> applyEndpoint(
    const HTTPRequest &request,
    const Endpoint &endpoint,
    const std::optional<SelectedAuthScheme> &selectedAuthScheme,
    Context &attributes,
    const EndpointsAuthSchemeResolver &resolver) {
    std::shared_ptr<HTTPRequestBuilder> builder = request.toBuilder();

    // Everything that can fail comes before the first change to the context.
    std::optional<EndpointsAuthScheme> chosen;
    // No list at all leaves the scheme unset. An empty list still goes to the resolver, and the
    // default one throws for it.
    if (auto maps = endpoint.authSchemes()) {
        std::vector<EndpointsAuthScheme> offered;
        offered.reserve(maps->size());
        for (const auto &map : *maps) {
            // An entry with an unknown name throws and ends the whole call, even when another
            // entry is supported.
            offered.push_back(EndpointsAuthScheme::from(map));
        }
        chosen = resolver.resolve(offered);
    }

    const std::optional<std::string> contextHost = host(attributes);
    // A host in the context wins and takes no prefix. Otherwise the prefix "data." and the host
    // "example.com" give "data.example.com".
    const std::string requestHost = contextHost ? *contextHost : hostPrefix(attributes).value_or("") + endpoint.host();

    builder->withProtocol(endpoint.protocolType());
    if (chosen) {
        if (std::optional<std::string> name = chosen->signingName()) {
            setSigningName(attributes, name);
            // The selected scheme is replaced by a copy with the new signing name; if none was
            // passed in, nullopt is stored.
            setSelectedAuthScheme(
                attributes,
                selectedAuthScheme ? std::optional(selectedAuthScheme->getCopyWithUpdatedSigningProperty(
                                         SigningPropertyKeys::signingName, *name))
                                   : std::nullopt);
        }
        // Done also for a scheme without a signing name, in which case the name in the context
        // stays as it was.
        setSigningAlgorithm(attributes, signingAlgorithmFromRawValue(chosen->name()));
    }
    builder->withMethod(method(attributes))
        .withHost(requestHost)
        .withPort(endpoint.port())
        .withPath(appendingPathComponent(endpoint.path(), path(attributes)))
        .withHeaders(endpoint.headers())
        .withHeader("Host", requestHost);
    return builder->build();
}

} // namespace clientruntime
