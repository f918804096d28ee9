#include "services/IdentityProvider.h"

#include "platform/foundation/Url.h"

#include <strings.h>

namespace services {

namespace {

// The renewal's failure while no client of the identity provider is built in.
class IdentityProviderUnavailableError final : public platform::core::Error {
public:
    explicit IdentityProviderUnavailableError(std::string region) : region_(std::move(region)) {}
    [[nodiscard]] std::string description() const override {
        return "no identity-provider client in this build: the user pool's tokens cannot be renewed (region \"" +
               region_ + "\")";
    }

private:
    std::string region_;
};

} // namespace

bool isUsableIdentityProviderEndpoint(const std::string &endpoint) {
    const auto url = platform::foundation::Url::parse(endpoint);
    return url && url->scheme() && ::strcasecmp(url->scheme()->c_str(), "https") == 0 && url->host() &&
           !url->host()->empty();
}

IdentityProviderClientFactory makeIdentityProviderClientFactory(IdentityProviderSettings settings) {
    return [settings = std::move(settings)](const std::string &region) -> std::shared_ptr<IIdentityProviderClient> {
        if (settings.endpoint && !isUsableIdentityProviderEndpoint(*settings.endpoint)) {
            throw IdentityProviderEndpointError(*settings.endpoint);
        }
        throw IdentityProviderUnavailableError(region);
    };
}

} // namespace services
