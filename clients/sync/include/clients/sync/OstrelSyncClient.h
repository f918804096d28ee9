#pragma once

#include "clients/sync/AuthSchemeResolver.h"
#include "clients/sync/ClientOperations.h"
#include "clients/sync/EndpointResolver.h"
#include "clients/sync/Operations.h"
#include "clients/sync/OstrelSyncClientConfiguration.h"
#include "clients/sync/Plugins.h"

#include "clients/common/RestJSONRunner.h"

#include "sdkruntime/DefaultTazuClientPlugin.h"

#include "clientruntime/ClientBuilder.h"
#include "clientruntime/Plugins.h"
#include "clientruntime/SdkHttpClient.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/Task.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace clients::sync {

// The client of the sync (identity-provider) service: one configuration, shared and read by every operation,
// and one transmit step made from the configuration's engine and HTTP settings when the client is made (replacing
// those two later does not reach this client). One method per operation (OstrelSyncClientOperations), each
// an asynchronous call that throws the service's modeled error, UnknownTazuHTTPServiceError or the pipeline's error.
// Never changes after creation: any number of calls at once, from any thread.
class OstrelSyncClient final : public OstrelSyncClientOperations<OstrelSyncClient> {
public:
    using OstrelSyncClientConfiguration = sync::OstrelSyncClientConfiguration;
    using Config = OstrelSyncClientConfiguration;

    static constexpr std::string_view clientName = "OstrelSyncClient";
    static constexpr std::string_view version = "1.3.7";

    // Never throws.
    explicit OstrelSyncClient(std::shared_ptr<Config> config);
    // The configuration of Config::forRegion(region); what that throws reaches the caller.
    explicit OstrelSyncClient(const std::string &region);
    // Over Config::makeDefault().
    [[nodiscard]] static platform::async::Task<std::shared_ptr<OstrelSyncClient>> makeDefault();

    // A builder with the default plug-ins: DefaultClientPlugin, DefaultTazuClientPlugin("OstrelSyncClient")
    // and DefaultTazuAuthSchemePlugin, in this order.
    template <typename Self = OstrelSyncClient> [[nodiscard]] static clientruntime::ClientBuilder<Self> builder() {
        return clientruntime::ClientBuilder<Self>(std::vector<std::shared_ptr<clientruntime::Plugin>>{
            std::make_shared<clientruntime::DefaultClientPlugin>(),
            std::make_shared<sdkruntime::DefaultTazuClientPlugin>(std::string(clientName)),
            std::make_shared<DefaultTazuAuthSchemePlugin>()});
    }

    // One call of |Operation| through the REST-JSON runner; the operation methods are this. Cancelling |cancellation|
    // ends the call with platform::async::CancellationError (the transfer is let go, no further attempt starts).
    template <typename Operation>
    [[nodiscard]] platform::async::Task<typename Operation::Output>
    run(typename Operation::Input input,
        platform::async::CancellationToken cancellation = platform::async::CancellationToken::none()) const {
        return common::runRestJSONOperation<Operation, EndpointParams>(
            common::RestJSONClient<Config>{
                config,
                client,
                serviceName,
                std::string(OstrelSyncService::name),
                std::string(OstrelSyncService::signingName),
                std::string(OstrelSyncService::contentType),
                std::string(version),
                std::move(cancellation)},
            std::move(input));
    }

    const std::shared_ptr<clientruntime::SdkHttpClient> client;
    const std::shared_ptr<Config> config;
    const std::string serviceName = "Ostrel Sync";
};

} // namespace clients::sync

// Compiled once, in the client's library: each operation method only wraps its input and unwraps its output.
extern template platform::async::Task<std::any>
clients::common::detail::executeRestJSON<clients::sync::EndpointParams, clients::sync::OstrelSyncClientConfiguration>(
    clients::common::RestJSONClient<clients::sync::OstrelSyncClientConfiguration>,
    const clients::common::RestJSONOperationTraits &,
    std::any);
