#include "services/ExternalSAMLService.h"

#include "SecureDigest.h"

#include "services/SessionConstants.h"

#include "platform/logging/LogManager.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/UrlComponents.h"

namespace services {

namespace {

using platform::foundation::Base64UrlPadding;
using platform::foundation::UrlComponent;
using platform::foundation::UrlComponents;

std::string unpaddedBase64Url(std::string_view bytes) {
    return platform::foundation::base64UrlEncoded(bytes, Base64UrlPadding::omitted);
}

} // namespace

ExternalSAMLService::ExternalSAMLService() : ExternalSAMLService(platform::logging::getLogger()) {}

ExternalSAMLService::ExternalSAMLService(platform::logging::Logger logger) : logger(std::move(logger)) {}

std::string ExternalSAMLService::generateCodeVerifier() {
    logger.trace("Generating PKCE Code Verifier");
    return unpaddedBase64Url(secureRandomBytes(32));
}

std::string ExternalSAMLService::generateCodeChallenge(std::string_view codeVerifier) const {
    logger.trace("Generating PKCE Code Challenge");
    std::optional<Sha256Digest> digest = sha256(codeVerifier);
    if (!digest) {
        logger.error("Failed to hash codeVerifier");
        return {};
    }
    return unpaddedBase64Url(std::string_view(reinterpret_cast<const char *>(digest->data()), digest->size()));
}

std::string
ExternalSAMLService::createEncodedQueryString(std::string_view pkceCodeChallenge, std::string_view sessionId) const {
    logger.trace("Generating Saml state");
    // Both values are encoded as query-item values, so that a session id holding "&" or "=" stays one value and
    // cannot add a field to the state; a challenge (base64url) and ordinary ids have nothing to encode.
    std::string state = std::string(SessionConstants::PkceCodeParamName) + "=" +
                        platform::foundation::percentEncode(pkceCodeChallenge, UrlComponent::queryItem) + "&" +
                        std::string(SessionConstants::SessionIdParamName) + "=" +
                        platform::foundation::percentEncode(sessionId, UrlComponent::queryItem);
    return unpaddedBase64Url(state);
}

std::optional<platform::foundation::Url> ExternalSAMLService::getURLWithSamlState(
    std::string_view url, std::string_view sessionId, std::string_view pkceCodeVerifier) {
    std::string challenge = generateCodeChallenge(pkceCodeVerifier);
    logger.trace("Creating SAML State");
    std::string state = createEncodedQueryString(challenge, sessionId);
    logger.trace("Appending SAML State");
    return addParamsToURL(url, {{SessionConstants::SamlStateParamName, state}});
}

std::optional<platform::foundation::Url> ExternalSAMLService::updateSamlUri(
    std::string_view url, std::string_view sessionId, std::string_view pkceCodeVerifier) {
    logger.trace("Updating SAML domain URI");
    return addParamsToURL(
        url,
        {{SessionConstants::PkceCodeVerifierParamName, pkceCodeVerifier},
         {SessionConstants::SessionIdParamName, sessionId}});
}

std::optional<platform::foundation::Url> ExternalSAMLService::addParamsToURL(
    std::string_view url, const std::vector<std::pair<std::string_view, std::string_view>> &params) {
    std::optional<UrlComponents> components = UrlComponents::parse(url);
    if (!components) {
        return std::nullopt;
    }
    // The URL's own items stay as they were written, encoding included; the new ones follow in order.
    std::string query = components->percentEncodedQuery().value_or("");
    for (const auto &[name, value] : params) {
        if (!query.empty()) {
            query += '&';
        }
        query += platform::foundation::percentEncode(name, UrlComponent::queryItem) + "=" +
                 platform::foundation::percentEncode(value, UrlComponent::queryItem);
    }
    components->setPercentEncodedQuery(std::move(query));
    return components->url();
}

std::optional<std::string> ExternalSAMLService::extractSessionID(std::string_view urlString) {
    std::optional<UrlComponents> components = UrlComponents::parse(urlString);
    if (!components) {
        return std::nullopt;
    }
    std::optional<std::vector<platform::foundation::UrlQueryItem>> items = components->queryItems();
    if (!items) {
        return std::nullopt;
    }
    for (const auto &item : *items) {
        if (item.name == SessionConstants::SessionIdParamName) {
            return item.value;
        }
    }
    return std::nullopt;
}

} // namespace services
