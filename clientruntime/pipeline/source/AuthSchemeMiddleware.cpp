/*
 * Walks the resolver's auth options in order and settles on the first usable one, pairing its
 * scheme with a resolved identity, signing properties and signer. The choice is both stored in the
 * context and returned; missing configuration or no usable option ends in an auth error.
 */
#include "clientruntime/AuthSchemeMiddleware.h"

#include "clientruntime/ClientError.h"

#include <utility>
#include <vector>

namespace clientruntime {

// Taking |attributes| by value keeps the context alive in the coroutine frame while the identity
// is awaited.
platform::async::Task<std::optional<SelectedAuthScheme>>
AuthSchemeMiddleware::select(std::shared_ptr<Context> attributes) {
    const std::shared_ptr<AuthSchemeResolver> resolver = getAuthSchemeResolver(*attributes);
    if (!resolver) {
        throw ClientError::authError("No auth scheme resolver has been configured on the service.");
    }
    const std::shared_ptr<AuthSchemeResolverParameters> params = resolver->constructParameters(*attributes);
    const std::vector<AuthOption> options = resolver->resolveAuthScheme(*params);

    // Checked before any option is looked at, so even a no-auth option needs at least one identity
    // resolver.
    const std::optional<Attributes> identityResolvers = getIdentityResolvers(*attributes);
    if (!identityResolvers || identityResolvers->size() == 0) {
        throw ClientError::authError("No identity resolver has been configured on the service.");
    }
    const Attributes schemes = getAuthSchemes(*attributes).value_or(Attributes());
    const DefaultIdentityResolverConfiguration configuration(*identityResolvers);

    std::string log;
    // Skipped options A and B leave their two sentences joined by a bare comma; the log surfaces
    // only if nothing is selected.
    auto skip = [&log](const std::string &line) { log += (log.empty() ? "" : ",") + line; };
    std::optional<SelectedAuthScheme> selected;
    for (const AuthOption &option : options) {
        // No auth needs no enabled scheme and carries no identity, signing properties or signer.
        if (option.schemeID == kNoAuthSchemeID) {
            selected = SelectedAuthScheme{option.schemeID, nullptr, std::nullopt, nullptr};
            break;
        }
        // An absent entry and a stored null both count as not enabled.
        const std::shared_ptr<AuthScheme> scheme =
            schemes.get(AttributeKey<std::shared_ptr<AuthScheme>>(option.schemeID)).value_or(nullptr);
        if (!scheme) {
            skip("Auth scheme " + option.schemeID + " was not enabled for this request.");
            continue;
        }
        const std::shared_ptr<IdentityResolver> identityResolver = scheme->identityResolver(configuration);
        if (!identityResolver) {
            skip("Auth scheme " + option.schemeID + " did not have an identity resolver configured.");
            continue;
        }
        Attributes signingProperties = scheme->customizeSigningProperties(option.signingProperties, *attributes);
        platform::async::Task<std::shared_ptr<Identity>> resolving =
            identityResolver->getIdentity(option.identityProperties);
        // A failure here leaves select at once; later options are not tried.
        std::shared_ptr<Identity> identity = co_await std::move(resolving);
        selected =
            SelectedAuthScheme{option.schemeID, std::move(identity), std::move(signingProperties), scheme->signer()};
        break;
    }
    // With no options at all, the log in this error is empty.
    if (!selected) {
        throw ClientError::authError("Could not resolve auth scheme for the operation call. Log: " + log);
    }
    setSelectedAuthScheme(*attributes, selected);
    co_return selected;
}

} // namespace clientruntime
