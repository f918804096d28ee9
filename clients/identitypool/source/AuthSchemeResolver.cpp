/*
 * Decides how an identity-pool request is authenticated: four named operations go unsigned, the
 * others get a SigV4 option carrying a signing name and region. constructParameters lifts the
 * operation name and region out of the call's context, and resolveAuthScheme later receives that
 * object through its base type. A missing operation name fails in the first step; a missing region
 * fails only in the second.
 */
#include "clients/identitypool/AuthSchemeResolver.h"

#include "clientruntime/ClientError.h"
#include "clientruntime/HTTPContextKeys.h"
#include "clientruntime/SigningProperties.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace clients::identitypool {

namespace {

// The service's unsigned operations, compared in this order; the list is the service's, whichever of them the
// client has methods for.
constexpr std::array<std::string_view, 4> kAnonymousOperations{
    "getCredentialsForIdentity", "getId", "getOpenIdToken", "unlinkIdentity"};

} // namespace

std::vector<clientruntime::AuthOption>
DefaultOstrelIdentityAuthSchemeResolver::resolveAuthScheme(const clientruntime::AuthSchemeResolverParameters &params) {
    // The pointer form of the cast yields null for a foreign parameter type, so a mismatch
    // surfaces as an auth error, not as std::bad_cast.
    const auto *own = dynamic_cast<const OstrelIdentityAuthSchemeResolverParameters *>(&params);
    if (own == nullptr) {
        throw clientruntime::ClientError::authError(
            "Service specific auth scheme parameters type must be passed to auth scheme resolver.");
    }
    const std::string operation = own->operation();
    // Exact, case-sensitive match: "getId" goes unsigned, while "GetId" would be signed.
    if (std::find(kAnonymousOperations.begin(), kAnonymousOperations.end(), operation) != kAnonymousOperations.end()) {
        return {clientruntime::AuthOption{"wrenfold.api#noAuth", {}, {}}};
    }
    clientruntime::Attributes signingProperties;
    signingProperties.set(clientruntime::SigningPropertyKeys::signingName, std::string("ostrel-identity"));
    // Tested after the anonymous branch, so getId resolves even without a region.
    if (!own->region) {
        throw clientruntime::ClientError::authError("Missing region in auth scheme parameters for SigV4 auth scheme.");
    }
    signingProperties.set(clientruntime::SigningPropertyKeys::signingRegion, *own->region);
    return {clientruntime::AuthOption{"tazu.auth#sigv4", {}, std::move(signingProperties)}};
}

std::shared_ptr<clientruntime::AuthSchemeResolverParameters>
DefaultOstrelIdentityAuthSchemeResolver::constructParameters(const clientruntime::Context &context) {
    std::optional<std::string> operation = clientruntime::getOperation(context);
    if (!operation) {
        throw clientruntime::ClientError::dataNotFound(
            "Operation name not configured in middleware context for auth scheme resolver params construction.");
    }
    return std::make_shared<OstrelIdentityAuthSchemeResolverParameters>(
        std::move(*operation), clientruntime::getRegion(context));
}

} // namespace clients::identitypool
