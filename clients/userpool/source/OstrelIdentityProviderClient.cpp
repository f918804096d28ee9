/*
 * Builds the user-pool client from a configuration, a region or the defaults, and holds the one
 * explicit instantiation of its JSON 1.1 executor.
 */
#include "clients/userpool/OstrelIdentityProviderClient.h"

namespace clients::userpool {

// Members are initialised in declaration order, client before config, so the engine and HTTP
// settings are read before the parameter is moved from. Declaring config first would make these
// reads go through a null pointer.
OstrelIdentityProviderClient::OstrelIdentityProviderClient(std::shared_ptr<Config> config)
    : client(std::make_shared<clientruntime::SdkHttpClient>(
          config->httpClientEngine(), config->httpClientConfiguration())),
      config(std::move(config)) {}

OstrelIdentityProviderClient::OstrelIdentityProviderClient(const std::string &region)
    : OstrelIdentityProviderClient(Config::forRegion(region)) {}

platform::async::Task<std::shared_ptr<OstrelIdentityProviderClient>> OstrelIdentityProviderClient::makeDefault() {
    platform::async::Task<std::shared_ptr<Config>> making = Config::makeDefault();
    std::shared_ptr<Config> config = co_await making;
    co_return std::make_shared<OstrelIdentityProviderClient>(std::move(config));
}

} // namespace clients::userpool

template platform::async::Task<std::any> clients::common::detail::
    executeJSON11<clients::userpool::EndpointParams, clients::userpool::OstrelIdentityProviderClientConfiguration>(
        clients::common::JSON11Client<clients::userpool::OstrelIdentityProviderClientConfiguration>,
        const clients::common::JSON11OperationTraits &,
        std::any);
