/*
 * Plug-ins that change a user-pool configuration in place. Each one casts the generic
 * configuration it is given and, when it is of another type, finishes without an error and without
 * changing it. Otherwise the endpoint plug-in sets its resolver directly, and the two auth
 * plug-ins go through shared helpers.
 */
#include "clients/userpool/Plugins.h"
#include "clients/userpool/OstrelIdentityProviderClientConfiguration.h"

#include "clients/common/ConfigurationPlugins.h"

namespace clients::userpool {

// The resolver is made once here, and configureClient hands this same object to every
// configuration it is applied to.
OstrelIdentityProviderClientEndpointPlugin::OstrelIdentityProviderClientEndpointPlugin()
    : endpointResolver(std::make_shared<DefaultEndpointResolver>()) {}

platform::async::Task<void> OstrelIdentityProviderClientEndpointPlugin::configureClient(
    std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    if (auto *config = dynamic_cast<OstrelIdentityProviderClientConfiguration *>(clientConfiguration.get())) {
        config->setEndpointResolver(endpointResolver);
    }
    co_return;
}

platform::async::Task<void>
DefaultTazuAuthSchemePlugin::configureClient(std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    auto *config = dynamic_cast<OstrelIdentityProviderClientConfiguration *>(clientConfiguration.get());
    if (config == nullptr) {
        co_return;
    }
    // Unlike the endpoint plug-in, this makes a new resolver on each call.
    clients::common::applyDefaultAuth(*config, std::make_shared<DefaultOstrelIdentityProviderAuthSchemeResolver>());
    co_return;
}

platform::async::Task<void> OstrelIdentityProviderClientAuthSchemePlugin::configureClient(
    std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    auto *config = dynamic_cast<OstrelIdentityProviderClientConfiguration *>(clientConfiguration.get());
    if (config == nullptr) {
        co_return;
    }
    clients::common::applyAuthSettings(
        *config, authSchemes_, authSchemeResolver_, tazuCredentialIdentityResolver_, bearerTokenIdentityResolver_);
    co_return;
}

} // namespace clients::userpool
