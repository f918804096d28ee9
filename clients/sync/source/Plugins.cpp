#include "clients/sync/Plugins.h"
#include "clients/sync/OstrelSyncClientConfiguration.h"

#include "sdkruntime/TazuClientConfigDefaultsProvider.h"

#include "clientruntime/TazuSigV4Signer.h"

namespace clients::sync {

OstrelSyncClientEndpointPlugin::OstrelSyncClientEndpointPlugin()
    : endpointResolver(std::make_shared<DefaultEndpointResolver>()) {}

platform::async::Task<void> OstrelSyncClientEndpointPlugin::configureClient(
    std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    if (auto *config = dynamic_cast<OstrelSyncClientConfiguration *>(clientConfiguration.get())) {
        config->setEndpointResolver(endpointResolver);
    }
    co_return;
}

platform::async::Task<void>
DefaultTazuAuthSchemePlugin::configureClient(std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    auto *config = dynamic_cast<OstrelSyncClientConfiguration *>(clientConfiguration.get());
    if (config == nullptr) {
        co_return;
    }
    config->setAuthSchemeResolver(std::make_shared<DefaultOstrelSyncAuthSchemeResolver>());
    config->setAuthSchemes(std::vector<std::shared_ptr<clientruntime::AuthScheme>>{
        std::make_shared<clientruntime::TazuSDKHTTPAuth::SigV4AuthScheme>()});
    config->setTazuCredentialIdentityResolver(
        sdkruntime::TazuClientConfigDefaultsProvider::tazuCredentialIdentityResolver());
    config->setBearerTokenIdentityResolver(
        std::make_shared<clientruntime::StaticBearerTokenIdentityResolver>(clientruntime::BearerTokenIdentity("")));
    co_return;
}

platform::async::Task<void> OstrelSyncClientAuthSchemePlugin::configureClient(
    std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    auto *config = dynamic_cast<OstrelSyncClientConfiguration *>(clientConfiguration.get());
    if (config == nullptr) {
        co_return;
    }
    if (authSchemes_) {
        config->setAuthSchemes(authSchemes_);
    }
    if (authSchemeResolver_) {
        config->setAuthSchemeResolver(authSchemeResolver_);
    }
    if (tazuCredentialIdentityResolver_) {
        config->setTazuCredentialIdentityResolver(tazuCredentialIdentityResolver_);
    }
    if (bearerTokenIdentityResolver_) {
        config->setBearerTokenIdentityResolver(bearerTokenIdentityResolver_);
    }
    co_return;
}

} // namespace clients::sync
