#pragma once

#include "clientruntime/DefaultEndpointResolver.h"
#include "clientruntime/Endpoint.h"
#include "clientruntime/EndpointsRuleEngine.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace clients::sync {

// The sync service's endpoint rule set (model/sync-rules.json), as one compact JSON text.
extern const std::string_view syncRuleSet;

// The four inputs of the rule set: "Endpoint", "Region", "UseDualStack", "UseFIPS".
struct EndpointParams {
    std::optional<std::string> endpoint;
    std::optional<std::string> region;
    bool useDualStack = false;
    bool useFIPS = false;

    // A new rules-engine context holding the four parameters (absent texts left unset).
    [[nodiscard]] std::unique_ptr<clientruntime::EndpointsRequestContext> context() const;

    bool operator==(const EndpointParams &) const = default;
};

// Turns endpoint parameters into an endpoint, or throws (the rule set's errors as EndpointError::unresolved).
class EndpointResolver {
public:
    virtual ~EndpointResolver() = default;

    [[nodiscard]] virtual clientruntime::Endpoint resolve(const EndpointParams &params) const = 0;
};

// The rules engine over a partitions document and a rule set; copies share one engine.
class DefaultEndpointResolver final : public EndpointResolver {
public:
    // The runtime's error for a text it rejects, here and never at a resolution.
    DefaultEndpointResolver(std::string_view partitions, std::string_view ruleSet) : resolver(partitions, ruleSet) {}
    // The built-in partitions and the sync service's rule set.
    DefaultEndpointResolver();

    [[nodiscard]] clientruntime::Endpoint resolve(const EndpointParams &params) const override {
        return resolver.resolve(params);
    }

    clientruntime::DefaultEndpointResolver<EndpointParams> resolver;
};

} // namespace clients::sync
