#pragma once

#include "clients/sync/AuthSchemeResolver.h"
#include "clients/sync/EndpointResolver.h"

#include "clientruntime/BearerTokenIdentity.h"
#include "clientruntime/ClientConfiguration.h"
#include "clientruntime/SelectedAuthScheme.h"
#include "clientruntime/TazuCredentialIdentityResolver.h"

#include "platform/async/Task.h"

#include <memory>
#include <optional>
#include <vector>

namespace clients::sync {

// The plug-ins of the sync client. Each changes only an OstrelSyncClientConfiguration and leaves
// any other configuration as it is.

// Sets the endpoint resolver.
class OstrelSyncClientEndpointPlugin final : public clientruntime::Plugin {
public:
    explicit OstrelSyncClientEndpointPlugin(std::shared_ptr<EndpointResolver> endpointResolver)
        : endpointResolver(std::move(endpointResolver)) {}
    // A DefaultEndpointResolver over the built-in partitions and the sync service's rule set (the runtime's error for
    // a document it rejects). Configurations given it share its one rules engine.
    OstrelSyncClientEndpointPlugin();

    platform::async::Task<void>
    configureClient(std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) override;

    std::shared_ptr<EndpointResolver> endpointResolver;
};

// The sync service's auth defaults: its resolver, the one SigV4 scheme, the default credential chain and the empty
// bearer token, in this order. The credential chain's failure is thrown, the first two already set.
class DefaultTazuAuthSchemePlugin final : public clientruntime::Plugin {
public:
    platform::async::Task<void>
    configureClient(std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) override;
};

// Sets those of its four values that are present; never fails.
class OstrelSyncClientAuthSchemePlugin final : public clientruntime::Plugin {
public:
    explicit OstrelSyncClientAuthSchemePlugin(
        std::optional<std::vector<std::shared_ptr<clientruntime::AuthScheme>>> authSchemes = std::nullopt,
        std::shared_ptr<OstrelSyncAuthSchemeResolver> authSchemeResolver = nullptr,
        std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> tazuCredentialIdentityResolver = nullptr,
        std::shared_ptr<clientruntime::BearerTokenIdentityResolver> bearerTokenIdentityResolver = nullptr)
        : authSchemes_(std::move(authSchemes)), authSchemeResolver_(std::move(authSchemeResolver)),
          tazuCredentialIdentityResolver_(std::move(tazuCredentialIdentityResolver)),
          bearerTokenIdentityResolver_(std::move(bearerTokenIdentityResolver)) {}

    platform::async::Task<void>
    configureClient(std::shared_ptr<clientruntime::ClientConfiguration> clientConfiguration) override;

private:
    std::optional<std::vector<std::shared_ptr<clientruntime::AuthScheme>>> authSchemes_;
    std::shared_ptr<clientruntime::AuthSchemeResolver> authSchemeResolver_;
    std::shared_ptr<clientruntime::TazuCredentialIdentityResolver> tazuCredentialIdentityResolver_;
    std::shared_ptr<clientruntime::BearerTokenIdentityResolver> bearerTokenIdentityResolver_;
};

} // namespace clients::sync
