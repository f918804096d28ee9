#pragma once

#include "app/interfaces/IExternalSAMLManager.h"

#include "platform/logging/Logger.h"

#include <memory>
#include <string>

namespace services {
class IExternalSAMLService;
}

namespace app {

// Keeps the session id of a SAML start URL and the PKCE code verifier made for it, from the start of a sign-in
// in the system browser to the identity provider's redirect back. Both live in memory only and are never
// logged. Main thread only.
class ExternalSAMLManager final : public IExternalSAMLManager {
public:
    explicit ExternalSAMLManager(std::shared_ptr<services::IExternalSAMLService> externalSAMLService);

    // The start URL with its "state"; a new verifier for every start. None without a "sessionid" query item.
    [[nodiscard]] std::optional<std::string> createExternalSAMLSession(const std::string &url) override;
    // The redirect URL with "pkceCodeVerifier" and "sessionid" added; none while no start is kept.
    [[nodiscard]] std::optional<std::string> authenticateRedirectedSAMLRequest(const std::string &url) override;
    void destroySession() override;

    [[nodiscard]] bool isStarted() const { return !sessionId_.empty(); }

private:
    platform::logging::Logger logger;
    std::string sessionId_;
    std::string pkceCodeVerifier_;
    std::shared_ptr<services::IExternalSAMLService> externalSAMLService_;
};

} // namespace app
