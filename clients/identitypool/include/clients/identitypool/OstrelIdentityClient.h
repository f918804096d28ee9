#pragma once

#include "clients/identitypool/AuthSchemeResolver.h"
#include "clients/identitypool/ClientOperations.h"
#include "clients/identitypool/EndpointResolver.h"
#include "clients/identitypool/Operations.h"
#include "clients/identitypool/OstrelIdentityClientConfiguration.h"
#include "clients/identitypool/Plugins.h"

#include "clients/common/JSON11Runner.h"

#include "sdkruntime/DefaultTazuClientPlugin.h"

#include "clientruntime/ClientBuilder.h"
#include "clientruntime/PaginatorSequence.h"
#include "clientruntime/Plugins.h"
#include "clientruntime/SdkHttpClient.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/Task.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace clients::identitypool {

// The client of the identity-pool service: one configuration, shared and read by every operation,
// and one transmit step made from the configuration's engine and HTTP settings when the client is made (replacing
// those two later does not reach this client). One method per operation (OstrelIdentityClientOperations), each
// an asynchronous call that throws the service's modeled error, UnknownTazuHTTPServiceError or the pipeline's error.
// Never changes after creation: any number of calls at once, from any thread.
class OstrelIdentityClient final : public OstrelIdentityClientOperations<OstrelIdentityClient>,
                                   public std::enable_shared_from_this<OstrelIdentityClient> {
public:
    using OstrelIdentityClientConfiguration = identitypool::OstrelIdentityClientConfiguration;
    using Config = OstrelIdentityClientConfiguration;

    static constexpr std::string_view clientName = "OstrelIdentityClient";
    static constexpr std::string_view version = "1.3.7";

    // Never throws.
    explicit OstrelIdentityClient(std::shared_ptr<Config> config);
    // The configuration of Config::forRegion(region); what that throws reaches the caller.
    explicit OstrelIdentityClient(const std::string &region);
    // Over Config::makeDefault().
    [[nodiscard]] static platform::async::Task<std::shared_ptr<OstrelIdentityClient>> makeDefault();

    // A builder with the default plug-ins: DefaultClientPlugin, DefaultTazuClientPlugin("OstrelIdentityClient")
    // and DefaultTazuAuthSchemePlugin, in this order.
    template <typename Self = OstrelIdentityClient> [[nodiscard]] static clientruntime::ClientBuilder<Self> builder() {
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
                std::string(OstrelIdentityService::name),
                std::string(OstrelIdentityService::signingName),
                std::string(OstrelIdentityService::contentType),
                std::string(version),
                std::move(cancellation)},
            std::move(input));
    }

    // The pages of listIdentityPools from |input| on; sends nothing by itself. The sequence holds this client.
    [[nodiscard]] clientruntime::PaginatorSequence<ListIdentityPoolsInput, ListIdentityPoolsOutput>
    listIdentityPoolsPaginated(ListIdentityPoolsInput input) const;

    const std::shared_ptr<clientruntime::SdkHttpClient> client;
    const std::shared_ptr<Config> config;
    const std::string serviceName = "Ostrel Identity";
};

// Every page's identity pools, in page order (a page without a list adds none); the first failing page's error
// is thrown and nothing returned.
[[nodiscard]] platform::async::Task<std::vector<OstrelIdentityClientTypes::IdentityPoolShortDescription>>
identityPools(clientruntime::PaginatorSequence<ListIdentityPoolsInput, ListIdentityPoolsOutput> pages);

} // namespace clients::identitypool

// Compiled once, in the client's library: each operation method only wraps its input and unwraps its output.
extern template platform::async::Task<std::any> clients::common::detail::
    executeJSON11<clients::identitypool::EndpointParams, clients::identitypool::OstrelIdentityClientConfiguration>(
        clients::common::JSON11Client<clients::identitypool::OstrelIdentityClientConfiguration>,
        const clients::common::JSON11OperationTraits &,
        std::any);
