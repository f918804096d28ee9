#include "services/IdentityProvider.h"

#include "clients/userpool/OstrelIdentityProviderClient.h"

#include "platform/foundation/Url.h"

#include <strings.h>

namespace services {

namespace {

using clients::userpool::OstrelIdentityProviderClient;

class UserpoolClient final : public IIdentityProviderClient {
public:
    explicit UserpoolClient(std::shared_ptr<OstrelIdentityProviderClient> client) : client_(std::move(client)) {}
    platform::async::Task<TokenRenewal>
    initiateAuth(TokenRenewalRequest request, platform::async::CancellationToken cancellation) override {
        clients::userpool::InitiateAuthInput input;
        input.authFlow = clients::userpool::OstrelIdentityProviderClientTypes::AuthFlowType(request.authFlow);
        input.authParameters = std::move(request.authParameters);
        input.clientId = std::move(request.clientId);
        platform::async::Task<clients::userpool::InitiateAuthOutput> call =
            client_->run<clients::userpool::InitiateAuthOperation>(std::move(input), std::move(cancellation));
        clients::userpool::InitiateAuthOutput output = co_await std::move(call);
        TokenRenewal renewal;
        if (auto &result = output.authenticationResult) {
            renewal.authenticationResult = UserpoolTokens{
                .accessToken = std::move(result->accessToken),
                .expiresIn = result->expiresIn,
                .idToken = std::move(result->idToken),
                .refreshToken = std::move(result->refreshToken),
                .tokenType = std::move(result->tokenType),
            };
        }
        renewal.session = std::move(output.session);
        co_return renewal;
    }

private:
    std::shared_ptr<OstrelIdentityProviderClient> client_;
};

} // namespace

bool isUsableIdentityProviderEndpoint(const std::string &endpoint) {
    const auto url = platform::foundation::Url::parse(endpoint);
    return url && url->scheme() && ::strcasecmp(url->scheme()->c_str(), "https") == 0 && url->host() &&
           !url->host()->empty();
}

IdentityProviderClientFactory makeIdentityProviderClientFactory(
    IdentityProviderSettings settings, std::shared_ptr<clientruntime::HTTPClient> engine) {
    return [settings = std::move(settings),
            engine = std::move(engine)](const std::string &region) -> std::shared_ptr<IIdentityProviderClient> {
        if (settings.endpoint && !isUsableIdentityProviderEndpoint(*settings.endpoint)) {
            throw IdentityProviderEndpointError(*settings.endpoint);
        }
        OstrelIdentityProviderClient::Config::Settings values;
        values.ignoreConfiguredEndpointURLs = true;
        values.region = region;
        values.signingRegion = region;
        values.endpoint = settings.endpoint;
        values.trustedCAFile = settings.caFile;
        values.httpClientEngine = engine;
        return std::make_shared<UserpoolClient>(std::make_shared<OstrelIdentityProviderClient>(
            OstrelIdentityProviderClient::Config::make(std::move(values))));
    };
}

} // namespace services
