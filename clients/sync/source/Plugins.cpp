/*
 * Applies endpoint and auth settings to a sync client's configuration. Each plug-in casts the
 * general configuration to the sync one, finishes without a change if the cast fails, and
 * otherwise sets the values itself or through the shared helpers. Nothing here suspends: the
 * coroutines exist to fit the plug-in interface.
 */
#include "clients/sync/Plugins.h"
#include "clients/sync/OstrelSyncClientConfiguration.h"

#include "clients/common/ConfigurationPlugins.h"

namespace clients::sync {

OstrelSyncClientEndpointPlugin::OstrelSyncClientEndpointPlugin()
    : endpointResolver(std::make_shared<DefaultEndpointResolver>()) {}

platform::async::Task<void> OstrelSyncClientEndpointPlugin::configureClient(
    std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    // The cast also gives null for a null pointer, so that case is skipped too.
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
    // A new resolver for each configuration, so none is shared between clients configured by one
    // plug-in.
    clients::common::applyDefaultAuth(*config, std::make_shared<DefaultOstrelSyncAuthSchemeResolver>());
    co_return;
}

platform::async::Task<void> OstrelSyncClientAuthSchemePlugin::configureClient(
    std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) {
    auto *config = dynamic_cast<OstrelSyncClientConfiguration *>(clientConfiguration.get());
    if (config == nullptr) {
        co_return;
    }
    // The members are passed as they are, absent ones included; the helper sets only those
    // present.
    clients::common::applyAuthSettings(
        *config, authSchemes_, authSchemeResolver_, tazuCredentialIdentityResolver_, bearerTokenIdentityResolver_);
    co_return;
}

} // namespace clients::sync
