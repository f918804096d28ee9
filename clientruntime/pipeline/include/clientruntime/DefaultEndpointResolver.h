#pragma once

#include "clientruntime/Endpoint.h"
#include "clientruntime/EndpointError.h"
#include "clientruntime/EndpointsRuleEngine.h"

#include <memory>
#include <string_view>
#include <utility>

namespace clientruntime {

// An Endpoint from the resolved answer; the error case throws EndpointError::unresolved with the rule's message, and
// an unparsable URL the Endpoint's error.
[[nodiscard]] Endpoint endpointFrom(const CRTResolvedEndpoint &resolved);

// The resolver of generated clients: every resolution evaluates the rule set afresh with a new request context.
// Copies share one engine.
template <EndpointsRequestContextProviding Params> class DefaultEndpointResolver {
public:
    // The facade's error for a text it rejects: at creation, never at the first resolution.
    DefaultEndpointResolver(std::string_view partitions, std::string_view ruleSet)
        : engine(std::make_shared<EndpointsRuleEngine>(partitions, ruleSet)) {}

    [[nodiscard]] Endpoint resolve(const Params &params) const {
        std::unique_ptr<CRTResolvedEndpoint> resolved;
        {
            const std::unique_ptr<EndpointsRequestContext> context = params.context();
            resolved = engine->resolve(*context);
        }
        return endpointFrom(*resolved);
    }

    std::shared_ptr<const EndpointsRuleEngine> engine;
};

// Always the one endpoint, whatever the parameters.
template <typename Params> class StaticEndpointResolver {
public:
    explicit StaticEndpointResolver(Endpoint endpoint) : endpoint(std::move(endpoint)) {}

    [[nodiscard]] Endpoint resolve(const Params &) const { return endpoint; }

    Endpoint endpoint;
};

} // namespace clientruntime
