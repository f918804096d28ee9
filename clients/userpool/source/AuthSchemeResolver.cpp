/*
 * Chooses how a user-pool request is authenticated. constructParameters collects the operation
 * name and region from the request context, and resolveAuthScheme turns them into a list with
 * exactly one option, unsigned or SigV4. The resolver keeps nothing between the two calls, so the
 * parameters object carries all that the choice depends on.
 */
#include "clients/userpool/AuthSchemeResolver.h"
#include "clients/userpool/Operations.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/SigningProperties.h"

#include <algorithm>

namespace clients::userpool {

std::vector<clientruntime::AuthOption> DefaultOstrelIdentityProviderAuthSchemeResolver::resolveAuthScheme(
    const clientruntime::AuthSchemeResolverParameters &params) {
    // Parameters of another service's type give null here and end in an auth error.
    const auto *own = dynamic_cast<const OstrelIdentityProviderAuthSchemeResolverParameters *>(&params);
    if (own == nullptr) {
        throw clientruntime::ClientError::authError(
            "Service specific auth scheme parameters type must be passed to auth scheme resolver.");
    }
    const std::string operation = own->operation();
    // The match is on the exact name; an operation not in this list falls through to signing.
    const auto &unsigned_ = OstrelIdentityProviderService::noAuthOperations;
    if (std::find(unsigned_.begin(), unsigned_.end(), operation) != unsigned_.end()) {
        return {clientruntime::AuthOption{"wrenfold.api#noAuth", {}, {}}};
    }
    clientruntime::Attributes signingProperties;
    signingProperties.set(clientruntime::SigningPropertyKeys::signingName, std::string("ostrel-idp"));
    // Checked after the unsigned return, so unsigned operations resolve without a region.
    if (!own->region) {
        throw clientruntime::ClientError::authError("Missing region in auth scheme parameters for SigV4 auth scheme.");
    }
    signingProperties.set(clientruntime::SigningPropertyKeys::signingRegion, *own->region);
    return {clientruntime::AuthOption{"tazu.auth#sigv4", {}, std::move(signingProperties)}};
}

std::shared_ptr<clientruntime::AuthSchemeResolverParameters>
DefaultOstrelIdentityProviderAuthSchemeResolver::constructParameters(const clientruntime::Context &context) {
    // A missing name throws here, while the region is passed on unchecked.
    std::optional<std::string> operation = clientruntime::getOperation(context);
    if (!operation) {
        throw clientruntime::ClientError::dataNotFound(
            "Operation name not configured in middleware context for auth scheme resolver params construction.");
    }
    return std::make_shared<OstrelIdentityProviderAuthSchemeResolverParameters>(
        std::move(*operation), clientruntime::getRegion(context));
}

} // namespace clients::userpool
