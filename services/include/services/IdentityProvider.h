#pragma once

#include "services/UserpoolTokens.h"

#include "platform/async/CancellationToken.h"
#include "platform/async/Task.h"
#include "platform/core/Error.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace clientruntime {
class HTTPClient;
}

namespace services {

// Where the user pool's renewals go and whom they trust, as the deployment decides.
struct IdentityProviderSettings {
    // An https URL that replaces the region's identity-provider host; anything else is refused.
    std::optional<std::string> endpoint;
    // PEM anchors that alone verify the identity provider, as for the portal; the system's roots when none.
    std::optional<std::filesystem::path> caFile;
};

// The one call of the identity provider that the token service makes. Cancelling |cancellation| ends the call (with
// platform::async::CancellationError or whatever it had come to), its transfer let go and no further attempt made.
class IIdentityProviderClient {
public:
    virtual ~IIdentityProviderClient() = default;
    virtual platform::async::Task<TokenRenewal>
    initiateAuth(TokenRenewalRequest request, platform::async::CancellationToken cancellation) = 0;
};

// Makes the client of |region|; throws when it cannot be made.
using IdentityProviderClientFactory =
    std::function<std::shared_ptr<IIdentityProviderClient>(const std::string &region)>;

// The identity provider's client for the deployment's |settings|. Its region and signing region are the region
// asked for; endpoint URLs configured in the environment ("TAZU_ENDPOINT_URL" and its per-service form) or in the
// shared configuration files are never used, so the refresh token goes only to the region's host or to
// |settings|.endpoint. A factory over an endpoint that is not https throws IdentityProviderEndpointError for every
// region. |engine|, when given, carries the requests in place of the default one (for tests).
[[nodiscard]] IdentityProviderClientFactory makeIdentityProviderClientFactory(
    IdentityProviderSettings settings, std::shared_ptr<clientruntime::HTTPClient> engine = nullptr);

// A deployment's identity-provider endpoint that is not used.
class IdentityProviderEndpointError final : public platform::core::Error {
public:
    explicit IdentityProviderEndpointError(std::string endpoint) : endpoint_(std::move(endpoint)) {}
    [[nodiscard]] std::string description() const override {
        return "IdentityProviderEndpoint \"" + endpoint_ +
               "\" is not used: the identity provider is reached over https only";
    }

private:
    std::string endpoint_;
};

// Whether |endpoint| is an https URL with a host, the one form an identity-provider endpoint may take.
[[nodiscard]] bool isUsableIdentityProviderEndpoint(const std::string &endpoint);

} // namespace services
