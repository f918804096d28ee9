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

namespace clientruntime {

// |request| sent to |endpoint|: the endpoint's auth scheme chosen by |resolver| and its signing name and algorithm
// recorded in |attributes|, the scheme, host (the context's host, or its host prefix before the endpoint's), port
// and path (the endpoint's joined with the context's) set, the endpoint's headers appended, then "Host". A failure
// leaves |attributes| as it was.
[[nodiscard]] std::shared_ptr<HTTPRequest> applyEndpoint(
    const HTTPRequest &request,
    const Endpoint &endpoint,
    const std::optional<SelectedAuthScheme> &selectedAuthScheme,
    Context &attributes,
    const EndpointsAuthSchemeResolver &resolver);

// The generic apply-endpoint step: each attempt builds its parameters from the context, resolves them and applies
// the endpoint (applyEndpoint above). The output type is not used.
template <typename Output, typename Params> class EndpointResolverMiddleware final : public ApplyEndpoint<HTTPRequest> {
public:
    using ParamsBlock = std::function<Params(const Context &)>;
    using ResolverBlock = std::function<Endpoint(const Params &)>;

    EndpointResolverMiddleware(
        ParamsBlock paramsBlock,
        ResolverBlock resolverBlock,
        std::shared_ptr<const EndpointsAuthSchemeResolver> authSchemeResolver)
        : paramsBlock(std::move(paramsBlock)), resolverBlock(std::move(resolverBlock)),
          authSchemeResolver(std::move(authSchemeResolver)) {}

    platform::async::Task<std::shared_ptr<HTTPRequest>> apply(
        std::shared_ptr<HTTPRequest> request,
        std::optional<SelectedAuthScheme> selectedAuthScheme,
        std::shared_ptr<Context> attributes) override {
        const Params params = paramsBlock(*attributes);
        const Endpoint endpoint = resolverBlock(params);
        co_return applyEndpoint(*request, endpoint, selectedAuthScheme, *attributes, *authSchemeResolver);
    }

    const std::string id = "EndpointResolverMiddleware";
    const ParamsBlock paramsBlock;
    const ResolverBlock resolverBlock;
    const std::shared_ptr<const EndpointsAuthSchemeResolver> authSchemeResolver;
};

} // namespace clientruntime
