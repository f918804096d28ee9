/*
 * Declares the URL and PKCE steps of a SAML sign-in. The caller generates one verifier, passes it
 * with the session id to getURLWithSamlState for the start URL, and later gives the same pair to
 * updateSamlUri for the redirect. A new verifier in between would no longer match the challenge
 * already sent.
 */
#pragma once

#include "services/IExternalSAMLService.h"

#include "platform/logging/Logger.h"

#include <utility>
#include <vector>

namespace services {

// Keeps no state: the caller holds the session id and the verifier from the start of a sign-in to its redirect.
class ExternalSAMLService final : public IExternalSAMLService {
public:
    ExternalSAMLService();
    explicit ExternalSAMLService(platform::logging::Logger logger);

    [[nodiscard]] std::optional<platform::foundation::Url>
    updateSamlUri(std::string_view url, std::string_view sessionId, std::string_view pkceCodeVerifier) override;
    [[nodiscard]] std::optional<platform::foundation::Url>
    getURLWithSamlState(std::string_view url, std::string_view sessionId, std::string_view pkceCodeVerifier) override;
    [[nodiscard]] std::optional<std::string> extractSessionID(std::string_view urlString) override;
    [[nodiscard]] std::string generateCodeVerifier() override;

private:
    [[nodiscard]] std::string generateCodeChallenge(std::string_view codeVerifier) const;
    // Takes the challenge, not the verifier; both are string views, so the compiler would not
    // notice a mix-up.
    [[nodiscard]] std::string
    createEncodedQueryString(std::string_view pkceCodeChallenge, std::string_view sessionId) const;
    [[nodiscard]] static std::optional<platform::foundation::Url>
    addParamsToURL(std::string_view url, const std::vector<std::pair<std::string_view, std::string_view>> &params);

    platform::logging::Logger logger;
};

} // namespace services
