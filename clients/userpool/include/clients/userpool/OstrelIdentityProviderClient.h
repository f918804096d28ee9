#pragma once

#include "clients/userpool/AuthSchemeResolver.h"
#include "clients/userpool/ClientOperations.h"
#include "clients/userpool/EndpointResolver.h"
#include "clients/userpool/Operations.h"
#include "clients/userpool/OstrelIdentityProviderClientConfiguration.h"
#include "clients/userpool/Plugins.h"

#include "clients/common/JSON11Runner.h"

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

namespace clients::userpool {

// The client of the user-pool (identity-provider) service: one configuration, shared and read by every operation,
// and one transmit step made from the configuration's engine and HTTP settings when the client is made (replacing
// those two later does not reach this client). One method per operation (OstrelIdentityProviderClientOperations), each
// an asynchronous call that throws the service's modeled error, UnknownTazuHTTPServiceError or the pipeline's error.
// Never changes after creation: any number of calls at once, from any thread.
class OstrelIdentityProviderClient final : public OstrelIdentityProviderClientOperations<OstrelIdentityProviderClient> {
public:
    using OstrelIdentityProviderClientConfiguration = userpool::OstrelIdentityProviderClientConfiguration;
    using Config = OstrelIdentityProviderClientConfiguration;

    static constexpr std::string_view clientName = "OstrelIdentityProviderClient";
    static constexpr std::string_view version = "1.3.7";

    // Never throws.
    explicit OstrelIdentityProviderClient(std::shared_ptr<Config> config);
    // The configuration of Config::forRegion(region); what that throws reaches the caller.
    explicit OstrelIdentityProviderClient(const std::string &region);
    // Over Config::makeDefault().
    [[nodiscard]] static platform::async::Task<std::shared_ptr<OstrelIdentityProviderClient>> makeDefault();

    // A builder with the default plug-ins: DefaultClientPlugin, DefaultTazuClientPlugin("OstrelIdentityProviderClient")
    // and DefaultTazuAuthSchemePlugin, in this order.
    template <typename Self = OstrelIdentityProviderClient>
    [[nodiscard]] static clientruntime::ClientBuilder<Self> builder() {
        return clientruntime::ClientBuilder<Self>(std::vector<std::shared_ptr<clientruntime::Plugin>>{
            std::make_shared<clientruntime::DefaultClientPlugin>(),
            std::make_shared<sdkruntime::DefaultTazuClientPlugin>(std::string(clientName)),
            std::make_shared<DefaultTazuAuthSchemePlugin>()});
    }

    // One call of |Operation| through the JSON 1.1 runner; the operation methods are this. Cancelling |cancellation|
    // ends the call with platform::async::CancellationError (the transfer is let go, no further attempt starts).
    template <typename Operation>
    [[nodiscard]] platform::async::Task<typename Operation::Output>
    run(typename Operation::Input input,
        platform::async::CancellationToken cancellation = platform::async::CancellationToken::none()) const {
        return common::runJSON11Operation<Operation, EndpointParams>(
            common::JSON11Client<Config>{
                config,
                client,
                serviceName,
                std::string(OstrelIdentityProviderService::name),
                std::string(OstrelIdentityProviderService::signingName),
                std::string(OstrelIdentityProviderService::contentType),
                std::string(version),
                std::move(cancellation)},
            std::move(input));
    }

    const std::shared_ptr<clientruntime::SdkHttpClient> client;
    const std::shared_ptr<Config> config;
    const std::string serviceName = "Ostrel Identity Provider";
};

} // namespace clients::userpool

// Compiled once, in the client's library: each operation method only wraps its input and unwraps its output.
extern template platform::async::Task<std::any> clients::common::detail::
    executeJSON11<clients::userpool::EndpointParams, clients::userpool::OstrelIdentityProviderClientConfiguration>(
        clients::common::JSON11Client<clients::userpool::OstrelIdentityProviderClientConfiguration>,
        const clients::common::JSON11OperationTraits &,
        std::any);
