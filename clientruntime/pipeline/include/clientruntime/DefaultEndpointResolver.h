#pragma once

#include "clientruntime/Endpoint.h"
#include "clientruntime/EndpointError.h"
#include "clientruntime/EndpointsRuleEngine.h"

#include <concepts>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace clientruntime {

// An Endpoint from the resolved answer; the error case throws EndpointError::unresolved with the rule's message, and
// an unparsable URL the Endpoint's error.
[[nodiscard]] Endpoint endpointFrom(const CRTResolvedEndpoint &resolved);

// The resolver of generated clients: a resolution evaluates the rule set with a new request context, unless its
// parameters equal those of the last resolution that gave an endpoint, whose endpoint it then gives again (the rule
// set's answer depends on the parameters alone; an error is evaluated afresh every time). Copies share one engine and
// that last answer; any thread.
template <EndpointsRequestContextProviding Params> class DefaultEndpointResolver {
public:
    // The facade's error for a text it rejects: at creation, never at the first resolution.
    DefaultEndpointResolver(std::string_view partitions, std::string_view ruleSet)
        : engine(std::make_shared<EndpointsRuleEngine>(partitions, ruleSet)), last_(std::make_shared<Last>()) {}

    [[nodiscard]] Endpoint resolve(const Params &params) const {
        constexpr bool remembered = std::equality_comparable<Params> && std::copy_constructible<Params>;
        if constexpr (remembered) {
            const std::lock_guard guard(last_->lock);
            if (last_->answer && last_->engine == engine && last_->answer->first == params) {
                return last_->answer->second;
            }
        }
        std::unique_ptr<CRTResolvedEndpoint> resolved;
        {
            const std::unique_ptr<EndpointsRequestContext> context = params.context();
            resolved = engine->resolve(*context);
        }
        Endpoint endpoint = endpointFrom(*resolved);
        if constexpr (remembered) {
            const std::lock_guard guard(last_->lock);
            last_->answer.emplace(params, endpoint);
            last_->engine = engine;
        }
        return endpoint;
    }

    std::shared_ptr<const EndpointsRuleEngine> engine;

private:
    struct Last {
        std::mutex lock;
        std::optional<std::pair<Params, Endpoint>> answer; // guarded by lock, as engine
        std::shared_ptr<const EndpointsRuleEngine> engine; // the one that gave it
    };
    std::shared_ptr<Last> last_;
};

// Always the one endpoint, whatever the parameters.
template <typename Params> class StaticEndpointResolver {
public:
    explicit StaticEndpointResolver(Endpoint endpoint) : endpoint(std::move(endpoint)) {}

    [[nodiscard]] Endpoint resolve(const Params &) const { return endpoint; }

    Endpoint endpoint;
};

} // namespace clientruntime
