/*
 * Plug-ins that write endpoint and authentication settings into a client configuration. Each
 * configureClient is handed the general configuration type and downcasts it; a configuration of
 * another client is left unchanged, without an error.
 */
#include "clients/identitypool/Plugins.h"
#include "clients/identitypool/OstrelIdentityClientConfiguration.h"

#include "clients/common/ConfigurationPlugins.h"

namespace clients::identitypool {

// The resolver is made once here, so configurations set up by the same plug-in object share it.
OstrelIdentityClientEndpointPlugin::OstrelIdentityClientEndpointPlugin()
    : endpointResolver(std::make_shared<DefaultEndpointResolver>()) {}

platform::async::Task<void> OstrelIdentityClientEndpointPlugin::configureClient(
    std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    if (auto *config = dynamic_cast<OstrelIdentityClientConfiguration *>(clientConfiguration.get())) {
        config->setEndpointResolver(endpointResolver);
    }
    co_return;
}

platform::async::Task<void>
DefaultTazuAuthSchemePlugin::configureClient(std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    auto *config = dynamic_cast<OstrelIdentityClientConfiguration *>(clientConfiguration.get());
    if (config == nullptr) {
        co_return;
    }
    // A new default resolver is made on each call, unlike the endpoint plug-in's.
    clients::common::applyDefaultAuth(*config, std::make_shared<DefaultOstrelIdentityAuthSchemeResolver>());
    co_return;
}

platform::async::Task<void> OstrelIdentityClientAuthSchemePlugin::configureClient(
    std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    auto *config = dynamic_cast<OstrelIdentityClientConfiguration *>(clientConfiguration.get());
    if (config == nullptr) {
        co_return;
    }
    // Passes on the settings this plug-in holds, where the default plug-in supplies a resolver of
    // its own.
    clients::common::applyAuthSettings(
        *config, authSchemes_, authSchemeResolver_, tazuCredentialIdentityResolver_, bearerTokenIdentityResolver_);
    co_return;
}

} // namespace clients::identitypool
