#pragma once

#include <optional>
#include <string>

namespace services {

// The tokens of a user-pool renewal (the identity provider's InitiateAuth answer), as far as the client reads them.
struct AuthenticationResultType {
    std::optional<std::string> idToken;
    std::optional<std::string> accessToken;
    std::optional<int> expiresIn;
};

struct InitiateAuthOutput {
    std::optional<AuthenticationResultType> authenticationResult;
};

} // namespace services
