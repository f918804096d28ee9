#pragma once

#include "clientruntime/Identity.h"

#include <memory>
#include <optional>
#include <string>

namespace runtimekit {
class Credentials;
}

namespace clientruntime {

// An access key, its secret, and optionally the account, a session token and an expiry. A value.
struct TazuCredentialIdentity final : Identity {
    TazuCredentialIdentity(
        std::string accessKey,
        std::string secret,
        std::optional<std::string> accountID = std::nullopt,
        std::optional<Instant> expiration = std::nullopt,
        std::optional<std::string> sessionToken = std::nullopt)
        : accessKey(std::move(accessKey)), secret(std::move(secret)), accountID(std::move(accountID)),
          sessionToken(std::move(sessionToken)), expires(expiration) {}

    // From the runtime's credentials. Throws ClientError::authError "Failed to get access key." or "Failed to get
    // secret." (the access key tested first).
    [[nodiscard]] static TazuCredentialIdentity fromCRT(const runtimekit::Credentials &crtTazuCredentialIdentity);
    // The runtime's credentials of the five fields; throws the runtime's CommonRunTimeError.
    [[nodiscard]] std::shared_ptr<runtimekit::Credentials> toCRT() const;

    [[nodiscard]] std::optional<Instant> expiration() const override { return expires; }

    std::string accessKey;
    std::string secret;
    std::optional<std::string> accountID;
    std::optional<std::string> sessionToken;
    std::optional<Instant> expires;
};

} // namespace clientruntime
