#pragma once

// The user pool's token renewal as the services and the application see it, apart from the generated client that
// carries it (a private dependency of services): the one request they make and the tokens it gives.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace services {

// One InitiateAuth call: the flow by its wire name ("REFRESH_TOKEN_AUTH"), its parameters, and the app client.
struct TokenRenewalRequest {
    std::string authFlow;
    std::map<std::string, std::string> authParameters;
    std::optional<std::string> clientId;
};

// The tokens of an authenticated call, as the identity provider gave them (expiresIn in seconds).
struct UserpoolTokens {
    std::optional<std::string> accessToken;
    std::int64_t expiresIn = 0;
    std::optional<std::string> idToken;
    std::optional<std::string> refreshToken;
    std::optional<std::string> tokenType;
};

// What the call came to: the tokens when the provider authenticated it, none when it answered with a challenge; the
// session the provider gave with a challenge.
struct TokenRenewal {
    std::optional<UserpoolTokens> authenticationResult;
    std::optional<std::string> session;
};

} // namespace services
