/*
 * Carries an external SAML sign-in through two steps that share a session ID and a code verifier.
 * createExternalSAMLSession takes the ID from a URL, makes the verifier and returns the URL with
 * SAML state added; authenticateRedirectedSAMLRequest later completes the redirected URL with the
 * same pair. The first step must come before the second, and destroySession ends the pair's life.
 */
#include "app/signin/ExternalSAMLManager.h"

#include "platform/logging/LogManager.h"

#include "services/IExternalSAMLService.h"

namespace app {

ExternalSAMLManager::ExternalSAMLManager(std::shared_ptr<services::IExternalSAMLService> externalSAMLService)
    : logger(platform::logging::getLogger()), externalSAMLService_(std::move(externalSAMLService)) {}

std::optional<std::string> ExternalSAMLManager::createExternalSAMLSession(const std::string &url) {
    auto sessionId = externalSAMLService_->extractSessionID(url);
    if (!sessionId) {
        logger.error("Failed to extract sessionId from URL");
        return std::nullopt;
    }
    sessionId_ = *sessionId;
    pkceCodeVerifier_ = externalSAMLService_->generateCodeVerifier();
    auto withState = externalSAMLService_->getURLWithSamlState(url, sessionId_, pkceCodeVerifier_);
    if (!withState) {
        return std::nullopt;
    }
    return withState->absoluteString();
}

std::optional<std::string> ExternalSAMLManager::authenticateRedirectedSAMLRequest(const std::string &url) {
    // An empty ID means that no session is open: none was created yet, or destroySession has run.
    if (sessionId_.empty()) {
        logger.error("Session not initialized");
        return std::nullopt;
    }
    auto completed = externalSAMLService_->updateSamlUri(url, sessionId_, pkceCodeVerifier_);
    if (!completed) {
        return std::nullopt;
    }
    return completed->absoluteString();
}

void ExternalSAMLManager::destroySession() {
    sessionId_.clear();
    pkceCodeVerifier_.clear();
}

} // namespace app
