#pragma once

#include <optional>
#include <string>

namespace app {

// The SAML sign-in that runs in the system browser.
class IExternalSAMLManager {
public:
    virtual ~IExternalSAMLManager() = default;
    // The URL to open in the browser for the SAML start URL |url|, or none.
    [[nodiscard]] virtual std::optional<std::string> createExternalSAMLSession(const std::string &url) = 0;
    // The completed URL for the redirect |url|, or none.
    [[nodiscard]] virtual std::optional<std::string> authenticateRedirectedSAMLRequest(const std::string &url) = 0;
    virtual void destroySession() = 0;
};

} // namespace app
