/*
 * Feeds the endpoint rules engine: the built-in partitions and rule set when the resolver is made,
 * and four named inputs for each resolution.
 */
#include "clients/sync/EndpointResolver.h"

#include "sdkruntime/TazuPartitionJSON.h"

namespace clients::sync {

std::unique_ptr<clientruntime::EndpointsRequestContext> EndpointParams::context() const {
    auto context = std::make_unique<clientruntime::EndpointsRequestContext>();
    context->add("Endpoint", endpoint);
    context->add("Region", region);
    // Wrapped in an engaged optional, so false is passed as a value, not as unset.
    context->add("UseDualStack", std::optional<bool>(useDualStack));
    context->add("UseFIPS", std::optional<bool>(useFIPS));
    return context;
}

DefaultEndpointResolver::DefaultEndpointResolver() : resolver(sdkruntime::tazuPartitionJSON, syncRuleSet) {}

} // namespace clients::sync
