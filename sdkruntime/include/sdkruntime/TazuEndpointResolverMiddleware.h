#pragma once

#include "clientruntime/ApplyEndpoint.h"
#include "clientruntime/Endpoint.h"
#include "clientruntime/EndpointsAuthScheme.h"
#include "clientruntime/HTTPRequest.h"

#include "platform/async/Task.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace sdkruntime {

// |request| rewritten for |endpoint|: the endpoint's scheme, the context's method, the host (the context's host, else
// its host prefix before the endpoint's host) also as "Host", the endpoint's port, its path joined with the context's
// by one "/", and its headers. When the endpoint offers auth schemes, the one |authSchemeResolver| picks sets the
// context's signing algorithm ("none" clears it). The context changes only once nothing can fail.
[[nodiscard]] std::shared_ptr<clientruntime::HTTPRequest> applyTazuEndpoint(
    const clientruntime::HTTPRequest &request,
    const clientruntime::Endpoint &endpoint,
    clientruntime::Context &attributes,
    const clientruntime::EndpointsAuthSchemeResolver &authSchemeResolver);

// The SDK's apply-endpoint step: each attempt computes its endpoint parameters from the context, resolves them and
// applies the endpoint (applyTazuEndpoint). An error of either block is thrown with the context unchanged. The
// selected auth scheme is not read; the output type is not used.
template <typename Output, typename Params>
class TazuEndpointResolverMiddleware final : public clientruntime::ApplyEndpoint<clientruntime::HTTPRequest> {
public:
    using ParamsBlock = std::function<Params(const clientruntime::Context &)>;
    using ResolverBlock = std::function<clientruntime::Endpoint(const Params &)>;

    TazuEndpointResolverMiddleware(
        ParamsBlock paramsBlock,
        ResolverBlock resolverBlock,
        std::shared_ptr<const clientruntime::EndpointsAuthSchemeResolver> authSchemeResolver)
        : paramsBlock(std::move(paramsBlock)), resolverBlock(std::move(resolverBlock)),
          authSchemeResolver(std::move(authSchemeResolver)) {}

    platform::async::Task<std::shared_ptr<clientruntime::HTTPRequest>> apply(
        std::shared_ptr<clientruntime::HTTPRequest> request,
        std::optional<clientruntime::SelectedAuthScheme>,
        std::shared_ptr<clientruntime::Context> attributes) override {
        const Params params = paramsBlock(*attributes);
        const clientruntime::Endpoint endpoint = resolverBlock(params);
        co_return applyTazuEndpoint(*request, endpoint, *attributes, *authSchemeResolver);
    }

    const std::string id = "EndpointResolverMiddleware";
    const ParamsBlock paramsBlock;
    const ResolverBlock resolverBlock;
    const std::shared_ptr<const clientruntime::EndpointsAuthSchemeResolver> authSchemeResolver;
};

} // namespace sdkruntime
