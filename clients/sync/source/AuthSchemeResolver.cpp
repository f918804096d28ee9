/*
 * Supplies the signing choice for sync calls in two steps. constructParameters reads the operation
 * name and region from the call's context, and resolveAuthScheme turns those parameters into a
 * single SigV4 option. The operation name must be there at the first step, but an absent region
 * passes through it and is refused only at the second.
 */
#include "clients/sync/AuthSchemeResolver.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/SigningProperties.h"

namespace clients::sync {

std::vector<clientruntime::AuthOption>
DefaultOstrelSyncAuthSchemeResolver::resolveAuthScheme(const clientruntime::AuthSchemeResolverParameters &params) {
    // The runtime passes the base type; only parameters of this service's own class carry the
    // region needed below.
    const auto *own = dynamic_cast<const OstrelSyncAuthSchemeResolverParameters *>(&params);
    if (own == nullptr) {
        throw clientruntime::ClientError::authError(
            "Service specific auth scheme parameters type must be passed to auth scheme resolver.");
    }
    clientruntime::Attributes signingProperties;
    signingProperties.set(clientruntime::SigningPropertyKeys::signingName, std::string("ostrel-sync"));
    if (!own->region) {
        throw clientruntime::ClientError::authError("Missing region in auth scheme parameters for SigV4 auth scheme.");
    }
    // Set only after the check above, since dereferencing an empty optional is undefined.
    signingProperties.set(clientruntime::SigningPropertyKeys::signingRegion, *own->region);
    return {clientruntime::AuthOption{"tazu.auth#sigv4", {}, std::move(signingProperties)}};
}

std::shared_ptr<clientruntime::AuthSchemeResolverParameters>
DefaultOstrelSyncAuthSchemeResolver::constructParameters(const clientruntime::Context &context) {
    std::optional<std::string> operation = clientruntime::getOperation(context);
    if (!operation) {
        throw clientruntime::ClientError::dataNotFound(
            "Operation name not configured in middleware context for auth scheme resolver params construction.");
    }
    // getRegion's result goes in unchecked, so a context without a region still yields parameters.
    return std::make_shared<OstrelSyncAuthSchemeResolverParameters>(
        std::move(*operation), clientruntime::getRegion(context));
}

} // namespace clients::sync
