/*
 * Builds the client from a ready configuration, a region or the asynchronous defaults, all ending
 * in the first constructor, and holds the one instantiation of the shared REST-JSON call.
 */
#include "clients/sync/OstrelSyncClient.h"

namespace clients::sync {

// config must not be null. The header declares client before config, so the parameter is read here
// before it is moved from; swapping those members would break this.
OstrelSyncClient::OstrelSyncClient(std::shared_ptr<Config> config)
    : client(std::make_shared<clientruntime::SdkHttpClient>(
          config->httpClientEngine(), config->httpClientConfiguration())),
      config(std::move(config)) {}

OstrelSyncClient::OstrelSyncClient(const std::string &region) : OstrelSyncClient(Config::forRegion(region)) {}

platform::async::Task<std::shared_ptr<OstrelSyncClient>> OstrelSyncClient::makeDefault() {
    platform::async::Task<std::shared_ptr<Config>> making = Config::makeDefault();
    std::shared_ptr<Config> config = co_await making;
    co_return std::make_shared<OstrelSyncClient>(std::move(config));
}

} // namespace clients::sync

template platform::async::Task<std::any>
clients::common::detail::executeRestJSON<clients::sync::EndpointParams, clients::sync::OstrelSyncClientConfiguration>(
    clients::common::RestJSONClient<clients::sync::OstrelSyncClientConfiguration>,
    const clients::common::RestJSONOperationTraits &,
    std::any);
