#pragma once

#include "sdkruntime/TazuClientConfigDefaultsProvider.h"

#include "clientruntime/BearerTokenIdentity.h"
#include "clientruntime/ClientConfiguration.h"
#include "clientruntime/SelectedAuthScheme.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"
#include "clientruntime/TazuSigV4Signer.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace clients::runners {

// What the clients' auth plug-ins do to their own configuration type |Config|; the plug-in finds it with
// dynamic_cast and leaves any other configuration as it is.

// |resolver|, the one SigV4 scheme, the default credential chain and the empty bearer token, in this order. The
// credential chain's failure is thrown, the first two already set.
template <typename Config>
void applyDefaultAuth(Config &config, std::shared_ptr<clientruntime::AuthSchemeResolver> resolver) {
    config.setAuthSchemeResolver(std::move(resolver));
    config.setAuthSchemes(std::vector<std::shared_ptr<clientruntime::AuthScheme>>{
        std::make_shared<clientruntime::TazuSDKHTTPAuth::SigV4AuthScheme>()});
    config.setTazuCredentialIdentityResolver(
        sdkruntime::TazuClientConfigDefaultsProvider::tazuCredentialIdentityResolver());
    config.setBearerTokenIdentityResolver(
        std::make_shared<clientruntime::StaticBearerTokenIdentityResolver>(clientruntime::BearerTokenIdentity("")));
}

// Sets those of the four values that are present; never fails.
template <typename Config>
void applyAuthSettings(
    Config &config,
    const std::optional<std::vector<std::shared_ptr<clientruntime::AuthScheme>>> &authSchemes,
    const std::shared_ptr<clientruntime::AuthSchemeResolver> &authSchemeResolver,
    const std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> &tazuCredentialIdentityResolver,
    const std::shared_ptr<clientruntime::BearerTokenIdentityResolver> &bearerTokenIdentityResolver) {
    if (authSchemes) {
        config.setAuthSchemes(authSchemes);
    }
    if (authSchemeResolver) {
        config.setAuthSchemeResolver(authSchemeResolver);
    }
    if (tazuCredentialIdentityResolver) {
        config.setTazuCredentialIdentityResolver(tazuCredentialIdentityResolver);
    }
    if (bearerTokenIdentityResolver) {
        config.setBearerTokenIdentityResolver(bearerTokenIdentityResolver);
    }
}

} // namespace clients::runners
