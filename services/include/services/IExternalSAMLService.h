#pragma once

#include "platform/foundation/Url.h"

#include <optional>
#include <string>
#include <string_view>

namespace services {

// The URL and PKCE (RFC 7636, S256) work of a sign-in through an outside SAML identity provider. Any thread.
class IExternalSAMLService {
public:
    virtual ~IExternalSAMLService() = default;

    // The redirect URL with "pkceCodeVerifier" and then "sessionid" added after its own query items; none when
    // |url| does not parse.
    [[nodiscard]] virtual std::optional<platform::foundation::Url>
    updateSamlUri(std::string_view url, std::string_view sessionId, std::string_view pkceCodeVerifier) = 0;

    // The start URL with the SAML "state" (the verifier's challenge and the session id) added; none when |url|
    // does not parse.
    [[nodiscard]] virtual std::optional<platform::foundation::Url>
    getURLWithSamlState(std::string_view url, std::string_view sessionId, std::string_view pkceCodeVerifier) = 0;

    // The value of the first query item named exactly "sessionid"; none without one.
    [[nodiscard]] virtual std::optional<std::string> extractSessionID(std::string_view urlString) = 0;

    // 32 secure random bytes as unpadded base64url: 43 characters of A-Z, a-z, 0-9, "-" and "_".
    [[nodiscard]] virtual std::string generateCodeVerifier() = 0;
};

} // namespace services
